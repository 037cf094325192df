// The notification tabs of the right drawer against the stand-in clinic server: each load sends the empty query
// map to "common/getAll" and ends quietly, its rows empty, whether the member's level has "notify1" or not.

#include "server_suite.h"

#include "fault_proxy.h"

#include "app_config.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Cases drive the drawer through the registry's DashboardController and judge a load from two
// sides: the controller's loading and failure flags, and the request log the server keeps.
class NotificationTabsTest : public ServerSuite {
protected:
    static constexpr const char* kMemberContact = "9500000077";
    static constexpr const char* kMemberPassword = "cabin@123";

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(connectSignedIn()); }
    // The banner service is a singleton that outlives the fixture; a banner left shown or queued
    // would make noBanner() fail in the next case.
    void TearDown() override { BannerService::instance().reset(); }

    static GlobalController& global() { return ControllerRegistry::instance().find<GlobalController>(); }
    static DashboardController& dashboard() { return ControllerRegistry::instance().find<DashboardController>(); }

    // The bodies of the "common/getAll" requests the server has seen since the log was cleared.
    std::vector<Json> getAllBodies()
    {
        std::vector<Json> out;
        for (const auto& entry : client_->control({{"action", "requestLog"}})) {
            if (entry["path"].get<std::string>().ends_with("common/getAll"))
                out.push_back(entry["body"]);
        }
        return out;
    }

    // Signs in a member of the clinic's cabin level with `extra` in that level's activity controls (the
    // administrator level cannot be changed) and loads them as the signed-in member.
    void signedInWithActivities(const Json& extra)
    {
        // The order matters: find the level, write its controls, add the member if needed, sign
        // in, load the staff record, clear the log. The writes go out with token_, not the
        // member's token, so a second call in the same test can change the level again.
        Json activities
            = {{"add_data", true}, {"edit_data", true}, {"delete_data", false}, {"edit_file_number", false}};
        // update() overwrites equal keys and adds new ones: a notify1 of 0 makes five controls, an
        // empty object leaves these four.
        activities.update(extra);
        const auto levels = client_->api("common/getAll", {{"useModel", "AccessLevel"}}, token_);
        ASSERT_EQ(levels.status, 200);
        std::string level;
        for (const Json& entry : levels.data()["docs"]) {
            // Picked by its status 3. With several matches the last one wins; with none the id
            // stays empty and the assertion below ends the helper.
            if (entry["status"] == 3)
                level = entry["_id"].get<std::string>();
        }
        ASSERT_FALSE(level.empty()) << levels.body.toStdString();
        const auto changed = client_->api("common/updateOne",
            {{"useModel", "AccessLevel"}, {"useUpdateWhere", level}, {"useData", {{"activityControls", activities}}}},
            token_, "PUT");
        ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
        const auto members = client_->api(
            "common/getAll", {{"useModel", "AdminStaff"}, {"useWhere", {{"staffContact", kMemberContact}}}}, token_);
        ASSERT_EQ(members.status, 200);
        // A table-driven test calls this helper once per row: the first call adds the member,
        // later ones find the contact and reuse the record.
        if (members.data()["docs"].empty()) {
            const auto added = client_->api("common/insertOne",
                {{"useModel", "AdminStaff"},
                    {"useData",
                        {{"staffName", "Cabin Member"}, {"staffContact", kMemberContact},
                            {"staffPassword", kMemberPassword}, {"accessLevel", level}}}},
                token_);
            ASSERT_EQ(added.status, 200) << added.body.toStdString();
        }
        const std::string member = client_->signIn(kMemberContact, kMemberPassword);
        ASSERT_FALSE(member.empty());
        // The token has to be in storage before fetchUserData() runs, so that the record loaded is
        // the member's and not the earlier user's.
        common_utils::setMyStorage("token", member);
        QCoro::waitFor(global().fetchUserData());
        ASSERT_TRUE(global().staffInfo());
        ASSERT_EQ(global().staffInfo()->staffContact, kMemberContact);
        // Cleared last: the two common/getAll calls above would otherwise be counted by
        // getAllBodies().
        client_->control({{"action", "requestLog"}, {"clear", true}});
    }

    // Waits out the banner delay: true when no banner was raised at all.
    static bool noBanner()
    {
        // A banner is shown once showDelay has passed, so an earlier look could report none too
        // soon; the extra 200 ms leave room for timer slack. Banners still queued count as raised.
        QTest::qWait(static_cast<int>(BannerService::showDelay.count()) + 200);
        return !BannerService::instance().visible() && BannerService::instance().pendingCount() == 0;
    }
};

TEST_F(NotificationTabsTest, TappingATabSendsTheEmptyMapAndEndsQuietly)
{
    // The helper's ASSERT macros only return from the helper; this wrapper stops the test too. The
    // empty object adds no notify1, hence one tab and no load on opening.
    ASSERT_NO_FATAL_FAILURE(signedInWithActivities(Json::object()));
    auto& d = dashboard();
    d.openMainEndDrawer(u"notify"_s);
    EXPECT_EQ(d.notifyTabCount(), 1);
    EXPECT_FALSE(d.isLoadingSideBarTab1());
    EXPECT_TRUE(getAllBodies().empty()) << "opening without notify1 sends nothing";

    // The log is not cleared between taps, so it holds one body after the first and two after the
    // second: an empty result does not keep the next tap from asking again.
    for (int tap = 1; tap <= 2; ++tap) {
        d.fetchDataSideBarTab1();
        // The flag is up as soon as the call returns. Without this check the wait below could pass
        // at once on a load that never began.
        EXPECT_TRUE(d.isLoadingSideBarTab1());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isLoadingSideBarTab1(); }, 10000));
        EXPECT_TRUE(d.sideBarTabData().isEmpty());
        EXPECT_FALSE(d.sideBarTab1Failed()); // empty, not failed
        EXPECT_TRUE(noBanner()) << BannerService::instance().message().toStdString();
        const auto bodies = getAllBodies();
        ASSERT_EQ(bodies.size(), static_cast<std::size_t>(tap));
        EXPECT_EQ(bodies.back(), Json::object());
    }
}

