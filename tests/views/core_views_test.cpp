// The banner area, the confirmation dialog and the layout switch, loaded offscreen from the application's
// QML module.

#include "view_fixture.h"
#include "banner_service.h"
#include "dialog_service.h"
#include "timer_source.h"

#include <QCoro/QCoroTask>
#include <QQuickItem>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;


namespace {

// Drives a banner, a confirmation dialog and a width-dependent layout switch through one offscreen
// window. The scene is loaded once, and a hand-driven clock then becomes the timer source, so
// banner tests step time forward instead of waiting for it. Tests find items by object name, click
// them, and check both the items and the service singletons behind them. Scene and services carry
// over between tests, so the banner and dialog tests end with their banner dismissed or their
// question answered.
const char* const hostQml = R"(
import QtQuick
import Mivora

Item {
    width: 800
    height: 600

    BannerView {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    ConfirmDialog {}

    AppResponsiveWidget {
        objectName: "layoutSwitch"
        width: 959.5
        height: 100
        y: 200
        mobile: Component { Item { objectName: "mobileChild" } }
        desktop: Component { Item { objectName: "desktopChild" } }
    }
}
)";

// `done` tells a refusal from a question still open, since `accepted` is false in both cases.
struct Answer {
    bool done = false;
    bool accepted = false;
};

// Returns while the question is still open, so the caller can press a button and then poll `done`.
// The answer is passed as a parameter, not captured: the coroutine frame keeps parameters, while
// captures would die with the temporary lambda.
std::shared_ptr<Answer> askToLogout()
{
    auto out = std::make_shared<Answer>();
    [](std::shared_ptr<Answer> answer) -> QCoro::Task<> {
        answer->accepted = co_await DialogService::instance().confirm(
            QStringLiteral("Are you sure?"), QString(), QStringLiteral("Logout"), true);
        answer->done = true;
    }(out);
    return out;
}

} // namespace

class CoreViewsTest : public view_test::HostViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useMaterial();
        const QString shown = show(hostQml);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        mivora::TimerSource::install(&clock_);
    }

    void cleanupTestCase()
    {
        BannerService::instance().reset();
        // The installed source is a member of this object, so it is withdrawn before the object
        // goes.
        mivora::TimerSource::install(nullptr);
    }

    void bannerShowsServerTextPlainAndDismisses()
    {
        QQuickItem* area = anyItem("bannerArea");
        QVERIFY(!area->isVisible());
        common_widgets::myMaterialBanner(QStringLiteral("<b>Saved</b> & done"));
        // The banner comes up after a delay, which the manual clock passes without a real wait.
        clock_.advance(500ms);
        QVERIFY(area->isVisible());
        QQuickItem* message = anyItem("bannerMessage");
        QCOMPARE(message->property("text").toString(), QStringLiteral("<b>Saved</b> & done"));
        // The text comparison would also hold for rich text; the format is what shows that the
        // tags appear as characters.
        QCOMPARE(message->property("textFormat").toInt(), int(Qt::PlainText));
        QQuickItem* action = anyItem("bannerAction");
        QCOMPARE(action->property("text").toString(), QStringLiteral("Dismiss"));
        click(action);
        QVERIFY(!BannerService::instance().visible());
        QTRY_VERIFY(!area->isVisible());
    }

    void retryBannerRunsItsAction()
    {
        int retries = 0;
        common_widgets::myMaterialRetryBanner(QStringLiteral("Data Loading Error1!"), [&] { ++retries; });
        clock_.advance(500ms);
        QQuickItem* action = anyItem("bannerAction");
        QCOMPARE(action->property("text").toString(), QStringLiteral("Retry"));
        click(action);
        QCOMPARE(retries, 1);
        QVERIFY(!BannerService::instance().visible());
    }

    void confirmDialogAnswersWithItsButtons()
    {
        const auto confirmed = askToLogout();
        QObject* dialog = view_.rootObject()->findChild<QObject*>(QStringLiteral("confirmDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Are you sure?"));
        QCOMPARE(anyItem("confirmCancel")->property("text").toString(), QStringLiteral("Cancel"));
        QCOMPARE(anyItem("confirmAction")->property("text").toString(), QStringLiteral("Logout"));
        QVERIFY(!anyItem("confirmMessage")->isVisible());
        click(anyItem("confirmAction"));
        QTRY_VERIFY(confirmed->done);
        QVERIFY(confirmed->accepted);
        // The same dialog object serves the next question, so `opened` must not still be true from
        // this one.
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // Escape closes it, and counts as "Cancel".
        const auto escaped = askToLogout();
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::keyClick(&view_, Qt::Key_Escape);
        QTRY_VERIFY(escaped->done);
        QVERIFY(!escaped->accepted);

        const auto cancelled = askToLogout();
        QTRY_VERIFY(dialog->property("opened").toBool());
        click(anyItem("confirmCancel"));
        QTRY_VERIFY(cancelled->done);
        QVERIFY(!cancelled->accepted);
    }

    // The width starts at 959.5, which must still give the mobile child; rounding it to 960 would
    // already give the desktop one. The lookups test for null, so the unused child must be absent,
    // not merely hidden.
    void layoutSwitchChangesAt960()
    {
        QQuickItem* layoutSwitch = anyItem("layoutSwitch");
        QVERIFY(anyItem("mobileChild"));
        QVERIFY(!anyItem("desktopChild"));
        layoutSwitch->setWidth(960);
        QTRY_VERIFY(anyItem("desktopChild"));
        QVERIFY(!anyItem("mobileChild"));
    }

private:
    mivora::ManualTimerSource clock_;
};

MIVORA_VIEW_TEST_MAIN(CoreViewsTest)
#include "core_views_test.moc"
