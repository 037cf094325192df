// The lists by keyboard alone, as the demo clinic's owner in a real window of the real entry: the edit forms
// opened from a row's button give the keyboard back to that row after a save, a searched OPD list keeps it on the
// row whose check-in changed, "Add New" comes right after the tab bar, End reaches the list's real last row,
// Shift+Tab retraces Tab through rows that hold controls, and a row's menu opened by keys starts on its first
// entry. After every key the focus is where a person sees it.

#include "keyboard_walk.h"
#include "server_harness.h"
#include "view_fixture.h"

#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "register_enquiry_controller.h"
#include "screen_choice.h"
#include "screen_table.h"
#include "tab_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class ListKeysViewTest : public view_test::KeyboardWalk {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = launchDemo(u"Notes"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        window_->requestActivate();
    }

    void init() { view_test::quietNotices(); }

    void cleanupTestCase() { stopApp(); }

    // A form opened from a row's edit button and saved: the keyboard is back on that row's button, with its ring,
    // and the next Tab goes on from there, not from the page's start.
    void savedEditGivesTheKeyboardBackToTheRow_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::newRow("notes") << u"/general-notes"_s << u"generalNotesPage"_s;
        QTest::newRow("medicine & patient") << u"/medicine-patient"_s << u"medicinePatientPage"_s;
        QTest::newRow("staff accounts") << u"/login-controls"_s << u"loginControlsPage"_s;
        QTest::newRow("materia medica") << u"/materia-medica"_s << u"materiaMedicaPage"_s;
    }
    void savedEditGivesTheKeyboardBackToTheRow()
    {
        QFETCH(QString, route);
        QFETCH(QString, page);
        chooseScreen(route, page);
        if (QTest::currentTestFailed())
            return;
        QQuickItem* list = visible(u"rowsTab1"_s);
        QTRY_VERIFY_WITH_TIMEOUT((list = visible(u"rowsTab1"_s)) && list->property("count").toInt() > 1, 10000);
        // The second row's edit button.
        QVERIFY(tabWalk(u"listTrailingIcon"_s, 60));
        press(Qt::Key_Tab);
        QVERIFY(tabWalk(u"listTrailingIcon"_s, 10));
        const int row = rowIndexOf(list);
        QVERIFY(row >= 1);
        const QString rowName = rowNameOf(list);
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
        QVERIFY2(showsSoon(), qPrintable(problem()));
        // Ctrl+S from the form's first stop, whatever field it is (a drop-down among them).
        const view_test::BannersShown banners;
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !visible(u"commonAreaPage"_s) && visible(page), qPrintable(BannerService::instance().message()), 10000);
        QVERIFY(settlePages());
        QTRY_VERIFY2_WITH_TIMEOUT(banners.contains(u"success"_s), qPrintable(banners.said()), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), u"listTrailingIcon"_s, 5000);
        QTRY_COMPARE(rowNameOf(visible(u"rowsTab1"_s)), rowName);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        // It stays so once the list has settled.
        QTest::qWait(view_test::scaled(600));
        QCOMPARE(rowNameOf(visible(u"rowsTab1"_s)), rowName);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        // The keyboard goes on from there: Shift+Tab reaches the stop before it in the list.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        const int before = rowIndexOf(visible(u"rowsTab1"_s));
        QVERIFY2(before == row || before == row - 1, qPrintable(focusedName()));
        BannerService::instance().reset();
    }

    // On a searched OPD list, a check-in taken back and given again leaves the keyboard on that row.
    void searchedCheckInsKeepTheRow()
    {
        chooseScreen(u"/clinic-opd"_s, u"clinicOpdPage"_s);
        if (QTest::currentTestFailed())
            return;
        QQuickItem* list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = visible(u"rowsTab1"_s)) && list->property("count").toInt() > 1, 10000);
        // Search for the first row the desk can check in or out.
        QVERIFY(tabWalk(u"opdRow_"_s, 80, true));
        const QString row = focusedName();
        QVERIFY(tabWalk(u"searchTab1"_s, 80));
        typeText(row.mid(u"opdRow_"_s.size()).left(3));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(visible(row) && !visible(u"loaderRowTab1"_s), 10000);
        QVERIFY(tabWalk(row, 80));
        for (int round = 0; round < 2; ++round) {
            press(Qt::Key_Space);
            QTRY_COMPARE_WITH_TIMEOUT(focusedName(), u"confirmAction"_s, 5000);
            press(Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(BannerService::instance().message().contains(u"Successfully"_s), 10000);
            QVERIFY(settlePopups());
            // On that row, or the nearest one when the check-in moved it, never back at the page's start.
            QTRY_VERIFY2_WITH_TIMEOUT(focusedName().startsWith(u"opdRow_"_s), qPrintable(focusedName()), 5000);
            QVERIFY2(showsSoon(), qPrintable(problem()));
            QTest::qWait(view_test::scaled(600));
            QVERIFY2(focusedName().startsWith(u"opdRow_"_s), qPrintable(focusedName()));
            QVERIFY2(showsSoon(), qPrintable(problem()));
            BannerService::instance().reset();
        }
        // The search is emptied for the cases after this one.
        QVERIFY(backtabWalk(u"searchTab1"_s, 80));
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        press(Qt::Key_Backspace);
    }

    // "Add New" is the first stop after the list's tabs; End on the register reaches its real last row, loading
    // the pages after the first, Home the first; Page Down and Page Up move a screenful of rows, to rows shown
    // whole; Tab and Shift+Tab go between neighbouring rows.
    void addNewNextToTheTabsAndEndHomeAndPageKeysOnTheRows()
    {
        openRegister(0);
        if (QTest::currentTestFailed())
            return;
        auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QVERIFY2(register_.tab(0)->moreData(), "the register shows all its patients on one page");
        QVERIFY(tabWalk(u"tabButton1"_s, 60));
        QVERIFY(tabWalk(u"addNewButton"_s, 4));
        QVERIFY(tabWalk(u"patientRow_"_s, 8, true));
        press(Qt::Key_End);
        QTRY_VERIFY2_WITH_TIMEOUT(!register_.tab(0)->moreData() && !register_.isLoadingTab1(),
            qPrintable(u"%1 rows, focus on %2"_s.arg(register_.tab1Data()->count()).arg(focusedName())), 60000);
        QQuickItem* list = visible(u"rowsTab1"_s);
        QTRY_COMPARE_WITH_TIMEOUT(rowIndexOf(list), list->property("count").toInt() - 1, 5000);
        QCOMPARE(list->property("count").toInt(), register_.tab1Data()->count());
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_PageUp);
        QTRY_VERIFY(rowIndexOf(list) < list->property("count").toInt() - 1);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        // Shift+Tab goes to the row above and Tab comes back, in whatever order the list made its rows (going
        // up, it makes each row above those it has).
        const int below = rowIndexOf(list);
        const qreal shown = list->property("contentY").toReal();
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(rowIndexOf(list), below - 1);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QVERIFY2(qAbs(list->property("contentY").toReal() - shown) < 200,
            qPrintable(u"the list moved from %1 to %2"_s.arg(shown).arg(list->property("contentY").toReal())));
        press(Qt::Key_Tab);
        QTRY_COMPARE(rowIndexOf(list), below);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_Home);
        QTRY_COMPARE(rowIndexOf(list), 0);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_PageDown);
        QTRY_VERIFY(rowIndexOf(list) > 0);
        const int paged = rowIndexOf(list);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QCOMPARE(rowIndexOf(list), paged);
        press(Qt::Key_PageDown);
        QTRY_VERIFY2(rowIndexOf(list) > paged, qPrintable(focusedName()));
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_PageUp);
        press(Qt::Key_PageUp);
        QTRY_COMPARE(rowIndexOf(list), 0);
        QVERIFY2(showsSoon(), qPrintable(problem()));
    }

    // Tab into a list that the wheel has scrolled reaches the first row it shows, and the list stays where it is.
    void tabIntoAScrolledListReachesARowInView()
    {
        openRegister(10);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(tabWalk(u"patientRow_"_s, 80, true));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QQuickItem* list = visible(u"rowsTab1"_s);
        QTRY_COMPARE(rowIndexOf(list), -1);
        const QString before = focusedName();
        const qreal scrolled = list->property("originY").toReal() + list->height();
        list->setProperty("contentY", scrolled);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QTest::qWait(50);
        int first = -1;
        QMetaObject::invokeMethod(
            list, "indexAt", Q_RETURN_ARG(int, first), Q_ARG(qreal, 10), Q_ARG(qreal, scrolled + 1));
        QVERIFY(first > 0);
        press(Qt::Key_Tab);
        QTRY_VERIFY2(rowIndexOf(list) >= 0, qPrintable(before + u" -> "_s + focusedName()));
        QVERIFY2(rowIndexOf(list) == first || rowIndexOf(list) == first + 1,
            qPrintable(u"row %1, the first shown %2"_s.arg(rowIndexOf(list)).arg(first)));
        QVERIFY2(showsSoon(), qPrintable(problem()));
        const qreal now = list->property("contentY").toReal();
        QVERIFY2(qAbs(now - scrolled) < 120, qPrintable(u"the list moved from %1 to %2"_s.arg(scrolled).arg(now)));
    }

    // Shift+Tab retraces Tab stop by stop through rows that are stops of their own and hold controls: from a
    // row's first control back to the row itself, with its ring, then to the row above's last control; every stop
    // shows and the list moves no more than a row at a step.
    void shiftTabRetracesTabThroughTheRows_data() { rowsWithControls(); }
    void shiftTabRetracesTabThroughTheRows()
    {
        QFETCH(QString, row);
        QQuickItem* list = nullptr;
        toTheFirstRow(list);
        if (QTest::currentTestFailed())
            return;
        const auto here = [this, list] { return u"%1@%2"_s.arg(focusedName()).arg(rowIndexOf(list)); };
        // Tab from the row reached to the row itself three rows on.
        const int first = rowIndexOf(list);
        QStringList trail{here()};
        while (!(rowIndexOf(list) == first + 3 && focusedName().startsWith(row)) && trail.size() < 30) {
            press(Qt::Key_Tab);
            QVERIFY2(showsSoon(), qPrintable(problem()));
            trail << here();
        }
        QVERIFY2(trail.size() < 30, qPrintable(trail.join(u" > "_s)));
        for (qsizetype at = trail.size() - 2; at >= 0; --at) {
            const qreal before = list->property("contentY").toReal();
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY2(showsSoon(), qPrintable(problem()));
            QTRY_COMPARE(here(), trail.at(at));
            QVERIFY2(showsSoon(), qPrintable(problem()));
            const qreal moved = qAbs(list->property("contentY").toReal() - before);
            QVERIFY2(moved < 200, qPrintable(u"the list moved %1 at %2"_s.arg(moved).arg(trail.at(at))));
        }
    }

    // Home, End, Page Up and Page Down give the focus to the row they reach itself, with its ring, also a row whose
    // controls the keyboard was in before (a register row is a Pane, which hands the focus on to the control inside
    // it that had it last).
    void rowKeysFocusTheRowItself_data() { rowsWithControls(); }
    void rowKeysFocusTheRowItself()
    {
        QQuickItem* list = nullptr;
        toTheFirstRow(list);
        if (QTest::currentTestFailed())
            return;
        // "row 3" on the row itself, "<name> in row 3" on a control inside it.
        const auto here = [this, list]() -> QString {
            QQuickItem* item = window_->activeFocusItem();
            const bool itself = item && item->parentItem() == list->property("contentItem").value<QQuickItem*>();
            return (itself ? QString() : focusedName() + u" in "_s) + u"row %1"_s.arg(rowIndexOf(list));
        };
        const auto rowItself = [](int index) -> QString { return u"row %1"_s.arg(index); };
        // Where the focus is once it shows after the key.
        const auto key = [&](int pressed) -> QString {
            press(pressed);
            return showsSoon() ? here() : problem();
        };
        // Tab from a row itself reaches a control inside it.
        const auto intoRow = [&]() -> QString {
            const QString from = here();
            const QString control = key(Qt::Key_Tab);
            return control.endsWith(u" in "_s + from) ? QString() : from + u" > "_s + control;
        };

        // Home after Tab through the first row's controls on to the next row.
        QCOMPARE(key(Qt::Key_Home), rowItself(0));
        QStringList trail{here()};
        while (trail.last() != rowItself(1) && trail.size() < 12)
            trail << key(Qt::Key_Tab);
        QVERIFY2(trail.size() > 2 && trail.size() < 12, qPrintable(trail.join(u" > "_s)));
        QCOMPARE(key(Qt::Key_Home), rowItself(0));

        // End, which loads the pages after those shown. Then End and Page Up between the last row and the one a
        // screenful above it, each row left from a control inside it.
        press(Qt::Key_End);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !visible(u"loaderRowTab1"_s) && here() == rowItself(list->property("count").toInt() - 1),
            qPrintable(here()), 60000);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        const QString end = here();
        QCOMPARE(intoRow(), QString());
        const QString up = key(Qt::Key_PageUp);
        QVERIFY2(up.startsWith(u"row "_s) && up != end, qPrintable(up));
        QCOMPARE(intoRow(), QString());
        QCOMPARE(key(Qt::Key_End), end);
        QCOMPARE(key(Qt::Key_PageUp), up);

        // Home and Page Down the same way.
        QCOMPARE(key(Qt::Key_Home), rowItself(0));
        QCOMPARE(intoRow(), QString());
        const QString down = key(Qt::Key_PageDown);
        QVERIFY2(down.startsWith(u"row "_s) && down != rowItself(0), qPrintable(down));
        QCOMPARE(intoRow(), QString());
        QCOMPARE(key(Qt::Key_Home), rowItself(0));
        QCOMPARE(key(Qt::Key_PageDown), down);
    }

    // A register row's menu opened by keys starts on its first entry, highlighted; Down moves on; Escape gives the
    // keyboard back to the button.
    void rowMenuStartsOnItsFirstEntry()
    {
        chooseScreen(u"/register-enquiry"_s, u"registerEnquiryPage"_s);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"patientOptions"_s), 10000);
        QVERIFY(tabWalk(u"patientOptions"_s, 40));
        press(Qt::Key_Space);
        QTRY_VERIFY(visible(u"patientAction_Profile"_s));
        QVERIFY(settleOpenPopup());
        QTRY_COMPARE(focusedName(), u"patientAction_Profile"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_Down);
        QTRY_VERIFY(focusedName() != u"patientAction_Profile"_s);
        QVERIFY2(focusedName().startsWith(u"patientAction_"_s), qPrintable(focusedName()));
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_Escape);
        QVERIFY(settlePopups());
        QTRY_COMPARE(focusedName(), u"patientOptions"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
    }

