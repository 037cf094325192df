// The test controls: failing, delaying and dropping replies, the version reply, the redacted request log; and
// their absence when the server is not started with them.

#include "clinic_fixture.h"

#include <QThread>

namespace server_test {
namespace {

// Sets up faults and canned replies on a running server through its control requests, then sends
// ordinary requests to see their effect. A control stays armed on the shared server until it is
// used up or cleared, so each test has to use up or clear what it sets. The two tests outside the
// class start servers of their own, with the controls off.
class ControlsTest : public ClinicTest {
protected:
    static Json listRequest() { return {{"useModel", "PaymentMethod"}, {"useWhere", {{"status", 1}}}}; }
};

TEST_F(ControlsTest, NextReplyOfAnOperationFailsArrivesLateOrNever)
{
    // With "times" at 2 the next two replies fail and the third is normal again.
    client().control({{"action", "fail"}, {"operation", "common/getAll"}, {"status", 503},
        {"message", "ServerError: Maintenance"}, {"times", 2}});
    for (int i = 0; i < 2; ++i) {
        const HttpReply failed = call("common/getAll", listRequest());
        EXPECT_EQ(failed.status, 503);
        EXPECT_EQ(failed.message(), "ServerError: Maintenance");
    }
    EXPECT_EQ(call("common/getAll", listRequest()).status, 200);

    client().control({{"action", "delay"}, {"operation", "common/getAll"}, {"ms", 1200}});
    const HttpReply late = call("common/getAll", listRequest());
    EXPECT_EQ(late.status, 200);
    // Leaves 100 ms below the requested delay for inexact timing.
    EXPECT_GE(late.elapsedMs, 1100);

    client().control({{"action", "drop"}, {"operation", "common/getAll"}, {"ms", 400}});
    const HttpReply dropped = call("common/getAll", listRequest());
    // Status 0 with an empty body means that no HTTP reply arrived at all.
    EXPECT_EQ(dropped.status, 0);
    EXPECT_TRUE(dropped.body.isEmpty());
    // Waits out the 400 ms given to the drop before the next request.
    QThread::msleep(450);
    EXPECT_EQ(call("common/getAll", listRequest()).status, 200);

    client().control(
        {{"action", "fail"}, {"operation", "entry/signIn"}, {"status", 401}, {"message", "UnauthorizedError: Test"}});
    // Removes the failure just set for sign-in; without this the sign-in below would get the 401.
    client().control({{"action", "clear"}});
    EXPECT_FALSE(client().signIn(kOwnerContact, kOwnerPassword).empty());
}

TEST_F(ControlsTest, VersionReplyCanBeSet)
{
    const Json version
        = {{"softVersion", "9.9.9"}, {"forceUpdate", true}, {"specialMessage", "Hello"}, {"softMessage", "Notes"}};
    client().control({{"action", "setVersion"}, {"version", version}});
    const HttpReply reply = client().api("common/getSoftwareVersion", Json::object());
    EXPECT_EQ(reply.data(), version);
}

TEST_F(ControlsTest, RequestLogHidesPasswordsTokensAndCodes)
{
    // Empties the log so that entry 0 is the sign-in that follows.
    client().control({{"action", "requestLog"}, {"clear", true}});
    const std::string signedIn = client().signIn(kOwnerContact, kOwnerPassword);
    // The replies to these requests are not looked at, just what the log keeps of them. A change
    // that goes through would alter the owner's password, so a test added after this one should
    // not count on it.
    client().api("entry/changePassword",
        {{"useModel", "AdminStaff"}, {"useForPassword", "staffPassword"}, {"useNewPassword", "fresh@123"}}, signedIn);
    client().api("entry/saveForgotPassword",
        {{"resetPasswordNew", "other@123"}, {"resetPasswordConfirm", "other@123"}, {"otpCode", "493817"}});
    call("common/updateOne",
        {{"useModel", "AdminStaff"}, {"useData", {{"loginToken", Json::array()}}},
            {"useUpdateWhere", "0123456789abcdef01234567"}});
    const Json log = client().control({{"action", "requestLog"}});
    // One entry at least for each of the four requests since the log was emptied.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0]["path"], "entry/signIn");
    EXPECT_EQ(log[0]["status"], 200);
    EXPECT_EQ(log[0]["body"]["loginPassword"], "***");
    EXPECT_EQ(log[0]["body"]["loginUserName"], kOwnerContact);
    // Searches the log's whole text, so a secret under an unexpected key is found too.
    const std::string text = log.dump();
    for (const std::string& secret : {std::string(kOwnerPassword), std::string("fresh@123"), std::string("other@123"),
             std::string("493817"), signedIn, token()})
        EXPECT_EQ(text.find(secret), std::string::npos) << "found in the log: " << secret.substr(0, 12);
}

// The sign-in at the end shows that the server is up and that the 404 concerns the control route
// alone.
TEST(ControlsOff, ControlRouteIsAbsentWithoutTheFlag)
{
    ServerProcess server(ServerProcess::Options{false, true, {}, {}});
    HttpClient client(server.baseUrl());
    const HttpReply reply = client.raw(QStringLiteral("tarnWell/_test/control"), "POST", R"({"action":"otps"})");
    EXPECT_EQ(reply.status, 404);
    EXPECT_FALSE(client.signIn(kOwnerContact, kOwnerPassword).empty());
}

TEST(ServerData, RecordsAndSessionsSurviveARestart)
{
    QTemporaryDir keep;
    std::string token;
    std::string noteId;
    {
        // The inner block ends the first server before the second opens the same folder. The
        // folder is declared outside it and outlasts both.
        ServerProcess first(ServerProcess::Options{false, true, {}, keep.path()});
        HttpClient client(first.baseUrl());
        token = client.signIn(kOwnerContact, kOwnerPassword);
        noteId
            = client.api("common/insertOne", {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "kept"}}}}, token)
                  .data()["_id"]
                  .get<std::string>();
    }
    ServerProcess second(ServerProcess::Options{false, true, {}, keep.path()});
    HttpClient client(second.baseUrl());
    // Uses the first server's token without a new sign-in, so the session must have been stored
    // along with the note.
    const HttpReply reply
        = client.api("common/getOne", {{"useModel", "GeneralNote"}, {"useWhere", {{"_id", noteId}}}}, token);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.data()["noteTitle"], "kept");
}

} // namespace
} // namespace server_test
