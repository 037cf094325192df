// Banner queue timing on the manual clock.

#include "banner_service.h"
#include "timer_source.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Kind = BannerService::Kind;

namespace {

class BannerServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        mivora::TimerSource::install(&clock_);
        banners().reset();
    }
    void TearDown() override
    {
        banners().reset();
        mivora::TimerSource::install(nullptr);
    }

    static BannerService& banners() { return BannerService::instance(); }
    // The visible banner's text, or "" when none is visible.
    static QString shown() { return banners().visible() ? banners().message() : QString(); }

    mivora::ManualTimerSource clock_;
};

TEST_F(BannerServiceTest, RaisedBannerShowsAfter500msAndHidesTwoSecondsAfterShowing)
{
    common_widgets::myMaterialBanner(QStringLiteral("Saved"));
    clock_.advance(499ms);
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(banners().pendingCount(), 1);
    clock_.advance(1ms);
    EXPECT_EQ(shown(), QStringLiteral("Saved"));
    EXPECT_EQ(banners().kindName(), QStringLiteral("success"));
    EXPECT_EQ(banners().actionText(), QStringLiteral("Dismiss"));
    clock_.advance(1999ms);
    EXPECT_EQ(shown(), QStringLiteral("Saved"));
    clock_.advance(1ms);
    EXPECT_FALSE(banners().visible());
}

TEST_F(BannerServiceTest, TwoQuickFailuresShowOneAfterTheOtherForTwoSecondsEach)
{
    common_widgets::myMaterialBanner(QStringLiteral("First"), u"error");
    clock_.advance(100ms);
    common_widgets::myMaterialBanner(QStringLiteral("Second"), u"error");
    clock_.advance(400ms); // t = 500
    EXPECT_EQ(shown(), QStringLiteral("First"));
    clock_.advance(100ms); // t = 600: the second is handed over and waits
    EXPECT_EQ(banners().waitingCount(), 1);
    clock_.advance(1899ms); // t = 2499
    EXPECT_EQ(shown(), QStringLiteral("First"));
    clock_.advance(1ms); // t = 2500
    EXPECT_EQ(shown(), QStringLiteral("Second"));
    clock_.advance(1999ms);
    EXPECT_EQ(shown(), QStringLiteral("Second"));
    clock_.advance(1ms);
    EXPECT_FALSE(banners().visible());
}

TEST_F(BannerServiceTest, RetryBannerWaitsBehindASelfHidingOneThenStaysUntilRetry)
{
    int retries = 0;
    bool visibleWhenRetried = true;
    common_widgets::myMaterialBanner(QStringLiteral("Saved"));
    common_widgets::myMaterialRetryBanner(QStringLiteral("Data Loading Error2!"), [&] {
        ++retries;
        visibleWhenRetried = banners().visible();
    });
    clock_.advance(2500ms);
    EXPECT_EQ(shown(), QStringLiteral("Data Loading Error2!"));
    EXPECT_EQ(banners().kindName(), QStringLiteral("retry"));
    EXPECT_EQ(banners().actionText(), QStringLiteral("Retry"));
    clock_.advance(1h);
    EXPECT_EQ(shown(), QStringLiteral("Data Loading Error2!"));

    banners().triggerAction();
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(visibleWhenRetried);
    EXPECT_FALSE(banners().visible());
}

// A retry banner whose load has since succeeded goes wherever it is: shown, waiting, or within its show delay;
// the banners around it keep their order and other texts and kinds stay.
TEST_F(BannerServiceTest, WithdrawnRetryBannerGoesFromEveryPlaceInTheQueue)
{
    const QString loaded = QStringLiteral("Data Loading Error2!");
    common_widgets::myMaterialRetryBanner(loaded, [] {});
    clock_.advance(500ms); // shown
    common_widgets::myMaterialRetryBanner(QStringLiteral("Data Loading Error4!"), [] {});
    common_widgets::myMaterialRetryBanner(loaded, [] {});
    clock_.advance(500ms); // both waiting
    common_widgets::myMaterialBanner(loaded, u"error");
    common_widgets::myMaterialRetryBanner(loaded, [] {});
    clock_.advance(100ms); // both within their show delay
    ASSERT_EQ(shown(), loaded);
    ASSERT_EQ(banners().waitingCount(), 2);
    ASSERT_EQ(banners().pendingCount(), 2);

    banners().withdraw(Kind::Retry, loaded);
    EXPECT_EQ(shown(), QStringLiteral("Data Loading Error4!"));
    EXPECT_EQ(banners().waitingCount(), 0);
    EXPECT_EQ(banners().pendingCount(), 1);
    clock_.advance(400ms); // the error banner with the same text is not a retry banner: it comes
    EXPECT_EQ(banners().waitingCount(), 1);
    banners().hideVisible();
    EXPECT_EQ(shown(), loaded);
    EXPECT_EQ(banners().kindName(), QStringLiteral("error"));
    clock_.advance(2s);
    EXPECT_FALSE(banners().visible());
    EXPECT_EQ(banners().waitingCount(), 0);
}