private:
    // The lists whose rows are Tab stops that hold controls: the route, the page and how a row's name starts.
    static void rowsWithControls()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("row");
        QTest::newRow("register") << u"/register-enquiry"_s << u"registerEnquiryPage"_s << u"patientRow_"_s;
        QTest::newRow("print & share") << u"/clinic-print"_s << u"clinicPrintPage"_s << u"printRow_"_s;
        QTest::newRow("enquiries") << u"/patient-enquiry"_s << u"patientEnquiryPage"_s << u"enquiryRow_"_s;
    }

    // The screen of the data row opened, its list (into `list`) showing more than three rows, and Tab on to the
    // first row.
    void toTheFirstRow(QQuickItem*& list)
    {
        QFETCH(QString, route);
        QFETCH(QString, page);
        QFETCH(QString, row);
        chooseScreen(route, page);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT((list = visible(u"rowsTab1"_s)) && list->property("count").toInt() > 3, 10000);
        QVERIFY(tabWalk(row, 80, true));
    }

    // The register opened, with more than `rows` rows of its first page loaded.
    void openRegister(int rows)
    {
        chooseScreen(u"/register-enquiry"_s, u"registerEnquiryPage"_s);
        if (QTest::currentTestFailed())
            return;
        auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QTRY_VERIFY_WITH_TIMEOUT(register_.tab1Data()->count() > rows && !register_.isLoadingTab1(), 10000);
    }
};

MIVORA_VIEW_TEST_MAIN(ListKeysViewTest)

#include "list_keys_view_test.moc"
