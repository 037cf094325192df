// The snack bar of the running application: a copy puts its text on the clipboard and shows its note for its own
// time; the network-error note keeps its 3 s.

#include "controller_registry.h"
#include "global_controller.h"
#include "snack_bar_service.h"
#include "timer_source.h"
#include "view_fixture.h"

#include <mivora/engine.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace std::chrono_literals;
using view_test::findVisible;

// The whole application runs in one window, and a manual clock stands in for its timers. A note's
// time passes only when a test advances the clock, while real waits are still needed for the event
// loop to show or remove the items.
class SnackBarViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        engine_ = view_test::startApp(window_, error);
        QVERIFY2(engine_, qPrintable(error));
        // The clock goes in only once the application has started, so start-up itself does not
        // depend on a test advancing it.
        mivora::TimerSource::install(&clock_);
    }

    // clock_ is destroyed before engine_, as members go in reverse order, so the installed pointer
    // has to be taken back first.
    void cleanupTestCase() { mivora::TimerSource::install(nullptr); }

    // Runs before each test, so a note left by a failed one cannot be taken for the next one's.
    void init()
    {
        SnackBarService::instance().hide();
        QTRY_VERIFY(!shown("snackBarBox"));
    }

    void copyPutsTheTextOnTheClipboardAndTellsSoForFourSeconds()
    {
        // Tabs, a line break and a space at the end: the clipboard must hold the text unchanged,
        // with nothing trimmed.
        const QString patient
            = QStringLiteral("Asha Rao S/O Ravi Rao \t REG-0042 \n 34 Yrs \t Hill Road (Ambala || Haryana) ");
        SnackBarService::instance().copyText(patient, QStringLiteral("Patient Info Copied"));
        QCOMPARE(QGuiApplication::clipboard()->text(), patient);

        QTRY_VERIFY(shown("snackBarMessage"));
        QCOMPARE(shown("snackBarMessage")->property("text").toString(), QStringLiteral("Patient Info Copied"));
        QVERIFY(!shown("snackBarHeading"));
        // Near the top of the window, across its middle.
        QQuickItem* bar = shown("snackBarBox");
        QVERIFY(bar);
        // Waits, since the bar may still be moving to its place when its message first appears.
        QTRY_VERIFY(bar->mapToScene(QPointF(0, 0)).y() < 40);
        QVERIFY(std::abs(bar->mapToScene(QPointF(bar->width() / 2, 0)).x() - window_.width() / 2) < 2);

        // One millisecond short of 4 s. The real wait gives a note that closes too early time to
        // vanish before the check; the last millisecond then ends it.
        clock_.advance(3999ms);
        QTest::qWait(400);
        QVERIFY(shown("snackBarMessage"));
        clock_.advance(1ms);
        QTRY_VERIFY(!shown("snackBarBox"));
    }

    void theNetworkErrorNoteStaysThreeSeconds()
    {
        ControllerRegistry::instance().find<GlobalController>().updateConnectionStatus(QStringLiteral("vpn"));
        QTRY_VERIFY(shown("snackBarHeading"));
        QCOMPARE(shown("snackBarHeading")->property("text").toString(), QStringLiteral("Network Error"));
        QCOMPARE(shown("snackBarMessage")->property("text").toString(), QStringLiteral("Failed to get Network Status"));
        // 2999 ms and then 1 ms bracket the 3 s in the same way.
        clock_.advance(2999ms);
        QTest::qWait(400);
        QVERIFY(shown("snackBarBox"));
        clock_.advance(1ms);
        QTRY_VERIFY(!shown("snackBarBox"));
    }

    // The second note comes at 2 s and has 4 s of its own. After 2.5 s more the clock is at 4.5 s,
    // past the first note's end at 4 s; another 1.5 s brings the second to its end at 6 s.
    void aNewNoteTakesThePlaceOfTheOldOneWithItsOwnTime()
    {
        SnackBarService::instance().show(QStringLiteral("First"), QStringLiteral("one"), 4s);
        QTRY_VERIFY(shown("snackBarHeading"));
        clock_.advance(2s);
        SnackBarService::instance().copyText(QStringLiteral("x"), QStringLiteral("Second"), 4s);
        QTRY_COMPARE(shown("snackBarMessage")->property("text").toString(), QStringLiteral("Second"));
        // A copy note has no heading, so the first note's must go with it.
        QTRY_VERIFY(!shown("snackBarHeading"));
        // The first one's time is up; the second stays.
        clock_.advance(2500ms);
        QTest::qWait(400);
        QVERIFY(shown("snackBarMessage"));
        clock_.advance(1500ms);
        QTRY_VERIFY(!shown("snackBarBox"));
    }

    void aClickElsewhereSendsItAway()
    {
        SnackBarService::instance().copyText(QStringLiteral("x"), QStringLiteral("Patient Info Copied"));
        QTRY_VERIFY(shown("snackBarMessage"));
        // The bottom left corner, far from the bar at the top.
        QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, QPoint(4, window_.height() - 4));
        QTRY_VERIFY(!shown("snackBarBox"));
        // The service's own state must agree with what the window shows.
        QVERIFY(!SnackBarService::instance().visible());
    }

private:
    QQuickItem* shown(const char* name) { return findVisible(window_.contentItem(), QString::fromLatin1(name)); }

    // Declared before engine_, so the window outlives the engine that was started in it.
    QQuickWindow window_;
    std::unique_ptr<mivora::engine::Engine> engine_;
    mivora::ManualTimerSource clock_;
};

MIVORA_VIEW_TEST_MAIN(SnackBarViewTest)
#include "snack_bar_view_test.moc"