// A dismissed banner's 2 s timer must leave the banner shown after it alone.
TEST_F(BannerServiceTest, StaleHideTimerNeverHidesTheNextBanner)
{
    struct Case {
        const char* name;
        bool nextHidesItself;
    };
    for (const Case& c : {Case{"retry next", false}, Case{"self-hiding next", true}}) {
        SCOPED_TRACE(c.name);
        banners().reset();
        common_widgets::myMaterialBanner(QStringLiteral("First"));
        if (c.nextHidesItself)
            common_widgets::myMaterialBanner(QStringLiteral("Next"), u"warning");
        else
            common_widgets::myMaterialRetryBanner(QStringLiteral("Next"), [] {});
        clock_.advance(500ms); // First shows at 500, its timer is due at 2500
        EXPECT_EQ(shown(), QStringLiteral("First"));
        clock_.advance(1000ms);
        banners().triggerAction(); // "Dismiss" at 1500: Next shows at once
        EXPECT_EQ(shown(), QStringLiteral("Next"));
        clock_.advance(1000ms); // 2500: First's timer would fire here
        EXPECT_EQ(shown(), QStringLiteral("Next"));
        clock_.advance(999ms); // 3499
        EXPECT_EQ(shown(), QStringLiteral("Next"));
        clock_.advance(1ms); // 3500: Next's own 2 s are over
        EXPECT_EQ(banners().visible(), !c.nextHidesItself);
    }
}

TEST_F(BannerServiceTest, ConnectionFoundShowsAtOnceUnlessAnotherIsVisible)
{
    common_widgets::networkFoundBanner(QStringLiteral("Wifi"));
    EXPECT_EQ(shown(), QStringLiteral("You are Connected to Wifi"));
    EXPECT_EQ(banners().kindName(), QStringLiteral("connectionFound"));
    common_widgets::networkFoundBanner(QStringLiteral("Ethernet"));
    EXPECT_EQ(shown(), QStringLiteral("You are Connected to Wifi"));
    EXPECT_EQ(banners().waitingCount(), 1);
    clock_.advance(2000ms);
    EXPECT_EQ(shown(), QStringLiteral("You are Connected to Ethernet"));
}

TEST_F(BannerServiceTest, OfflineBannerStaysAndItsRetryOnlyRunsTheCheck)
{
    int checks = 0;
    common_widgets::noNetworkBanner([&] { ++checks; });
    EXPECT_EQ(shown(), QStringLiteral("No Network Connectivity!"));
    EXPECT_EQ(banners().actionText(), QStringLiteral("Retry"));
    clock_.advance(1h);
    banners().triggerAction();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(shown(), QStringLiteral("No Network Connectivity!"));
    banners().hideVisible();
    EXPECT_FALSE(banners().visible());
}

TEST_F(BannerServiceTest, MessageTypeSelectsTheLookAndTheMapGivesTheText)
{
    struct Case {
        mivora::Json map;
        const char16_t* msgType;
        QString text; // "" when nothing is raised
        QString kind;
    };
    const std::vector<Case> cases{
        {{{"message", "Saved"}}, u"success", QStringLiteral("Saved"), QStringLiteral("success")},
        {{{"message", "Failed"}}, u"error", QStringLiteral("Failed"), QStringLiteral("error")},
        {{{"message", "Limited Access!"}}, u"warning", QStringLiteral("Limited Access!"), QStringLiteral("warning")},
        {{{"message", "Other"}}, u"info", QStringLiteral("Other"), QStringLiteral("success")},
        {{{"message", 42}}, u"", QStringLiteral("42"), QStringLiteral("success")},
        {{{"data", "x"}, {"message", "Reply message"}}, u"success", QStringLiteral("Reply message"),
            QStringLiteral("success")},
        {{{"data", "x"}}, u"success", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map.dump());
        banners().reset();
        common_widgets::myMaterialBanner(c.map, c.msgType);
        clock_.advance(500ms);
        EXPECT_EQ(shown(), c.text);
        EXPECT_EQ(banners().kindName(), c.kind);
    }
}

} // namespace

