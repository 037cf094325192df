// Limits on sign-in failures, code requests and code guesses: each ends in "Too Many Attempts" with a wait,
// for the account or contact it counts, while others go on; recovery answers known and unknown accounts alike.

#include "server_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace server_test {
namespace {

class AttemptLimitsTest : public testing::Test {
protected:
    // Each case on a server of its own: the limits are counted per server.
    void SetUp() override
    {
        server_ = std::make_unique<ServerProcess>();
        client_ = std::make_unique<HttpClient>(server_->baseUrl());
        token_ = client_->signIn(kOwnerContact, kOwnerPassword);
        ASSERT_FALSE(token_.empty());
    }

    HttpReply signIn(const std::string& user, const std::string& password)
    {
        return client_->api("entry/signIn",
            {{"countryCode", kCountryCode}, {"regContact", kMasterContact}, {"loginUserName", user},
                {"loginPassword", password}});
    }
    HttpReply forgot(const std::string& staffContact)
    {
        return client_->api("entry/createForgotOtp",
            {{"countryCode", kCountryCode}, {"regContact", kMasterContact}, {"staffContact", staffContact}});
    }
    static void expectTooMany(const HttpReply& reply, const std::string& what)
    {
        EXPECT_EQ(reply.status, 429) << what << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.message(), "LimitError: Too Many Attempts") << what;
    }

    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<HttpClient> client_;
    std::string token_;
};

TEST_F(AttemptLimitsTest, SignInFailuresLockTheAccountForAWhile)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(
            signIn(kOwnerContact, "wrong-" + std::to_string(i)).message(), "ValidationError: Invalid Credentials");
    // Now even the right password waits; the reply says how long.
    expectTooMany(signIn(kOwnerContact, kOwnerPassword), "right password after five failures");
    // Another account of the clinic is not locked by them.
    EXPECT_EQ(signIn("9000000002", "no-such").message(), "ValidationError: Invalid Credentials");
    // The owner's open sign-in keeps working.
    EXPECT_EQ(client_->api("common/getAll", {{"useModel", "PatientCategory"}}, token_).status, 200);
}

TEST_F(AttemptLimitsTest, RecoveryCodesAreLimitedPerContactAndAnswerUnknownAccountsAlike)
{
    const HttpReply known = forgot(kOwnerContact);
    const HttpReply unknown = forgot("9000000999");
    ASSERT_EQ(known.status, 200);
    EXPECT_EQ(unknown.status, known.status);
    EXPECT_EQ(unknown.message(), known.message());
    EXPECT_EQ(unknown.data().size(), known.data().size());
    EXPECT_EQ(unknown.data()["_id"].get<std::string>().size(), known.data()["_id"].get<std::string>().size());

    EXPECT_EQ(forgot(kOwnerContact).status, 200);
    EXPECT_EQ(forgot(kOwnerContact).status, 200);
    const HttpReply fourth = forgot(kOwnerContact);
    expectTooMany(fourth, "fourth code for one contact");
    // Other contacts still get codes.
    EXPECT_EQ(forgot("9000000998").status, 200);
}

TEST_F(AttemptLimitsTest, CodeGuessesAreLimitedAcrossCodes)
{
    // Three codes for the owner, five wrong guesses on each would be fifteen: the tenth wrong guess is the last.
    std::vector<std::string> codes;
    for (int i = 0; i < 3; ++i)
        codes.push_back(forgot(kOwnerContact).data()["_id"].get<std::string>());
    int wrong = 0;
    HttpReply last;
    for (const auto& otpId : codes) {
        for (int i = 0; i < 5; ++i) {
            last = client_->api("entry/saveForgotPassword",
                {{"resetPasswordNew", "taken@123"}, {"resetPasswordConfirm", "taken@123"}, {"otpId", otpId},
                    {"otpCode", "00000" + std::to_string(i)}});
            if (last.status != 400)
                break;
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 10);
    expectTooMany(last, "eleventh guess");
    // The real code of the last request is refused now too: guessing is over for that contact.
    const Json otps = client_->control({{"action", "otps"}});
    const std::string code = otps.back()["code"].get<std::string>();
    expectTooMany(client_->api("entry/saveForgotPassword",
                      {{"resetPasswordNew", "taken@123"}, {"resetPasswordConfirm", "taken@123"},
                          {"otpId", codes.back()}, {"otpCode", code}}),
        "right code after the limit");
}

// One client address is limited across accounts and contacts too: failures spread so that no account or contact
// reaches its own limit still end in "Too Many Attempts" once the address has made its share, each on a server of
// its own.
TEST_F(AttemptLimitsTest, AnAddressIsLimitedAcrossAccountsAndContacts)
{
    struct Row {
        const char* what;
        int allowed; // attempts the address makes before the next one waits
        std::function<HttpReply(int)> attempt; // the i-th attempt, each refused or answered
        std::function<HttpReply()> next;
    };
    const std::vector<Row> rows = {
        {"sign-in failures", 30,
            [this](int i) {
                // Three failures each for ten members: below an account's five.
                return signIn("90000010" + std::to_string(10 + i / 3), "wrong-" + std::to_string(i));
            },
            [this] { return signIn(kOwnerContact, kOwnerPassword); }},
        {"code requests", 10, [this](int i) { return forgot("90000020" + std::to_string(10 + i)); },
            [this] { return forgot(kOwnerContact); }},
        {"code guesses", 20,
            [this](int i) {
                // Five wrong guesses on each of four codes, each of another contact: below a contact's ten.
                static std::string otpId;
                if (i % 5 == 0)
                    otpId = forgot("90000030" + std::to_string(10 + i / 5)).data()["_id"].get<std::string>();
                return client_->api("entry/saveForgotPassword",
                    {{"resetPasswordNew", "taken@123"}, {"resetPasswordConfirm", "taken@123"}, {"otpId", otpId},
                        {"otpCode", "00000" + std::to_string(i % 5)}});
            },
            [this] {
                const std::string otpId = forgot(kOwnerContact).data()["_id"].get<std::string>();
                const std::string code = client_->control({{"action", "otps"}}).back()["code"].get<std::string>();
                return client_->api("entry/saveForgotPassword",
                    {{"resetPasswordNew", "taken@123"}, {"resetPasswordConfirm", "taken@123"}, {"otpId", otpId},
                        {"otpCode", code}});
            }},
    };
    for (const Row& row : rows) {
        if (&row != &rows.front())
            SetUp();
        for (int i = 0; i < row.allowed; ++i) {
            const HttpReply reply = row.attempt(i);
            ASSERT_NE(reply.status, 429) << row.what << " " << i << ": " << reply.body.toStdString();
        }
        expectTooMany(row.next(), row.what);
        // Members signed in before go on.
        EXPECT_EQ(client_->api("common/getAll", {{"useModel", "PatientCategory"}}, token_).status, 200) << row.what;
    }
}

} // namespace
} // namespace server_test
