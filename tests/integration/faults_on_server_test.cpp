// The client against the stand-in clinic server when things go wrong on the way: start-up loads that fail and
// then succeed on "Retry".

#include "server_suite.h"

#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "global_controller.h"
#include "storage_utils.h"
#include "timer_source.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

GlobalController& global()
{
    return ControllerRegistry::instance().find<GlobalController>();
}

class FaultsOnServerTest : public ServerSuite {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        Navigator::instance().reset();
        Navigator::instance().push(u"/dashboard"_s);
    }
    void TearDown() override
    {
        const quint64 formPage = common_utils::openFormPageId();
        Navigator::instance().reset();
        if (formPage != 0)
            ControllerRegistry::instance().disposePage(formPage);
        mivora::TimerSource::install(nullptr);
        BannerService::instance().reset();
    }

    // Requests of `operation` the server saw since the last clear.
    int seen(const std::string& operation)
    {
        int count = 0;
        for (const auto& entry : client_->control({{"action", "requestLog"}}))
            count += entry["path"].get<std::string>().ends_with(operation) ? 1 : 0;
        return count;
    }
};

// "Retry" on the first of several start-up banners reloads everything; the banners of the loads that have now
// succeeded go instead of showing one after the other over the loaded dashboard.
TEST_F(FaultsOnServerTest, RetryBannersOfLoadsThatSucceededSinceAreDismissed)
{
    mivora::ManualTimerSource clock;
    mivora::TimerSource::install(&clock);
    global().forgetStaff(); // as after a sign-out: no member from an earlier sign-in
    client_->control({{"action", "fail"}, {"operation", "common/getOne"}, {"status", 500},
        {"message", "ServerError: Staff Store Down"}});
    QCoro::waitFor(global().fetchInitData());

    auto& banners = BannerService::instance();
    clock.advance(600ms);
    ASSERT_EQ(banners.message(), u"Staff Store Down"_s);
    clock.advance(BannerService::hideDelay);
    ASSERT_EQ(banners.message(), u"Data Loading Error2!"_s);
    ASSERT_EQ(banners.waitingCount(), 2); // "Data Loading Error4!" and "Data Loading Error1!"

    banners.triggerAction();
    ASSERT_TRUE(QTest::qWaitFor([] { return !global().isRecordsLoading(); }, 10000));
    QTest::qWait(50);
    clock.advance(1s);
    EXPECT_FALSE(banners.visible()) << banners.message().toStdString();
    EXPECT_EQ(banners.waitingCount(), 0);
    EXPECT_EQ(banners.pendingCount(), 0);

    // A banner of a load that failed again stays.
    client_->control({{"action", "fail"}, {"operation", "common/getMultipleAll"}, {"status", 500},
        {"message", "ServerError: Lookups Down"}});
    QCoro::waitFor(global().fetchInitData());
    clock.advance(600ms);
    EXPECT_EQ(banners.message(), u"Lookups Down"_s);
    clock.advance(BannerService::hideDelay);
    EXPECT_EQ(banners.message(), u"Data Loading Error3!"_s);
    clock.advance(1h);
    EXPECT_EQ(banners.message(), u"Data Loading Error3!"_s);
}

} // namespace
