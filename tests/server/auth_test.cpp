// Sign-in, token checks on every token operation, sign-out and revocation, password change, and the one-time
// code flows of sign-up and password recovery.

#include "clinic_fixture.h"

#include <QDateTime>

namespace server_test {
namespace {

// Signs members in and out over HTTP and checks which tokens and codes the server still accepts
// afterwards. The tests share the suite's server and its signed-in owner, so tests that change or
// delete an account insert a member of their own and leave the owner's password and session alone.
// A token is judged by the status whoAmI gets for it: 200 while it is accepted, 401 once it is
// not. One-time codes are read back through the server's test controls with otpCode, since the
// replies that issue them are used just for the code's "_id".
class AuthTest : public ClinicTest {
protected:
    // Uses an ordinary read as a probe for the token. The record that comes back is an active
    // staff member, not necessarily the token's holder, so callers look at the status and not at
    // the data.
    static HttpReply whoAmI(const std::string& token)
    {
        return client().api("common/getOne", {{"useModel", "AdminStaff"}, {"useWhere", {{"status", 1}}}}, token);
    }
    // Reads with the suite's own token, so it works as long as no test signs out or revokes that
    // session.
    static std::string ownerId()
    {
        return call("common/getOne", {{"useModel", "AdminStaff"}, {"useWhere", {{"staffContact", kOwnerContact}}}})
            .data()["_id"]
            .get<std::string>();
    }
    // Starts from a body that signs the owner in and replaces just the top-level keys given, so a
    // test with one override has one thing wrong. No token is sent.
    static HttpReply signInWith(const Json& overrides)
    {
        Json body = {{"deviceInfo", Json::object()}, {"loginType", "Admin"}, {"countryCode", kCountryCode},
            {"regContact", kMasterContact}, {"loginUserName", kOwnerContact}, {"loginPassword", kOwnerPassword}};
        body.update(overrides);
        return client().api("entry/signIn", body);
    }
    // Asks the test controls for the codes the server holds and picks the one with this "_id".
    // Returns a JSON null when there is none; get<std::string>() on that null throws, so callers
    // check it first or pass it on as JSON.
    static Json otpCode(const std::string& otpId)
    {
        for (const auto& otp : client().control({{"action", "otps"}})) {
            if (otp["_id"] == otpId)
                return otp["code"];
        }
        return nullptr;
    }
};

// A refused sign-in is a 400 with one fixed message, whichever field is wrong, so the reply does
// not tell a wrong password from an unknown account, and a client cannot take it for the 401 of an
// ended session.
TEST_F(AuthTest, SignInRefusalsAreNotTokenErrors)
{
    // One wrong field per entry. The last three have the wrong JSON type: a number, an empty
    // object, and a query operator that nearly every stored name would satisfy if it were used as
    // a condition. They must be refused as credentials and not fail in some other way.
    const std::vector<Json> refused = {
        {{"loginPassword", "wrong-password"}},
        {{"loginUserName", "9000009999"}},
        {{"regContact", "9000000000"}},
        {{"countryCode", "1"}},
        {{"loginPassword", 123456}},
        {{"loginUserName", Json::object()}},
        {{"loginUserName", {{"$ne", ""}}}},
    };
    for (const auto& overrides : refused) {
        const HttpReply reply = signInWith(overrides);
        EXPECT_EQ(reply.status, 400) << overrides.dump();
        EXPECT_EQ(reply.message(), "ValidationError: Invalid Credentials") << overrides.dump();
    }
    // The counterpart to the refusals: a country code with a plus sign and a contact sent as a
    // number still find the clinic. The number needs the LL suffix's 64 bits, as it is larger than
    // a 32-bit integer holds.
    const HttpReply accepted = signInWith({{"countryCode", "+91"}, {"regContact", 9876543210LL}});
    ASSERT_EQ(accepted.status, 200);
    const std::string token = accepted.data().get<std::string>();
    // Two dots separate the three sections of a signed token: header, payload and signature.
    EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2);
    EXPECT_EQ(whoAmI(token).status, 200);
}

// Each token below is refused with 401, and just the expired one gets a message of its own. The
// good token is tried again at the end, which shows that the refusals came from the tokens and not
// from the request or the server's state.
TEST_F(AuthTest, TokenProblemsAreUnauthorized)
{
    const std::string good = client().signIn(kOwnerContact, kOwnerPassword);
    const std::string id = ownerId();
    // One hour ahead, so that expiry is not what gets the hand-made tokens refused.
    const auto future = QDateTime::currentSecsSinceEpoch() + 3600;
    std::string unsigned_ = makeToken({{"_id", id}, {"newDbName", kClinicDb}, {"exp", future}}, R"({"alg":"none"})");
    // Cuts the signature but keeps the dot before it: "a.b.c" becomes "a.b.". The token still has
    // three sections, the last one empty, which is the form of an unsigned token.
    unsigned_ = unsigned_.substr(0, unsigned_.rfind('.') + 1);
    std::string altered = good;
    // Changes the fifth character of the payload, the first one being right after the dot. An 'A'
    // becomes 'B' and every other character becomes 'A', so the text is sure to differ while it
    // stays within the token alphabet.
    altered[good.find('.') + 5] = altered[good.find('.') + 5] == 'A' ? 'B' : 'A';
    std::string otherSignature = good;
    otherSignature.back() = otherSignature.back() == 'A' ? 'B' : 'A';

    struct Case {
        const char* name;
        std::string token;
        const char* message;
    };
    // The signed cases go beyond the signature: "signed but never issued" has a real member, the
    // real clinic and a future expiry, and is still refused, so the server must know the token
    // from a sign-in. The "expired" token was never issued either, yet its answer is "Token
    // Expired": expiry is reported ahead of that check.
    const std::vector<Case> cases = {
        {"none", "", "UnauthorizedError: Invalid Token"},
        {"garbage", "not.a.token", "UnauthorizedError: Invalid Token"},
        {"two sections", good.substr(0, good.rfind('.')), "UnauthorizedError: Invalid Token"},
        {"altered payload", altered, "UnauthorizedError: Invalid Token"},
        {"altered signature", otherSignature, "UnauthorizedError: Invalid Token"},
        {"algorithm none", unsigned_, "UnauthorizedError: Invalid Token"},
        {"other algorithm, signed",
            makeToken({{"_id", id}, {"newDbName", kClinicDb}, {"exp", future}}, R"({"alg":"HS512"})"),
            "UnauthorizedError: Invalid Token"},
        {"expired",
            makeToken({{"_id", id}, {"newDbName", kClinicDb}, {"exp", QDateTime::currentSecsSinceEpoch() - 10}}),
            "UnauthorizedError: Token Expired"},
        {"signed but never issued", makeToken({{"_id", id}, {"newDbName", kClinicDb}, {"exp", future}}),
            "UnauthorizedError: Invalid Token"},
        {"unknown clinic", makeToken({{"_id", id}, {"newDbName", "otherclinic"}, {"exp", future}}),
            "UnauthorizedError: Invalid Token"},
        {"database path", makeToken({{"_id", id}, {"newDbName", "../clinics/testclinic"}, {"exp", future}}),
            "UnauthorizedError: Invalid Token"},
        {"unknown member", makeToken({{"_id", "0123456789abcdef01234567"}, {"newDbName", kClinicDb}, {"exp", future}}),
            "UnauthorizedError: Invalid Token"},
        {"no expiry", makeToken({{"_id", id}, {"newDbName", kClinicDb}}), "UnauthorizedError: Invalid Token"},
    };
    for (const auto& c : cases) {
        const HttpReply reply = whoAmI(c.token);
        EXPECT_EQ(reply.status, 401) << c.name;
        EXPECT_EQ(reply.message(), c.message) << c.name;
    }
    // Control: the token the altered ones were copied from is still accepted.
    EXPECT_EQ(whoAmI(good).status, 200);
    // Token-less operations need none.
    EXPECT_EQ(client().api("common/getSoftwareVersion", Json::object()).status, 200);
}

// Two sessions of the same member, opened one right after the other. Their tokens have to differ
// even when both are issued within the same second, or ending the first would end the second too.
TEST_F(AuthTest, SignOutEndsOnlyThatSession)
{
    const std::string first = client().signIn(kOwnerContact, kOwnerPassword);
    const std::string second = client().signIn(kOwnerContact, kOwnerPassword);
    const HttpReply out = client().api("entry/logOut", {{"skipMiddleWare", true}}, first);
    ASSERT_EQ(out.status, 200);
    EXPECT_EQ(whoAmI(first).status, 401);
    EXPECT_EQ(whoAmI(second).status, 200);
}

TEST_F(AuthTest, DeletedMemberLosesAccess)
{
    // The id of the access level with status 3, which the new member's record refers to.
    const std::string levelId = call("common/getOne", {{"useModel", "AccessLevel"}, {"useWhere", {{"status", 3}}}})
                                    .data()["_id"]
                                    .get<std::string>();
    const std::string memberId = insertId("AdminStaff",
        {{"staffName", "Temp"}, {"staffContact", "9000000020"}, {"staffPassword", "temp@12"},
            {"accessLevel", levelId}});
    const std::string memberToken = client().signIn("9000000020", "temp@12");
    // Shows that the token worked before the delete, so the 401 further down is due to the delete.
    EXPECT_EQ(whoAmI(memberToken).status, 200);
    ASSERT_EQ(call("common/updateOne",
                  {{"useModel", "AdminStaff"}, {"useData", {{"status", 0}}}, {"useUpdateWhere", memberId},
                      {"isDelete", true}})
                  .status,
        200);
    EXPECT_EQ(whoAmI(memberToken).status, 401);
    // The right password of a deleted member gets the same 400 as a wrong one.
    EXPECT_EQ(signInWith({{"loginUserName", "9000000020"}, {"loginPassword", "temp@12"}}).status, 400);
    // Brought back, the member signs in anew: the sign-in from before the delete stays ended.
    ASSERT_EQ(call("common/updateOne",
                  {{"useModel", "AdminStaff"}, {"useData", {{"status", 1}}}, {"useUpdateWhere", memberId}})
                  .status,
        200);
    EXPECT_EQ(whoAmI(memberToken).status, 401);
    EXPECT_EQ(whoAmI(client().signIn("9000000020", "temp@12")).status, 200);
}

// Uses a member of its own, because a change of the owner's password would break the sign-ins of
// the other tests. The refused changes are sent first with the same token, which must still be
// good for the accepted one.
TEST_F(AuthTest, ChangePasswordKeepsOnlyTheCurrentSession)
{
    const std::string levelId = call("common/getOne", {{"useModel", "AccessLevel"}, {"useWhere", {{"status", 3}}}})
                                    .data()["_id"]
                                    .get<std::string>();
    insertId("AdminStaff",
        {{"staffName", "Changer"}, {"staffContact", "9000000030"}, {"staffPassword", "before@1"},
            {"accessLevel", levelId}});
    const std::string current = client().signIn("9000000030", "before@1");
    const std::string other = client().signIn("9000000030", "before@1");
    const Json change = {{"useModel", "AdminStaff"}, {"useForPassword", "staffPassword"}, {"skipMiddleWare", true},
        {"useMessage", "Staff "}};

    Json tooShort = change;
    // Five characters, one below the minimum of six.
    tooShort["useNewPassword"] = "12345";
    EXPECT_EQ(client().api("entry/changePassword", tooShort, current).message(),
        "ValidationError: Minimum 6 Characters Required");
    Json otherField = change;
    // The request names the field that takes the new password. With a password of valid length,
    // the contact field as the target is the one thing wrong here.
    otherField["useForPassword"] = "staffContact";
    otherField["useNewPassword"] = "after@12";
    EXPECT_EQ(client().api("entry/changePassword", otherField, current).status, 400);

    Json good = change;
    good["useNewPassword"] = "after@12";
    ASSERT_EQ(client().api("entry/changePassword", good, current).status, 200);
    EXPECT_EQ(whoAmI(current).status, 200);
    // The session that made the change goes on, while the member's other one ends.
    EXPECT_EQ(whoAmI(other).status, 401);
    EXPECT_EQ(signInWith({{"loginUserName", "9000000030"}, {"loginPassword", "before@1"}}).status, 400);
    EXPECT_EQ(signInWith({{"loginUserName", "9000000030"}, {"loginPassword", "after@12"}}).status, 200);
}

// Follows one code from its issue through two failed tries to its single successful use, then
// signs in to the new clinic.
TEST_F(AuthTest, SignUpNeedsACodeTheServerIssued)
{
    // A contact that already has a clinic is turned away before a code is issued.
    EXPECT_EQ(
        client().api("entry/createOtp", {{"countryCode", kCountryCode}, {"regContact", kMasterContact}}).message(),
        "ValidationError: Contact Already Registered");

    const HttpReply otp = client().api("entry/createOtp", {{"countryCode", "91"}, {"regContact", "9812345678"}});
    ASSERT_EQ(otp.status, 200);
    const std::string otpId = otp.data()["_id"].get<std::string>();
    const Json code = otpCode(otpId);
    // Stops here when the controls hold no such code, as the conversions below would throw on a
    // null.
    ASSERT_TRUE(code.is_string());
    // The form has no regContact. The contact the code was issued for becomes the clinic's, as the
    // sign-in with 9812345678 below shows.
    const Json form = {{"otpId", otpId}, {"businessName", "Sunrise Clinic"}, {"businessEmail", "a@b.in"},
        {"businessAddress", "Main"}, {"businessState", "Punjab"}, {"businessCountry", "India"}, {"referralCode", ""},
        {"countryCode", "91"}, {"loginPassword", "sunrise1"}};

    Json wrong = form;
    // Picks a code sure to be wrong: "000000", or "111111" in case the issued code happens to be
    // "000000".
    wrong["otpCode"] = code.get<std::string>() == "000000" ? "111111" : "000000";
    EXPECT_EQ(client().api("entry/signUp", wrong).message(), "ValidationError: Invalid OTP");
    Json noCode = form;
    EXPECT_EQ(client().api("entry/signUp", noCode).message(), "ValidationError: Invalid OTP");

    Json right = form;
    right["otpCode"] = code;
    const HttpReply registered = client().api("entry/signUp", right);
    ASSERT_EQ(registered.status, 200) << registered.body.toStdString();
    // The code was used up by the registration, so the very same request is refused the second
    // time.
    EXPECT_EQ(client().api("entry/signUp", right).message(), "ValidationError: Invalid OTP");

    const std::string ownerToken = client().signIn("9812345678", "sunrise1", "91", "9812345678");
    ASSERT_FALSE(ownerToken.empty());
    const HttpReply clinic
        = client().api("common/getOne", {{"useModel", "BusinessInfo"}, {"useWhere", {{"status", 1}}}}, ownerToken);
    EXPECT_EQ(clinic.data()["businessName"], "Sunrise Clinic");
    // The form's businessState is stored as "state", unlike businessName, which keeps its key.
    EXPECT_EQ(clinic.data()["state"], "Punjab");
}

// First the accounts that must not be recoverable, then a full recovery of an active member, with
// the failed attempts placed before the one that uses up the code.
TEST_F(AuthTest, PasswordRecoveryNeedsACodeAndEndsOpenSessions)
{
    const std::string levelId = call("common/getOne", {{"useModel", "AccessLevel"}, {"useWhere", {{"status", 3}}}})
                                    .data()["_id"]
                                    .get<std::string>();
    // An unknown account, or a deleted member's, gets the answer of a known one, and its code opens nothing.
    const std::string deleted = insertId("AdminStaff",
        {{"staffName", "Gone"}, {"staffContact", "9000000041"}, {"staffPassword", "gone@123"},
            {"accessLevel", levelId}});
    // isDelete is enough by itself here; no useData with a status goes with it.
    ASSERT_EQ(
        call("common/updateOne", {{"useModel", "AdminStaff"}, {"useUpdateWhere", deleted}, {"isDelete", true}}).status,
        200);
    for (const char* contact : {"9000009999", "9000000041"}) {
        SCOPED_TRACE(contact);
        const HttpReply unknown = client().api("entry/createForgotOtp",
            {{"skipMiddleWare", true}, {"countryCode", kCountryCode}, {"regContact", kMasterContact},
                {"staffContact", contact}});
        ASSERT_EQ(unknown.status, 200) << unknown.body.toStdString();
        EXPECT_EQ(unknown.message(), "OTP Sent Successfully");
        const std::string unknownId = unknown.data()["_id"].get<std::string>();
        // Sends back whatever code the server holds under this id, or null when it holds none.
        // Both must end in the same refusal.
        EXPECT_EQ(client()
                      .api("entry/saveForgotPassword",
                          {{"resetPasswordNew", "found@123"}, {"resetPasswordConfirm", "found@123"},
                              {"otpId", unknownId}, {"otpCode", otpCode(unknownId)}})
                      .message(),
            "ValidationError: Invalid OTP");
    }

    insertId("AdminStaff",
        {{"staffName", "Forgetful"}, {"staffContact", "9000000040"}, {"staffPassword", "lost@123"},
            {"accessLevel", levelId}});
    // Opened before the recovery, to show later that a new password ends it.
    const std::string oldToken = client().signIn("9000000040", "lost@123");
    const HttpReply otp = client().api("entry/createForgotOtp",
        {{"skipMiddleWare", true}, {"countryCode", kCountryCode}, {"regContact", kMasterContact},
            {"staffContact", "9000000040"}});
    ASSERT_EQ(otp.status, 200);
    const std::string otpId = otp.data()["_id"].get<std::string>();
    const Json base = {{"resetPasswordNew", "found@123"}, {"resetPasswordConfirm", "found@123"}, {"otpId", otpId},
        {"otpCode", otpCode(otpId)}, {"countryCode", kCountryCode}, {"staffContact", "9000000040"}};

    Json mismatch = base;
    // The mismatch must not use up the code, since the same id and code are sent again below and
    // have to succeed.
    mismatch["resetPasswordConfirm"] = "found@124";
    EXPECT_EQ(client().api("entry/saveForgotPassword", mismatch).message(), "ValidationError: Password Mis-Match");
    Json signUpCode = base;
    // Swaps in the id of a sign-up code and leaves the recovery code's digits, so id and code no
    // longer belong together.
    signUpCode["otpId"]
        = client().api("entry/createOtp", {{"countryCode", "91"}, {"regContact", "9811111111"}}).data()["_id"];
    EXPECT_EQ(client().api("entry/saveForgotPassword", signUpCode).message(), "ValidationError: Invalid OTP");

    // The order matters: this request sets the password and uses up the code, and the checks after
    // it look at the old session, the new password and a second use of the code.
    ASSERT_EQ(client().api("entry/saveForgotPassword", base).status, 200);
    EXPECT_EQ(whoAmI(oldToken).status, 401);
    EXPECT_EQ(signInWith({{"loginUserName", "9000000040"}, {"loginPassword", "found@123"}}).status, 200);
    EXPECT_EQ(client().api("entry/saveForgotPassword", base).message(), "ValidationError: Invalid OTP");
}

// A code stands a limited number of wrong tries. After five, even the right code is refused with
// the same message; the sign-up test above shows that two wrong tries leave a code usable.
TEST_F(AuthTest, WrongCodesUseUpACode)
{
    const HttpReply otp = client().api("entry/createOtp", {{"countryCode", "91"}, {"regContact", "9822222222"}});
    const std::string otpId = otp.data()["_id"].get<std::string>();
    const std::string code = otpCode(otpId).get<std::string>();
    const std::string wrong = code == "000000" ? "111111" : "000000";
    // The form lacks a password and an address, and the answer expected is still the one about the
    // code.
    Json form = {{"otpId", otpId}, {"businessName", "Guessing Clinic"}, {"otpCode", wrong}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(client().api("entry/signUp", form).message(), "ValidationError: Invalid OTP");
    form["otpCode"] = code;
    EXPECT_EQ(client().api("entry/signUp", form).message(), "ValidationError: Invalid OTP");
}

} // namespace
} // namespace server_test
