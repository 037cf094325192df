// "Login Controls" from the real entry offscreen, signed in to the stand-in clinic server: the screen with its
// two tabs and filter drawer, the staff form, the level rows' menus and the three level forms.

#include "server_harness.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "login_controls_controller.h"
#include "variant_list_model.h"
#include "view_fixture.h"

#include <mivora/engine.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {
using view_test::home;

using view_test::findItem;
using view_test::findVisible;
using view_test::findVisibleIn;

} // namespace

class LoginControlsViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        std::string cabin;
        const auto levels = api("common/getAll", {{"useModel", "AccessLevel"}});
        for (const Json& level : levels.data()["docs"]) {
            if (level["status"] == 3)
                cabin = level["_id"].get<std::string>();
        }
        QVERIFY(!cabin.empty());
        const std::string reception = added("AccessLevel", {{"accessName", "Reception"}});
        QVERIFY(!reception.empty());
        for (const auto& [name, contact, level] :
            {std::tuple{"Asha Verma", "9000000071", cabin}, std::tuple{"Ravi Kumar", "9000000072", reception}}) {
            const auto reply = api("common/insertOne",
                {{"useModel", "AdminStaff"},
                    {"useData",
                        {{"staffName", name}, {"staffContact", contact}, {"staffPassword", "member@77"},
                            {"accessLevel", level}}}});
            QCOMPARE(reply.status, 200);
        }
        // This version's release note already acknowledged: no dialog comes over the screen 6 s after start.
        const QString error = launch(u"Login Controls"_s, {1280, 720});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Each case starts on the screen, with no form page over it.
    void init()
    {
        view_test::quietNotices();
        while (Navigator::instance().depth() > 1)
            Navigator::instance().back();
        if (ControllerRegistry::instance().isLive(u"LoginControlsController"_s)) {
            QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s) && visible(u"loginControlsPage"_s), 5000);
            QVERIFY(settlePages());
        }
    }

    // The screen from the side menu: both tabs, the staff rows, the filter drawer and its level filter.
    void screenShowsTheStaffTabsAndFilter()
    {
        QVERIFY(openScreen(u"sideRow_Login Controls"_s, u"loginControlsPage"_s, u"staffRow_Ravi Kumar"_s));
        QVERIFY(visible(u"staffRow_Asha Verma"_s));
        QTRY_COMPARE(text(u"tabButton1"_s), u"Staff Info @ All"_s);
        QCOMPARE(text(u"tabButton2"_s), u"Access Levels"_s);
        QVERIFY(visible(u"searchTab1"_s));
        QVERIFY(visible(u"addNewButton"_s));
        // A staff row: initials (no photo), name, level and the contact on the call button.
        QCOMPARE(textIn(u"staffRow_Ravi Kumar"_s, u"staffLevel"_s), u"Reception"_s);
        QVERIFY(findVisibleIn(root(), u"staffRow_Ravi Kumar"_s, u"staffAvatar"_s));
        QVERIFY(findVisibleIn(root(), u"staffRow_Ravi Kumar"_s, u"listTrailingIcon"_s));

        click(visible(u"filterTab1"_s));
        QTRY_VERIFY(visible(u"filtersHeading"_s));
        QQuickItem* filter = visible(u"filter1AccessLevel"_s);
        QVERIFY(filter);
        QCOMPARE(filter->property("count").toInt(), 4); // All, Administrator, Cabin, Reception
        QCOMPARE(filter->property("displayText").toString(), u"All"_s);
        // Choosing a level in the drawer filters the list and names it in the tab.
        click(filter);
        QTRY_VERIFY(visibleButton(u"Cabin"_s));
        click(visibleButton(u"Cabin"_s));
        QTRY_COMPARE(text(u"tabButton1"_s), u"Staff Info @ Cabin"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"staffRow_Asha Verma"_s) && !visible(u"staffRow_Ravi Kumar"_s), 10000);
        QTRY_COMPARE(filter->property("displayText").toString(), u"Cabin"_s);
        // A press beside the drawer closes it.
        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(window_->width() - 40, window_->height() / 2));
        QTRY_VERIFY(!visible(u"filtersHeading"_s));
        controller().filterHelper(QString());
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"staffRow_Ravi Kumar"_s), 10000);
    }

    // The staff form for a new account, and for an existing one with its password switch.
    void staffForm()
    {
        click(visible(u"addNewButton"_s));
        QVERIFY(openedForm(u"New Staff Info"_s));
        for (const char* field : {"formCell_accessLevel", "formCell_staffName", "formCell_staffContact",
                 "formCell_staffPassword", "uploadImageArea"})
            QVERIFY2(visible(QString::fromLatin1(field)), field);
        QVERIFY(!visible(u"formCell_enablePassword"_s));
        QVERIFY(!visible(u"formCell_removeLogin"_s));
        QVERIFY(!visible(u"commonAreaDelete"_s));
        QVERIFY(back());

        click(findVisibleIn(root(), u"staffRow_Ravi Kumar"_s, u"listTrailingIcon"_s));
        QVERIFY(openedForm(u"Edit Staff Info"_s));
        QCOMPARE(visible(u"field_staffName"_s)->property("text").toString(), u"Ravi Kumar"_s);
        QVERIFY(visible(u"formCell_removeLogin"_s));
        QVERIFY(visible(u"commonAreaDelete"_s));
        QVERIFY(!visible(u"formCell_staffPassword"_s));
        click(visible(u"field_enablePassword"_s));
        QTRY_VERIFY(visible(u"formCell_staffPassword"_s));
        click(visible(u"field_enablePassword"_s));
        QTRY_VERIFY(!visible(u"formCell_staffPassword"_s));
        QVERIFY(back());
    }

    // Level rows: the administrator has no menu, the cabin level no "Edit", a custom level all three.
    void levelRowMenus()
    {
        QVERIFY(openLevels());
        QVERIFY(visible(u"levelRow_Administrator"_s));
        QVERIFY(!findVisibleIn(root(), u"levelRow_Administrator"_s, u"levelMenu"_s));
        QCOMPARE(textIn(u"levelRow_Administrator"_s, u"levelKind"_s), u"Administrator"_s);
        QCOMPARE(textIn(u"levelRow_Cabin"_s, u"levelKind"_s), u"Cabin"_s);
        QCOMPARE(textIn(u"levelRow_Reception"_s, u"levelKind"_s), u"Custom"_s);

        QVERIFY(openMenu(u"Cabin"_s));
        QVERIFY(!visible(u"levelMenuItem_Edit"_s));
        QVERIFY(visible(u"levelMenuItem_PAGE_EDIT_CONTROLS"_s));
        QVERIFY(visible(u"levelMenuItem_EDIT_CONTROLS"_s));
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(u"levelMenuItem_EDIT_CONTROLS"_s));

        QVERIFY(openMenu(u"Reception"_s));
        QVERIFY(visible(u"levelMenuItem_Edit"_s));
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(u"levelMenuItem_Edit"_s));
    }

    // "Edit" of a custom level: its name, and Delete in the bar.
    void levelNameForm()
    {
        QVERIFY(openLevels());
        QVERIFY(openMenu(u"Reception"_s));
        click(visible(u"levelMenuItem_Edit"_s));
        QVERIFY(openedForm(u"Edit Access Level"_s));
        QCOMPARE(visible(u"field_accessName"_s)->property("text").toString(), u"Reception"_s);
        QVERIFY(visible(u"commonAreaDelete"_s));
        QVERIFY(back());

        click(visible(u"addNewButton"_s));
        QVERIFY(openedForm(u"New Access Level"_s));
        QVERIFY(!visible(u"commonAreaDelete"_s));
        QVERIFY(back());
    }

    // "Page Access": one row per screen, ticked where the level does not refuse it.
    void pageAccessForm()
    {
        QVERIFY(openLevels());
        QVERIFY(openMenu(u"Cabin"_s));
        click(visible(u"levelMenuItem_PAGE_EDIT_CONTROLS"_s));
        QVERIFY(openedForm(u"Edit Page Access Controls"_s));
        QVERIFY(!visible(u"commonAreaDelete"_s));
        QVERIFY(visible(u"formCell_home"_s));
        QVERIFY(ticked(u"field_cabin"_s));
        QVERIFY(!ticked(u"field_clinicPayment"_s));
        QVERIFY(findItem(root(), u"formCell_loginControls"_s));
        QVERIFY(back());
    }

    // "Activity Access": four rights; saving shows the server's message and returns to the list.
    void activityAccessForm()
    {
        QVERIFY(openLevels());
        QVERIFY(openMenu(u"Cabin"_s));
        click(visible(u"levelMenuItem_EDIT_CONTROLS"_s));
        QVERIFY(openedForm(u"Edit Activity Access Controls"_s));
        QVERIFY(ticked(u"field_add_data"_s));
        QVERIFY(!ticked(u"field_delete_data"_s));
        QVERIFY(!ticked(u"field_edit_file_number"_s));
        click(visible(u"field_delete_data"_s));
        QTRY_VERIFY(ticked(u"field_delete_data"_s));
        QTRY_VERIFY(visible(u"commonAreaSave"_s) && visible(u"commonAreaSave"_s)->isEnabled());
        click(visible(u"commonAreaSave"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(!visible(u"commonAreaPage"_s),
            qPrintable(Navigator::instance().routes().join(u' ') + u" saving "_s
                + QString::number(ControllerRegistry::instance().find<GlobalController>().isSaving()) + u" banner "_s
                + BannerService::instance().message()),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(BannerService::instance().visible()
                && BannerService::instance().message() == u"Access Level Updated Successfully"_s,
            5000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"levelRow_Cabin"_s), 10000);
        BannerService::instance().reset();
    }

    void cleanupTestCase() { stopApp(); }

private:
    static LoginControlsController& controller()
    {
        return ControllerRegistry::instance().find<LoginControlsController>();
    }

    [[nodiscard]] bool back()
    {
        QQuickItem* button = visible(u"commonAreaBack"_s);
        if (!button || !settlePages())
            return false;
        click(button);
        return QTest::qWaitFor(
            [this] { return !visible(u"commonAreaPage"_s) && visible(u"loginControlsPage"_s); }, 5000);
    }

    [[nodiscard]] bool openLevels()
    {
        if (controller().selectedTab() != 1)
            click(visible(u"tabButton2"_s));
        return QTest::qWaitFor([this] { return visible(u"levelRow_Reception"_s) != nullptr; }, 10000);
    }

    // Opens a level's row menu and waits for its enter transition.
    [[nodiscard]] bool openMenu(const QString& level)
    {
        QQuickItem* button = findVisibleIn(root(), u"levelRow_"_s + level, u"levelMenu"_s);
        if (!button)
            return false;
        click(button);
        return QTest::qWaitFor([this] { return visible(u"levelMenuItem_EDIT_CONTROLS"_s) != nullptr; }, 3000)
            && settleOpenPopup();
    }

    // Whether the visible check box of that name is ticked.
    bool ticked(const QString& name) const
    {
        QQuickItem* box = visible(name);
        return box && box->property("checked").toBool();
    }
};

MIVORA_VIEW_TEST_MAIN(LoginControlsViewTest)

#include "login_controls_view_test.moc"
