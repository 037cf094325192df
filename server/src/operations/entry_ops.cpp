/*
 * Signs staff in and out, changes and recovers passwords, and registers new clinics. Sign-up and
 * recovery take two requests: the first issues a one-time code whose stored details name the
 * contact or account, and the second consumes the code and works from those details instead of the
 * body. Sign-in and password changes share use counts per member and per address, kept in the
 * server's AttemptLimits next to the counts of failures, code requests and guesses. In each flow a
 * limit is tested with require before the guarded work and counted with record separately, so the
 * order of these calls matters.
 */
#include "base/api_error.h"
#include "operations/operation.h"
#include "security/attempt_limits.h"
#include "security/security.h"
#include "server_context.h"
#include "store/clinic_store.h"

#include <algorithm>
#include <cctype>

namespace mivora::server {

namespace {

// A contact or country code as digits: a text (blanks and a leading "+" dropped) or a whole number.
std::string digitsOf(const Json& body, const char* key)
{
    const Json* value = memberOf(body, key);
    std::string text;
    if (value && value->is_string())
        text = value->get<std::string>();
    else if (value && value->is_number_integer())
        text = dumpJson(*value);
    // Blanks go before the plus sign is looked for, so " +91 98" becomes "9198". A second plus, a
    // minus sign, a letter or more than 15 digits gives an empty text, which callers treat as
    // invalid.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    if (!text.empty() && text.front() == '+')
        text.erase(0, 1);
    if (text.empty() || text.size() > 15
        || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return {};
    return text;
}

// Returns the password only when it is a text within both length limits; otherwise it throws, so
// callers need no check of their own.
std::string passwordOf(const Json& body, const char* key)
{
    const Json* value = memberOf(body, key);
    if (!value || !value->is_string())
        throwValidation("Password Required");
    const std::string& password = value->get_ref<const std::string&>();
    if (password.size() < kMinPasswordLength)
        throwValidation("Minimum 6 Characters Required");
    if (password.size() > kMaxPasswordLength)
        throwValidation("Password Too Long");
    return password;
}

// The code proving a one-time code that the server issued: "otpCode" (or "otp").
std::string otpCodeOf(const Json& body)
{
    // The first key holding a text or whole number wins, and one of another type is passed over. A
    // code with leading zeros has to come as text, because a JSON number cannot carry them.
    for (const char* key : {"otpCode", "otp"}) {
        const Json* value = memberOf(body, key);
        if (value && value->is_string())
            return value->get<std::string>();
        if (value && value->is_number_integer())
            return dumpJson(*value);
    }
    throwValidation("Invalid OTP");
}

[[noreturn]] void badCredentials()
{
    throwValidation("Invalid Credentials");
}

// An unknown clinic or member costs the same hashing as a wrong password.
void spendPasswordCheck(const std::string& password)
{
    // Hashed once, on the first call, and kept. The result of the check is ignored because only
    // its cost matters.
    static const std::string dummy = hashPassword("not-a-password");
    verifyPassword(password, dummy);
}

// Successful sign-ins and password changes, each a password hash, are counted per member and per client address.
std::string memberUseKey(const std::string& dbName, const std::string& staffId)
{
    // The clinic's database name is part of the key, so equal staff ids in two clinics are counted
    // apart. Sign-in and changePassword build the same key and draw on one allowance.
    return "password-use:" + dbName + ":" + staffId;
}

std::string addressUseKey(const RequestContext& context)
{
    return "password-use@" + context.clientAddress;
}

Reply signIn(RequestContext& context)
{
    const Json& body = context.body;
    AttemptLimits& limits = context.server.limits();
    const std::string countryCode = digitsOf(body, "countryCode");
    const std::string regContact = digitsOf(body, "regContact");
    const std::string userName = textMember(body, "loginUserName");
    // Built from the cleaned digits, so "+91" and "91" count against the same account.
    const std::string accountKey = "sign-in:" + countryCode + ":" + regContact + ":" + userName;
    const std::string addressKey = "sign-in@" + context.clientAddress;
    // An account or address with too many recent failures is refused before its password is looked at.
    limits.require(accountKey, limits::kSignInFailuresPerAccount);
    limits.require(addressKey, limits::kSignInFailuresPerAddress);
    const std::string addressUses = addressUseKey(context);
    limits.require(addressUses, context.server.passwordUsesPerAddress());
    // Always leaves by throwing. The code after each call relies on that: past the first check the
    // password is a text, and past the later ones dbName and member are set.
    auto fail = [&]() {
        limits.record(accountKey, limits::kSignInFailuresPerAccount);
        limits.record(addressKey, limits::kSignInFailuresPerAddress);
        badCredentials();
    };

    // A missing field or an overlong password counts as a failure too, and is refused before
    // anything is hashed.
    const Json* password = memberOf(body, "loginPassword");
    if (countryCode.empty() || regContact.empty() || userName.empty() || !password || !password->is_string()
        || password->get_ref<const std::string&>().size() > kMaxPasswordLength)
        fail();

    const auto dbName = context.server.clinics().findClinic(countryCode, regContact);
    if (!dbName) {
        spendPasswordCheck(password->get<std::string>());
        fail();
    }
    ClinicStore& store = context.server.clinics().store(*dbName);
    // Only staff with status 1 can sign in; for others the answer is the same as for an unknown
    // name.
    const Json* member = store.findOne(Model::AdminStaff, Json{{"staffContact", userName}, {"status", 1}});
    if (!member) {
        spendPasswordCheck(password->get<std::string>());
        fail();
    }
    const std::string staffId = (*member)["_id"].get<std::string>();
    const std::string memberUses = memberUseKey(*dbName, staffId);
    // Can only be tested here, once the member is known. When the allowance is used up, even the
    // right password is refused.
    limits.require(memberUses, context.server.passwordUsesPerMember());
    if (!verifyPassword(password->get<std::string>(), textMember(*member, "staffPassword")))
        fail();
    // Success clears the failures of the account but leaves those of the address, which may belong
    // to attempts on other accounts.
    limits.clear(accountKey);
    limits.record(memberUses, context.server.passwordUsesPerMember());
    limits.record(addressUses, context.server.passwordUsesPerAddress());
    const std::string token = context.server.openSession(store, staffId);
    return ok(Json(token), "Login Successful");
}

// Limits on asking for codes: per contact and per client address.
void takeCodeRequest(RequestContext& context, const std::string& contact)
{
    AttemptLimits& limits = context.server.limits();
    // Both limits are tested before either is recorded, so a refused request uses up neither
    // count. The contact starts with the purpose ("sign-up:" or "recovery:"), which keeps the two
    // flows apart.
    limits.require("code:" + contact, limits::kCodeRequestsPerContact);
    limits.require("code@" + context.clientAddress, limits::kCodeRequestsPerAddress);
    limits.record("code:" + contact, limits::kCodeRequestsPerContact);
    limits.record("code@" + context.clientAddress, limits::kCodeRequestsPerAddress);
}

// Checks a code against its guess limits (per contact it was issued for and per client address) and counts a
// wrong one.
Json consumeGuardedOtp(RequestContext& context, const std::string& purpose)
{
    // Returns the details given to issueOtp for this code. Callers take the contact or account
    // from them and not from the body.
    AttemptLimits& limits = context.server.limits();
    const std::string otpId = textMember(context.body, "otpId");
    const std::string code = otpCodeOf(context.body);
    const std::string contactKey = "guess:" + context.server.clinics().otpContact(otpId);
    const std::string addressKey = "guess@" + context.clientAddress;
    limits.require(contactKey, limits::kCodeGuessesPerContact);
    limits.require(addressKey, limits::kCodeGuessesPerAddress);
    try {
        return context.server.clinics().consumeOtp(otpId, code, purpose);
    } catch (const ApiError& error) {
        // Only an error with status 400 counts as a wrong guess; other errors pass through
        // uncounted. The rethrow keeps the original error for the caller.
        if (error.status() == 400) {
            limits.record(contactKey, limits::kCodeGuessesPerContact);
            limits.record(addressKey, limits::kCodeGuessesPerAddress);
        }
        throw;
    }
}

Reply logOut(RequestContext& context)
{
    ClinicStore& store = context.store();
    // The list is read and written back in one transaction, so a sign-in or sign-out of the same
    // member in between is not lost.
    store.transaction([&] {
        const Json* member = store.get(Model::AdminStaff, context.session->staffId);
        if (!member)
            throwUnauthorized("Invalid Token");
        // Only this session's digest is left out: with A, B and C signed in, a log-out from B
        // stores A and C. A loginToken that is not an array becomes an empty one.
        Json sessions = Json::array();
        if (const Json* current = memberOf(*member, "loginToken"); current && current->is_array()) {
            for (const auto& digest : *current) {
                if (digest != Json(context.session->tokenDigest))
                    sessions.push_back(digest);
            }
        }
        store.update(Model::AdminStaff, context.session->staffId, {{"loginToken", sessions}});
    });
    return ok(Json(), "Logout Successful");
}

Reply changePassword(RequestContext& context)
{
    AttemptLimits& limits = context.server.limits();
    const std::string memberUses = memberUseKey(context.session->dbName, context.session->staffId);
    const std::string addressUses = addressUseKey(context);
    // Tested before the body is read, but recorded only after the update, so a rejected form costs
    // none of the allowance.
    limits.require(memberUses, context.server.passwordUsesPerMember());
    limits.require(addressUses, context.server.passwordUsesPerAddress());
    const Json& body = context.body;
    // The two names are optional and choose nothing: when sent they must match, and the update is
    // always of the signed-in member's staffPassword.
    if (const Json* model = memberOf(body, "useModel"); model && *model != Json("AdminStaff"))
        throwValidation("Invalid Model");
    if (const Json* field = memberOf(body, "useForPassword"); field && *field != Json("staffPassword"))
        throwValidation("Invalid Password Field");
    const std::string password = passwordOf(body, "useNewPassword");
    // The new password ends every other sign-in of the member.
    context.store().update(Model::AdminStaff, context.session->staffId,
        {{"staffPassword", hashPassword(password)}, {"loginToken", Json::array({context.session->tokenDigest})}});
    limits.record(memberUses, context.server.passwordUsesPerMember());
    limits.record(addressUses, context.server.passwordUsesPerAddress());
    return ok(Json(), "Password Changed Successfully");
}

Reply createOtp(RequestContext& context)
{
    const std::string countryCode = digitsOf(context.body, "countryCode");
    const std::string regContact = digitsOf(context.body, "regContact");
    // Together with digitsOf this accepts contacts of 6 to 15 digits.
    if (countryCode.empty() || regContact.size() < 6)
        throwValidation("Invalid Contact");
    // Counted before the clinic is looked up, so asking about a registered contact uses up the
    // allowance as well.
    takeCodeRequest(context, "sign-up:" + countryCode + ":" + regContact);
    if (context.server.clinics().findClinic(countryCode, regContact))
        throwValidation("Contact Already Registered");
    // The contact is stored with the code, and signUp registers the clinic under this pair. The
    // answer carries only the code's id.
    const std::string id
        = context.server.clinics().issueOtp("signUp", {{"countryCode", countryCode}, {"regContact", regContact}});
    return ok(Json{{"_id", id}}, "OTP Sent Successfully");
}

Reply signUp(RequestContext& context)
{
    const Json& body = context.body;
    const std::string businessName = textMember(body, "businessName");
    if (businessName.empty())
        throwValidation("Clinic Name Required");
    // Stays empty when no password is sent. The name and password are checked before the code is
    // consumed, so a form refused for either leaves the code untouched.
    std::string ownerPassword;
    if (memberOf(body, "loginPassword"))
        ownerPassword = passwordOf(body, "loginPassword");
    const Json otp = consumeGuardedOtp(context, "signUp");

    ClinicRegistry::NewClinic clinic;
    // The contact is the one the code was issued for; a different contact in the body has no
    // effect. It also becomes the owner's contact.
    clinic.countryCode = textMember(otp, "countryCode");
    clinic.regContact = textMember(otp, "regContact");
    clinic.ownerContact = clinic.regContact;
    clinic.ownerName = textMember(body, "ownerName", businessName);
    clinic.ownerPassword = ownerPassword;
    clinic.business = {{"businessName", businessName}, {"businessEmail", textMember(body, "businessEmail")},
        {"address", textMember(body, "businessAddress")}, {"state", textMember(body, "businessState")},
        {"country", textMember(body, "businessCountry")}};
    context.server.clinics().createClinic(clinic);
    return ok(Json(), "Clinic Registered Successfully");
}

Reply createForgotOtp(RequestContext& context)
{
    const std::string countryCode = digitsOf(context.body, "countryCode");
    const std::string regContact = digitsOf(context.body, "regContact");
    const std::string staffContact = textMember(context.body, "staffContact");
    // staffContact becomes part of a limit key and of the stored details, hence the bound on its
    // length.
    if (countryCode.empty() || regContact.empty() || staffContact.empty() || staffContact.size() > 64)
        throwValidation("Invalid Contact");
    takeCodeRequest(context, "recovery:" + countryCode + ":" + regContact + ":" + staffContact);
    const auto dbName = context.server.clinics().findClinic(countryCode, regContact);
    // Stays null for an unknown clinic as well as for an unknown or inactive member, so both take
    // the same path below.
    const Json* member = nullptr;
    if (dbName) {
        member = context.server.clinics().store(*dbName).findOne(
            Model::AdminStaff, Json{{"staffContact", staffContact}, {"status", 1}});
    }
    Json details{{"countryCode", countryCode}, {"regContact", regContact}, {"staffContact", staffContact}};
    if (member) {
        details["dbName"] = *dbName;
        details["staffId"] = (*member)["_id"];
    } else {
        // An unknown account gets the same answer; its code never opens anything.
        details["decoy"] = true;
    }
    const std::string id = context.server.clinics().issueOtp("forgotPassword", std::move(details));
    return ok(Json{{"_id", id}}, "OTP Sent Successfully");
}

Reply saveForgotPassword(RequestContext& context)
{
    const Json& body = context.body;
    const std::string password = passwordOf(body, "resetPasswordNew");
    // Both password checks come before the code is consumed, so a mismatch costs neither the code
    // nor a guess.
    if (textMember(body, "resetPasswordConfirm") != password)
        throwValidation("Password Mis-Match");
    const Json otp = consumeGuardedOtp(context, "forgotPassword");
    // Clinic and member come from the code's details, so the body cannot name another account.
    ClinicStore& store = context.server.clinics().store(textMember(otp, "dbName"));
    const std::string staffId = textMember(otp, "staffId");
    // Looked up again because the record may have gone since the code was issued.
    if (!store.get(Model::AdminStaff, staffId))
        throwNotFound("Account Not Found");
    // A recovered account starts with no open sign-in.
    store.update(
        Model::AdminStaff, staffId, {{"staffPassword", hashPassword(password)}, {"loginToken", Json::array()}});
    return ok(Json(), "Password Updated Successfully");
}

} // namespace

void registerEntryOperations(OperationRegistry& registry)
{
    // Each of these hashes or checks a password on every request.
    auto checking = [](Operation operation) {
        operation.checksPasswords = true;
        return operation;
    };
    // The final false lets an operation run without a token, as nobody is signed in yet. logOut
    // and changePassword keep the default and can therefore rely on context.session.
    registry.add(checking({"entry/signIn", signIn, HttpMethod::Post, false}));
    registry.add({"entry/logOut", logOut});
    registry.add(checking({"entry/changePassword", changePassword}));
    // The two operations that only issue a code hash no password, so they are not marked as
    // checking.
    registry.add({"entry/createOtp", createOtp, HttpMethod::Post, false});
    registry.add(checking({"entry/signUp", signUp, HttpMethod::Post, false}));
    registry.add({"entry/createForgotOtp", createForgotOtp, HttpMethod::Post, false});
    registry.add(checking({"entry/saveForgotPassword", saveForgotPassword, HttpMethod::Post, false}));
}

} // namespace mivora::server
