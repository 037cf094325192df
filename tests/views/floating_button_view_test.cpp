// Every list screen of the side menu and of the top menu, at 1280x720, 1366x768 and 1920x1080 in both themes:
// no control a person may press lies under the screen's round floating button ("Add New", "Filter", the
// pharmacy's "Options"), with the list at its start and scrolled to its end, and End takes the keyboard to the
// last row, which shows clear of the button. The real entry offscreen, against the stand-in's demo clinic over
// HTTP, with rows added where the demo's lists are too short to scroll.

#include "cover_checks.h"
#include "server_harness.h"
#include "view_fixture.h"

#include "controller_registry.h"
#include "dashboard_controller.h"
#include "list_controller.h"
#include "record_rows.h"
#include "tab_state.h"
#include "theme.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <utility>

using namespace Qt::Literals::StringLiterals;
using view_test::cutControls;
using view_test::findVisible;
using view_test::focusHidden;
using view_test::sceneRect;
using view_test::scrollToEnd;
using view_test::sideRows;

class FloatingButtonViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = launchDemo(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Enough notes, series and staff that their lists scroll on the largest window too.
        for (int i = 10; i < 34; ++i) {
            const std::string n = std::to_string(i);
            const server_test::HttpReply replies[] = {
                api("common/insertOne",
                    {{"useModel", "GeneralNote"},
                        {"useData", {{"noteTitle", "Note " + n}, {"noteBody", "Shelf " + n}}}}),
                api("common/insertOne",
                    {{"useModel", "ChronicSeries"},
                        {"useData", {{"useSeries", "S" + n + "-"}, {"limitFrom", 1}, {"limitTill", 500}}}}),
            };
            for (const server_test::HttpReply& reply : replies)
                QVERIFY2(reply.status == 200, reply.body.constData());
            QVERIFY(!addCabinDoctor("Dr. Staff " + n, "90000000" + n, "pass@" + n).empty());
        }
    }

    void init()
    {
        view_test::quietNotices();
        BannerService::instance().reset();
    }

    void cleanupTestCase()
    {
        Theme::instance().setDark(false);
        stopApp();
    }

    void everyListKeepsItsControlsClearOfTheButton_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        for (const QSize size : {QSize(1280, 720), QSize(1366, 768), QSize(1920, 1080)}) {
            for (const bool dark : {false, true})
                QTest::addRow("%dx%d %s", size.width(), size.height(), dark ? "dark" : "light") << size << dark;
        }
    }
    void everyListKeepsItsControlsClearOfTheButton()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QVERIFY(backToFirstPage());
        Theme::instance().setDark(dark);
        window_->resize(size);
        QTRY_COMPARE(window_->contentItem()->size(), QSizeF(size));
        QVERIFY(settlePages());

        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        // The top menu's screens, then the side menu's (the rows under a group once it shows them).
        QStringList openers;
        for (int i = 0; i < 5; ++i)
            openers << u"topTab%1"_s.arg(i);
        QStringList checked;
        for (int next = 0; next < openers.size(); ++next) {
            sideRows(visible("desktopSideMenu"), openers);
            const QString opener = openers.at(next);
            click(visible(opener));
            if (view_test::foldedGroup(root(), openers)) {
                click(visible(opener)); // a group: open again
                continue;
            }
            QTRY_VERIFY_WITH_TIMEOUT(view_test::bodyListLoaded(dashboard), 10000);
            auto* list = qobject_cast<ListController*>(dashboard.bodyController());
            if (!list)
                continue;
            QVERIFY(settlePages());
            const QString screen = dashboard.bodyScreenId();
            const TabState* tab = list->tab(list->selectedTab());
            QQuickItem* body = visible("dashboardBody");
            QQuickItem* rows = findVisible(body, u"rowsTab%1"_s.arg(list->selectedTab() + 1));
            QVERIFY2(settled(rows, tab), qPrintable(screen));
            QQuickItem* button = nullptr;
            for (const char* name : {"addNewButton", "filterFloatingButton", "pharmacyOptionsButton"}) {
                if (!button)
                    button = findVisible(body, QString::fromLatin1(name));
            }
            if (!button) {
                // No button, no room kept for one: the rows reach the right edge.
                if (rows)
                    QCOMPARE(sceneRect(rows).right(), sceneRect(body).right());
                continue;
            }
            QVERIFY2(rows && tab->rows()->count() > 0, qPrintable(screen));
            // Enough rows that the list scrolls.
            const qreal room = rows->property("bottomMargin").toReal();
            QVERIFY2(rows->property("contentHeight").toReal() + room > rows->height(), qPrintable(screen));
            checked << screen;

            // At rest, and scrolled to the end.
            QStringList cut = cutControls(*window_, body, {button});
            QVERIFY2(cut.isEmpty(), qPrintable(screen + u" at rest: "_s + cut.join(u", "_s)));
            keepShot(screen + u"_rest"_s);
            // Scrolled to the end, where the rows' next page may come in: at the end of what is there then.
            scrollToEnd(rows);
            QVERIFY2(settled(rows, tab), qPrintable(screen));
            scrollToEnd(rows);
            QVERIFY2(settled(rows, tab), qPrintable(screen));
            cut = cutControls(*window_, body, {button});
            QVERIFY2(cut.isEmpty(), qPrintable(screen + u" at the end: "_s + cut.join(u", "_s)));
            keepShot(screen + u"_end"_s);

            // From the first row, End takes the keyboard to the last one (every page loaded), shown clear of the
            // button.
            rows->setProperty("contentY", rows->property("originY").toReal() - rows->property("topMargin").toReal());
            rows->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(window_.get(), Qt::Key_Home);
            QTRY_VERIFY(window_->activeFocusItem() != rows && rows->isAncestorOf(window_->activeFocusItem()));
            // Rows that are no stops (the cabin's, for the owner); a visit row keeps the stop only while it has the
            // keyboard, so it says what a tap may do.
            const QVariant tappable = window_->activeFocusItem()->property("tappable");
            if (!window_->activeFocusItem()->activeFocusOnTab() || (tappable.isValid() && !tappable.toBool()))
                continue;
            QTest::keyClick(window_.get(), Qt::Key_End);
            QTRY_VERIFY_WITH_TIMEOUT(!tab->isLoading() && !tab->moreData() && !rows->property("toEnd").toBool(), 20000);
            QQuickItem* lastRow = nullptr;
            QMetaObject::invokeMethod(
                rows, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, lastRow), Q_ARG(int, tab->rows()->count() - 1));
            QQuickItem* focused = window_->activeFocusItem();
            QVERIFY2(lastRow && (lastRow == focused || lastRow->isAncestorOf(focused)),
                qPrintable(screen + u": "_s + view_test::nameOf(focused)));
            QTRY_VERIFY2_WITH_TIMEOUT(focusHidden(*window_, {button}).isEmpty(),
                qPrintable(screen + u": "_s + focusHidden(*window_, {button})), 3000);
            cut = cutControls(*window_, body, {button});
            QVERIFY2(cut.isEmpty(), qPrintable(screen + u" after End: "_s + cut.join(u", "_s)));
        }
        // Every list screen of both menus with a round button, Master's among them.
        const QStringList expected{u"registerEnquiry"_s, u"clinicPayment"_s, u"clinicPharmacy"_s, u"cabin"_s,
            u"clinicPrint"_s, u"opdRegister"_s, u"materiaMedicaView"_s, u"generalNotes"_s, u"chronicSeries"_s,
            u"medicinePatient"_s, u"packPayments"_s, u"loginControls"_s};
        QCOMPARE(checked, expected);
    }

private:
    // The list's data and layout at rest: its tab loads nothing, the window has nothing left to lay out, and the
    // rows keep their count and height from one look to the next, an event-loop turn apart.
    bool settled(QQuickItem* rows, const TabState* tab)
    {
        std::pair<int, qreal> last{-1, -1};
        return QTest::qWaitFor(
            [&] {
                if (tab->isLoading() || !QQuickTest::qWaitForPolish(window_.get(), view_test::scaled(5000)))
                    return false;
                const std::pair<int, qreal> now{
                    tab->rows()->count(), rows ? rows->property("contentHeight").toReal() : 0.0};
                return std::exchange(last, now) == now;
            },
            view_test::scaled(20000));
    }

    // With MIVORA_SHOTS set to a folder, the window as it shows, named after the case.
    void keepShot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("MIVORA_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
        window_->grabWindow().save(u"%1/list_%2_%3.png"_s.arg(folder, name, tag));
    }
};

MIVORA_VIEW_TEST_MAIN(FloatingButtonViewTest)

#include "floating_button_view_test.moc"