// During an outage every failed request raises the same banner: it shows once for its time, wherever the
// repeats arrive (within its show delay, while it shows); other texts and kinds still queue, and "Dismiss"
// clears it at once.
TEST_F(BannerServiceTest, RepeatsOfAVisibleWaitingOrPendingBannerMergeIntoIt)
{
    const QString down = QStringLiteral("Server Not Available!");
    for (int tick = 0; tick < 30; ++tick) {
        common_widgets::myMaterialBanner(down, u"error");
        clock_.advance(50ms); // thirty wheel ticks, each a failed page fetch
    }
    EXPECT_EQ(shown(), down);
    EXPECT_EQ(banners().waitingCount(), 0);
    EXPECT_EQ(banners().pendingCount(), 0);
    common_widgets::myMaterialBanner(QStringLiteral("Limited Access!"), u"warning");
    common_widgets::myMaterialBanner(down, u"warning"); // another kind: its own banner
    clock_.advance(500ms);
    EXPECT_EQ(banners().waitingCount(), 2);

    banners().triggerAction(); // "Dismiss"
    EXPECT_EQ(shown(), QStringLiteral("Limited Access!"));
    clock_.advance(2s);
    EXPECT_EQ(shown(), down);
    EXPECT_EQ(banners().kindName(), QStringLiteral("warning"));
    clock_.advance(2s);
    EXPECT_FALSE(banners().visible());

    // Once it has gone, the same failure shows again.
    common_widgets::myMaterialBanner(down, u"error");
    clock_.advance(500ms);
    EXPECT_EQ(shown(), down);
}

// A held warning comes after the failure raised before it and then stays: a banner raised meanwhile shows before
// it and it comes back after that one's 2 s; hiding the visible banner (a connectivity event) does not take it
// away, new words show in place, and it goes when released or dismissed.
TEST_F(BannerServiceTest, AHeldBannerStaysBehindTheOthersUntilReleasedOrDismissed)
{
    const QString stored = QStringLiteral("Saved Before Your Change. Stored: Paid Amount 300. Your 350 was not saved.");
    common_widgets::myMaterialBanner(QStringLiteral("This Form Was Already Saved"), u"error");
    const quint64 id = banners().hold(Kind::Warning, stored);
    EXPECT_EQ(banners().heldCount(), 1);
    clock_.advance(500ms);
    EXPECT_EQ(shown(), QStringLiteral("This Form Was Already Saved"));
    clock_.advance(2s);
    EXPECT_EQ(shown(), stored);
    EXPECT_EQ(banners().kindName(), QStringLiteral("warning"));
    EXPECT_EQ(banners().actionText(), QStringLiteral("Dismiss"));
    clock_.advance(1h);
    EXPECT_EQ(shown(), stored);

    common_widgets::myMaterialBanner(QStringLiteral("Limited Access!"), u"warning");
    clock_.advance(500ms);
    EXPECT_EQ(shown(), QStringLiteral("Limited Access!"));
    EXPECT_EQ(banners().waitingCount(), 0);
    clock_.advance(2s);
    EXPECT_EQ(shown(), stored);

    banners().hideVisible();
    EXPECT_EQ(shown(), stored);
    common_widgets::networkFoundBanner(QStringLiteral("Wifi"));
    EXPECT_EQ(shown(), QStringLiteral("You are Connected to Wifi"));
    clock_.advance(2s);
    EXPECT_EQ(shown(), stored);

    banners().reword(id, QStringLiteral("Saved Before Your Change. Stored: Paid Amount 300."));
    EXPECT_EQ(shown(), QStringLiteral("Saved Before Your Change. Stored: Paid Amount 300."));
    banners().release(id);
    EXPECT_FALSE(banners().visible());
    EXPECT_EQ(banners().heldCount(), 0);

    // Dismissed, it goes for good; released within its show delay, it never shows.
    banners().hold(Kind::Warning, stored);
    clock_.advance(500ms);
    EXPECT_EQ(shown(), stored);
    banners().triggerAction();
    EXPECT_FALSE(banners().visible());
    EXPECT_EQ(banners().heldCount(), 0);
    banners().release(banners().hold(Kind::Warning, stored));
    clock_.advance(1s);
    EXPECT_FALSE(banners().visible());
}