TEST_F(NotificationTabsTest, ALevelWithNotifyLoadsTheFirstTabAtOnce)
{
    struct Case {
        const char* name;
        Json notify; // the value of "notify1"
        int tabs;
    };
    const std::vector<Case> cases = {
        {"one", 1, 2},
        {"true", true, 2},
        {"text", "yes", 2},
        {"zero", 0, 1},
    };
    auto& d = dashboard();
    for (const auto& c : cases) {
        // The helper clears the log on its way out, so the count below belongs to this row alone:
        // 1 when opening loads the first tab, 0 for "zero".
        ASSERT_NO_FATAL_FAILURE(signedInWithActivities({{"notify1", c.notify}}));
        d.openMainEndDrawer(u"notify"_s);
        EXPECT_EQ(d.notifyTabCount(), c.tabs) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isLoadingSideBarTab1(); }, 10000)) << c.name;
        EXPECT_TRUE(noBanner()) << c.name << ": " << BannerService::instance().message().toStdString();
        const auto bodies = getAllBodies();
        ASSERT_EQ(bodies.size(), c.tabs == 2 ? 1u : 0u) << c.name;
        if (!bodies.empty()) {
            EXPECT_EQ(bodies.front(), Json::object()) << c.name;
        }
    }

    // The second tab loads when tapped, just as quietly.
    d.fetchDataSideBarTab2();
    EXPECT_TRUE(d.isLoadingSideBarTab2());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isLoadingSideBarTab2(); }, 10000));
    EXPECT_TRUE(noBanner()) << BannerService::instance().message().toStdString();
    // The loop ended on "zero", which cleared the log and sent nothing, so the single body here is
    // the second tab's.
    const auto bodies = getAllBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies.front(), Json::object());
}

TEST_F(NotificationTabsTest, AnUnreachableServerShowsTheBannerAndStillEndsLoading)
{
    auto& d = dashboard();
    app_config::setApiBase(u"http://127.0.0.1:1/"_s);
    d.fetchDataSideBarTab1();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isLoadingSideBarTab1(); }, 10000));
    // Loading can end before the banner's delay is over, so the banner gets a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([] { return BannerService::instance().visible(); }, 2000));
    EXPECT_EQ(BannerService::instance().message(), u"Server Not Available!"_s);
    EXPECT_TRUE(d.sideBarTabData().isEmpty());
    EXPECT_TRUE(d.sideBarTab1Failed()); // the view shows the failure, not "no content"
    EXPECT_TRUE(d.sideBarTab1ConnectionFailed());

    // Back online, the next tap loads again and the failure is gone.
    app_config::setApiBase(server_->baseUrl());
    d.fetchDataSideBarTab1();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isLoadingSideBarTab1(); }, 10000));
    EXPECT_FALSE(d.sideBarTab1Failed());
}

// A server that answers with an error page or a reply cut short is reachable: the tab tells the banner's text,
// not a failed connection.
TEST_F(NotificationTabsTest, AnErrorPageOrACutReplyIsToldWithTheBannersText)
{
    struct Case {
        const char* name;
        FaultProxy::Fault fault;
        QString text;
    };
    auto& d = dashboard();
    FaultProxy proxy(server_->port());
    app_config::setApiBase(proxy.baseUrl());
    for (const Case& c : {Case{"500 page", FaultProxy::Fault::ServerError, u"Server Error (500)"_s},
             Case{"truncated reply", FaultProxy::Fault::Truncate, u"Invalid Server Reply!"_s}}) {
        // Without the reset, bannerSays() could be met by the text of the row before.
        BannerService::instance().reset();
        proxy.breakRequests("common/getAll", c.fault);
        d.fetchDataSideBarTab2();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isLoadingSideBarTab2(); }, 10000)) << c.name;
        EXPECT_TRUE(d.sideBarTab2Failed()) << c.name;
        // Both faults come back over a working connection, so the load counts as failed while the
        // connection flag stays down, unlike in the unreachable case.
        EXPECT_FALSE(d.sideBarTab2ConnectionFailed()) << c.name;
        EXPECT_EQ(d.sideBarTab2FailureText(), c.text) << c.name;
        EXPECT_TRUE(bannerSays(c.text)) << c.name << ": " << BannerService::instance().message().toStdString();
    }
    proxy.heal();
    d.fetchDataSideBarTab2();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isLoadingSideBarTab2(); }, 10000));
    EXPECT_FALSE(d.sideBarTab2Failed());
    EXPECT_TRUE(d.sideBarTab2FailureText().isEmpty());
    // The proxy is destroyed with this scope, so the app's base must not go on naming its port.
    app_config::setApiBase(server_->baseUrl());
}

} // namespace
