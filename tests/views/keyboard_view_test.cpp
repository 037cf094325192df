// The front desk without a mouse: from the sign-in page to a saved staff form and back with keys alone, on the
// real entry offscreen against the stand-in clinic server.

#include "server_harness.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "login_controls_controller.h"
#include "view_fixture.h"

#include <mivora/engine.h>

#include <QCoro/QCoroTask>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using view_test::findItem;
using view_test::findVisible;

class KeyboardViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        client_->acknowledgeVersion(token_);
        pointAtServer();

        window_ = std::make_unique<QQuickWindow>();
        QString error;
        engine_ = view_test::startApp(*window_, error);
        QVERIFY2(engine_, qPrintable(error));
        window_->requestActivate();
        Navigator::instance().replaceAll(u"/login"_s);
        QTRY_VERIFY(visible(u"loginPage"_s));
        QVERIFY(settlePages());
    }

    void cleanupTestCase() { stopApp(); }

    // The country picker from the keyboard, as the shared drop-down: Space opens it with an empty search on the
    // chosen country, typing filters, Up/Down move, Enter picks and gives the keyboard back to the button.
    void countryPickerWorksFromTheKeyboard()
    {
        QTRY_COMPARE(focusedName(), u"masterContactInput"_s);
        QTest::keyClick(window_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedName(), u"masterContactCountry"_s);
        QVERIFY(countryText().endsWith(u"+91"_s));

        QTest::keyClick(window_.get(), Qt::Key_Space);
        QTRY_COMPARE(focusedName(), u"countrySearch"_s);
        typeText(u"united kingdom"_s);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY(!visible(u"countryPopup"_s) || !visible(u"countrySearch"_s));
        QTRY_VERIFY(countryText().endsWith(u"+44"_s));
        QCOMPARE(focusedName(), u"masterContactCountry"_s);

        // Open again: the search is empty and the list stands on the chosen country; Down moves off it.
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_COMPARE(focusedName(), u"countrySearch"_s);
        QCOMPARE(visible(u"countrySearch"_s)->property("text").toString(), QString());
        QQuickItem* list = visible(u"countryList"_s);
        QVERIFY(list);
        const int chosen = list->property("currentIndex").toInt();
        QTest::keyClick(window_.get(), Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), chosen + 1);
        QTest::keyClick(window_.get(), Qt::Key_Up);
        QTest::keyClick(window_.get(), Qt::Key_Up);
        QCOMPARE(list->property("currentIndex").toInt(), chosen - 1);
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(u"countrySearch"_s));
        QVERIFY(countryText().endsWith(u"+44"_s)); // Escape picks nothing
        QTRY_COMPARE(focusedName(), u"masterContactCountry"_s);

        QTest::keyClick(window_.get(), Qt::Key_Space);
        QTRY_COMPARE(focusedName(), u"countrySearch"_s);
        typeText(u"india in"_s);
        QTest::keyClick(window_.get(), Qt::Key_Enter);
        QTRY_VERIFY(countryText().endsWith(u"+91"_s));
        // The picker has gone (its closing takes the keyboard back to the country button) before Tab leaves it.
        QVERIFY(settlePopups());
        QTRY_COMPARE(focusedName(), u"masterContactCountry"_s);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
    }

    // The sign-in page: the keyboard starts in the first empty field, Tab goes down the page (the eye after the
    // password, the footer last), and each filled field keeps its label above it.
    void signInPageTakesTheKeyboardTopToBottom()
    {
        QTRY_COMPARE(focusedName(), u"masterContactInput"_s);
        QCOMPARE(visible(u"masterContactInput"_s)->property("text").toString(), QString());
        QCOMPARE(focusChainFrom(u"masterContactInput"_s, 6),
            (QStringList{u"input_loginUserName"_s, u"input_loginPassword"_s, u"eye_loginPassword"_s,
                u"forgotPassword"_s, u"rmButtonControl"_s, u"footerLeft"_s}));

        QVERIFY(focusedName() == u"masterContactInput"_s);
        QCOMPARE(visible(u"masterContactLabel"_s)->opacity(), 0.0); // the placeholder names the empty field
        typeText(QString::fromLatin1(server_test::kMasterContact));
        QCOMPARE(visible(u"masterContactLabel"_s)->opacity(), 1.0);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QCOMPARE(focusedName(), u"input_loginUserName"_s);
        typeText(QString::fromLatin1(server_test::kOwnerContact));
        QCOMPARE(visible(u"label_loginUserName"_s)->opacity(), 1.0);
        QCOMPARE(visible(u"label_loginUserName"_s)->property("text").toString(), u"User Contact"_s);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QCOMPARE(focusedName(), u"input_loginPassword"_s);
        typeText(QString::fromLatin1(server_test::kOwnerPassword));

        // The eye: Tab reaches it and Space shows the password.
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QCOMPARE(focusedName(), u"eye_loginPassword"_s);
        QCOMPARE(visible(u"input_loginPassword"_s)->property("echoMode").toInt(), 2); // TextInput.Password
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QTRY_COMPARE(visible(u"input_loginPassword"_s)->property("echoMode").toInt(), 0); // TextInput.Normal
    }

    // Enter on the focused Sign In button signs in and reaches the dashboard.
    void enterOnSignInSignsIn()
    {
        QTest::keyClick(window_.get(), Qt::Key_Tab); // Forgot Password?
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QCOMPARE(focusedName(), u"rmButtonControl"_s);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().currentRoute() == u"/dashboard"_s, 10000);
        QVERIFY(view_test::dashboardLoaded(window_.get()));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"sideRow_Login Controls"_s), 5000);
        QVERIFY(settlePages());
        view_test::quietNotices();
        BannerService::instance().reset();
    }

    // Tab to the side menu's "Login Controls", Enter, Tab to "+", Space: the staff form with the keyboard in it;
    // the fields filled with keys and Ctrl+S save it, and the keyboard is back on "+".
    void staffFormOpensFillsAndSavesByKeys()
    {
        QVERIFY(tabUntil(u"sideRow_Login Controls"_s, 80));
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"loginControlsPage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1() && !controller().isLoadingTab2(), 10000);

        QVERIFY(tabUntil(u"addNewButton"_s, 40));
        QVERIFY(findVisible(visible(u"addNewButton"_s), u"focusRing"_s)); // the focus shows
        QTest::keyClick(window_.get(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(!findVisible(visible(u"addNewButton"_s), u"focusRing"_s));
        QVERIFY(tabUntil(u"addNewButton"_s, 2));
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
        QVERIFY2(focusedWithin(u"commonAreaPage"_s), qPrintable(focusedName()));

        QVERIFY(tabUntil(u"field_accessLevel"_s, 10));
        QTest::keyClick(window_.get(), Qt::Key_Down); // the first level
        QVERIFY(findVisible(root(), u"field_accessLevel"_s)->property("currentIndex").toInt() >= 0);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QCOMPARE(focusedName(), u"field_staffName"_s);
        typeText(u"Meena Rao"_s);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QCOMPARE(focusedName(), u"field_staffContact"_s);
        typeText(u"9000000081"_s);
        QVERIFY(tabUntil(u"field_staffPassword"_s, 4));
        typeText(u"front@desk1"_s);
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);

        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 10000);
        QVERIFY(settlePages());
        QTRY_COMPARE(focusedName(), u"addNewButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"staffRow_Meena Rao"_s), 10000);
    }

    // Escape does what the back arrow does, and the keyboard is back where it was.
    void escapeLeavesTheFormAndFocusReturns()
    {
        QCOMPARE(focusedName(), u"addNewButton"_s);
        QTest::keyClick(window_.get(), Qt::Key_Return); // Enter presses the focused button too
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
        // Saving the empty form: each field carries its message for a screen reader, not only a label below.
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(visible(u"fieldError_staffName"_s));
        QQuickItem* name = visible(u"field_staffName"_s);
        QVERIFY(name);
        const QString message = visible(u"fieldError_staffName"_s)->property("text").toString();
        QVERIFY(!message.isEmpty());
        QCOMPARE(QQmlProperty::read(name, u"Accessible.description"_s, qmlContext(name)).toString(), message);

        QVERIFY(tabUntil(u"field_staffName"_s, 10));
        typeText(u"Not saved"_s);
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
        QTRY_COMPARE(focusedName(), u"addNewButton"_s);
        QVERIFY(!visible(u"staffRow_Not saved"_s));
    }

    // Ctrl+Tab and Ctrl+PageDown go to the next list tab, Ctrl+Shift+Tab and Ctrl+PageUp back (wrapping).
    void controlTabSwitchesListTabs()
    {
        struct Step {
            int key;
            Qt::KeyboardModifiers modifiers;
            int selected;
        };
        const Step steps[] = {
            {Qt::Key_Tab, Qt::ControlModifier, 1},
            {Qt::Key_Tab, Qt::ControlModifier, 0},
            {Qt::Key_PageDown, Qt::ControlModifier, 1},
            {Qt::Key_PageUp, Qt::ControlModifier, 0},
            {Qt::Key_PageUp, Qt::ControlModifier, 1},
            {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        };
        QCOMPARE(controller().selectedTab(), 0);
        for (const Step& step : steps) {
            QTest::keyClick(window_.get(), Qt::Key(step.key), step.modifiers);
            QTRY_COMPARE(controller().selectedTab(), step.selected);
        }
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"staffRow_Meena Rao"_s), 10000);
    }

    // The confirmation dialog opens on its action: Enter confirms, Escape cancels.
    void confirmationDialogHasADefaultButton()
    {
        struct Case {
            int key;
            bool accepted;
        };
        for (const Case c : {Case{Qt::Key_Return, true}, Case{Qt::Key_Escape, false}}) {
            auto answer = std::make_shared<std::optional<bool>>();
            [](std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
                *out = co_await DialogService::instance().confirm(u"Are you sure?"_s, QString(), u"Logout"_s, true);
            }(answer);
            QTRY_VERIFY(visible(u"confirmAction"_s));
            QTRY_COMPARE(focusedName(), u"confirmAction"_s);
            QTest::keyClick(window_.get(), Qt::Key(c.key));
            QTRY_VERIFY(answer->has_value());
            QCOMPARE(**answer, c.accepted);
            QTRY_VERIFY(!visible(u"confirmAction"_s));
        }
    }

private:
    QString countryText() const { return visible(u"masterContactCountry"_s)->property("text").toString(); }
    static LoginControlsController& controller()
    {
        return ControllerRegistry::instance().find<LoginControlsController>();
    }

    // The focus is on or in the visible item of that name.
    bool focusedWithin(const QString& name) const
    {
        QQuickItem* area = visible(name);
        for (QQuickItem* item = window_->activeFocusItem(); item; item = item->parentItem()) {
            if (item == area)
                return true;
        }
        return false;
    }
    // The next `count` focus stops after the item of that name, as Tab would visit them.
    QStringList focusChainFrom(const QString& name, int count) const
    {
        QStringList out;
        QQuickItem* item = visible(name);
        for (int i = 0; item && i < count; ++i) {
            item = item->nextItemInFocusChain(true);
            QString named;
            for (QQuickItem* up = item; up && named.isEmpty(); up = up->parentItem())
                named = up->objectName();
            out << named;
        }
        return out;
    }
};

MIVORA_VIEW_TEST_MAIN(KeyboardViewTest)

#include "keyboard_view_test.moc"
