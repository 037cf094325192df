// The walkthrough taken as a new user takes it, by keys and by mouse: after every step the pages stand still in
// their place, the window stops drawing once nothing changes, and Qt never warns of a polish loop. Each road is
// taken again while other threads keep the processor busy.

#include "../busy_threads.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "controller_registry.h"
#include "global_controller.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

QtMessageHandler previousHandler = nullptr;

// A polish loop holds the window's thread for good: the test ends at Qt's first word of one, not at its time
// limit.
void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    if (type != QtFatalMsg && (message.contains(u"polish() loop"_s) || message.contains(u"inside updatePolish()"_s)))
        qFatal("the window lays itself out without end");
}

} // namespace

class WalkthroughViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(watchMessages);
        QVERIFY(startServer());
        window_ = std::make_unique<QQuickWindow>();
        pointAtServer();
        QString error;
        engine_ = view_test::startApp(*window_, error);
        QVERIFY2(engine_, qPrintable(error));
        QObject::connect(
            window_.get(), &QQuickWindow::afterRendering, window_.get(), [this] { ++frames_; }, Qt::DirectConnection);
    }
    void cleanupTestCase()
    {
        stopApp();
        qInstallMessageHandler(previousHandler);
    }

    // Steps: Return, Tab, ShiftTab, Next (a click on the arrow), Pages (a click on the picture), Back (a swipe to
    // the page before), GetStarted (a click on it).
    void everyRoadEndsAtRest_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("endsOn");
        const struct {
            const char* name;
            const char* steps;
            const char* endsOn;
        } roads[] = {
            {"keys to the last page, then Tab", "Return Return Tab ShiftTab Tab ShiftTab", "walkthroughPage"},
            {"Tab and Shift+Tab on every page", "Tab ShiftTab Return ShiftTab Tab Return Tab Tab ShiftTab ShiftTab",
                "walkthroughPage"},
            {"clicks, then Tab", "Next Next Tab ShiftTab", "walkthroughPage"},
            {"a click on the page, then Return", "Pages Return Return Return Tab", "loginPage"},
            {"back by a swipe from the last page", "Return Return Tab Back Tab ShiftTab Next Tab", "walkthroughPage"},
            {"Get Started by keys", "Return Return Tab ShiftTab Return", "loginPage"},
            {"Get Started by mouse", "Next Next Tab GetStarted", "loginPage"},
        };
        for (const bool busy : {false, true}) {
            for (const auto& road : roads) {
                QTest::addRow("%s%s", road.name, busy ? " (busy)" : "")
                    << QString::fromLatin1(road.steps) << busy << QString::fromLatin1(road.endsOn);
            }
        }
    }
    void everyRoadEndsAtRest()
    {
        QFETCH(QString, steps);
        QFETCH(bool, busy);
        QFETCH(QString, endsOn);
        ControllerRegistry::instance().find<GlobalController>().setButtonState(u"idle"_s);
        Navigator::instance().replaceAll(u"/walkthrough"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible("walkthroughNext"), 10000);
        QVERIFY(settlePages());
        window_->requestActivate();
        QTRY_VERIFY(visible("walkthroughNext")->hasActiveFocus());
        QVERIFY2(atRest(), "the first page");

        const BusyThreads load(busy ? std::max(2, QThread::idealThreadCount() / 2) : 0);
        for (const QString& step : steps.split(u' ')) {
            take(step);
            QVERIFY2(atRest(), qPrintable(u"after "_s + step));
        }
        QTRY_VERIFY_WITH_TIMEOUT(visible(endsOn), 10000);
        if (!busy && endsOn == u"walkthroughPage"_s && steps.endsWith(u"ShiftTab"_s))
            view_test::saveShots(*window_, u"walkthrough_after_tab_"_s + QString::number(pageShown()));
    }

private:
    void take(const QString& step)
    {
        QQuickWindow* window = window_.get();
        if (step == u"Return"_s)
            QTest::keyClick(window, Qt::Key_Return);
        else if (step == u"Tab"_s)
            QTest::keyClick(window, Qt::Key_Tab);
        else if (step == u"ShiftTab"_s)
            QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        else if (step == u"Next"_s)
            click(visible("walkthroughNext"));
        else if (step == u"Pages"_s)
            click(visible("walkthroughPages"));
        else if (step == u"GetStarted"_s)
            click(view_test::findVisible(root(), u"rmButtonControl"_s));
        else if (step == u"Back"_s)
            swipeBack();
        else
            QFAIL(qPrintable(u"no step "_s + step));
    }

    // A drag across the pages from left to right, as a finger or a mouse swipes to the page before.
    void swipeBack()
    {
        QQuickItem* pages = visible("walkthroughPages");
        QVERIFY(pages);
        const qreal y = pages->height() / 2;
        const QPoint from = pages->mapToScene(QPointF(pages->width() * 0.2, y)).toPoint();
        const QPoint to = pages->mapToScene(QPointF(pages->width() * 0.8, y)).toPoint();
        QTest::mousePress(window_.get(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(window_.get(), from + (to - from) * i / 12, 16);
        QTest::mouseRelease(window_.get(), Qt::LeftButton, Qt::NoModifier, to, 16);
    }

    // The shown walkthrough's pages stand still at the page they name, and the window then draws no frame for
    // 400 ms; another page shown is at rest once its transition is over and it draws nothing more.
    bool atRest()
    {
        QElapsedTimer waited;
        waited.start();
        const qint64 limit = view_test::scaled(8000);
        while (waited.elapsed() < limit) {
            if (settled()) {
                frames_ = 0;
                QTest::qWait(400);
                if (frames_ == 0 && settled())
                    return true;
            } else {
                QTest::qWait(50);
            }
        }
        qWarning("not at rest: %s", qPrintable(where()));
        return false;
    }

    bool settled() const
    {
        QQuickItem* stack = view_test::findVisible(root(), u"pageStack"_s);
        if (!stack || stack->property("busy").toBool())
            return false;
        QQuickItem* pages = visible("walkthroughPages");
        if (!pages)
            return true;
        auto* list = qvariant_cast<QQuickItem*>(pages->property("contentItem"));
        if (!list || list->property("moving").toBool())
            return false;
        // The three pages and no more: a swipe view takes any item put in it for a page.
        if (pages->property("count").toInt() != 3)
            return false;
        const int index = pages->property("currentIndex").toInt();
        return qFuzzyCompare(list->property("contentX").toReal() + 1, index * list->width() + 1)
            && qFuzzyIsNull(list->property("contentY").toReal());
    }

    int pageShown() const
    {
        QQuickItem* pages = visible("walkthroughPages");
        return pages ? pages->property("currentIndex").toInt() : -1;
    }

    QString where() const
    {
        QQuickItem* pages = visible("walkthroughPages");
        auto* list = pages ? qvariant_cast<QQuickItem*>(pages->property("contentItem")) : nullptr;
        if (!list)
            return u"no walkthrough"_s;
        return u"page %1 of %6, contentX %2, contentY %3, moving %4, focus on %5"_s
            .arg(pages->property("currentIndex").toInt())
            .arg(list->property("contentX").toReal())
            .arg(list->property("contentY").toReal())
            .arg(list->property("moving").toBool())
            .arg(focusedName())
            .arg(pages->property("count").toInt());
    }

    std::atomic<int> frames_ = 0;
};

MIVORA_VIEW_TEST_MAIN(WalkthroughViewTest)

#include "walkthrough_view_test.moc"
