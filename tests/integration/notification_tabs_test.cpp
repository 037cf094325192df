// The notification tabs of the right drawer against the stand-in clinic server: each load sends the empty query
// map to "common/getAll" and ends quietly, its rows empty, whether the member's level has "notify1" or not.

#include "server_suite.h"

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

class NotificationTabsTest : public ServerSuite {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(connectSignedIn()); }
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

    // Loads the signed-in member with the owner's rights and `extra` in the activity controls of their level.
    void signedInWithActivities(const Json& extra)
    {
        Json activities = {{"add_data", true}, {"edit_data", true}, {"delete_data", true}, {"edit_file_number", true}};
        activities.update(extra);
        const auto staff = client_->api("common/getAll",
            {{"useModel", "AdminStaff"}, {"useWhere", {{"staffContact", server_test::kOwnerContact}}}}, token_);
        ASSERT_EQ(staff.status, 200);
        const std::string level = staff.data()["docs"].at(0)["accessLevel"]["_id"].get<std::string>();
        const auto changed = client_->api("common/updateOne",
            {{"useModel", "AccessLevel"}, {"useUpdateWhere", level}, {"useData", {{"activityControls", activities}}}},
            token_, "PUT");
        ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
        QCoro::waitFor(global().fetchUserData());
        ASSERT_TRUE(global().staffInfo());
        client_->control({{"action", "requestLog"}, {"clear", true}});
    }

    // Waits out the banner delay: true when no banner was raised at all.
    static bool noBanner()
    {
        QTest::qWait(static_cast<int>(BannerService::showDelay.count()) + 200);
        return !BannerService::instance().visible() && BannerService::instance().pendingCount() == 0;
    }
};

TEST_F(NotificationTabsTest, TappingATabSendsTheEmptyMapAndEndsQuietly)
{
    ASSERT_NO_FATAL_FAILURE(signedInWithActivities(Json::object()));
    auto& d = dashboard();
    d.openMainEndDrawer(u"notify"_s);
    EXPECT_EQ(d.notifyTabCount(), 1);
    EXPECT_FALSE(d.isLoadingSideBarTab1());
    EXPECT_TRUE(getAllBodies().empty()) << "opening without notify1 sends nothing";

    for (int tap = 1; tap <= 2; ++tap) {
        d.fetchDataSideBarTab1();
        EXPECT_TRUE(d.isLoadingSideBarTab1());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isLoadingSideBarTab1(); }, 10000));
        EXPECT_TRUE(d.sideBarTabData().isEmpty());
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
    ASSERT_TRUE(QTest::qWaitFor([] { return BannerService::instance().visible(); }, 2000));
    EXPECT_EQ(BannerService::instance().message(), u"Server Not Available!"_s);
    EXPECT_TRUE(d.sideBarTabData().isEmpty());
}

} // namespace
