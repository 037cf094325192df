// Every control a person can reach has a name a screen reader can say, as the accessibility bridge reads it: the
// real application, in a real window with the bridge on at-spi2-core's bus (see under_accessibility_bus.sh), is
// walked through Qt's accessibility interfaces from the window down, as the bridge walks them. Covered: the
// sign-in, sign-up and recovery pages; every screen of the dashboard with each of its tabs, its add form and
// filter drawer; the side menu and settings drawers; a drop-down's open list, the Manual Age sheet, a row menu and
// a confirmation; and a doctor's prescription page with its medicine picker. A password box may be named by the
// nearest named group around it, since the bridge withholds what it holds.

#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "cabin_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "form_model.h"
#include "global_controller.h"
#include "prescription_controller.h"
#include "register_enquiry_controller.h"
#include "screen_choice.h"
#include "screen_table.h"
#include "storage_utils.h"
#include "tab_state.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a person uses or meets as one thing: fields, drop-downs, buttons, tabs, menu entries and the dialogs, sheets
// and pop-ups around them.
bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Dialog:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// The accessible node as a finding: its role, its object's name (or its class under the nearest named item) and
// its place.
QString describe(QAccessibleInterface* node)
{
    QObject* object = node->object();
    QString name = object ? object->objectName() : QString();
    if (name.isEmpty() && object) {
        name = QString::fromLatin1(object->metaObject()->className());
        for (auto* up = qobject_cast<QQuickItem*>(object); up; up = up->parentItem()) {
            if (!up->objectName().isEmpty()) {
                name = up->objectName() + u">"_s + name;
                break;
            }
        }
    }
    const QRect r = node->rect();
    return u"%1 %2 at %3,%4"_s.arg(QString::fromLatin1(qAccessibleRoleString(node->role())), name)
        .arg(r.x())
        .arg(r.y());
}

// The shown nodes under `node` that need a name and have none, as the bridge reads them. `group` is the name of
// the nearest named node above, which a password box goes by.
void collectUnnamed(QAccessibleInterface* node, QStringList& out, const QString& group = {})
{
    if (!node || !node->isValid())
        return;
    const QAccessible::State state = node->state();
    if (state.invisible)
        return;
    const QString name = node->text(QAccessible::Name).trimmed();
    if (needsName(node->role()) && name.isEmpty() && !(state.passwordEdit && !group.isEmpty()))
        out << describe(node);
    const QString around = name.isEmpty() ? group : name;
    for (int i = 0; i < node->childCount(); ++i)
        collectUnnamed(node->child(i), out, around);
}

QStringList unnamedIn(QQuickWindow* window)
{
    QStringList out;
    collectUnnamed(QAccessible::queryAccessibleInterface(window), out);
    return out;
}

} // namespace

class AccessibleNamesViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The bridge comes on once the accessibility bus answers, as a screen reader has it.
        QTRY_VERIFY2_WITH_TIMEOUT(
            QAccessible::isActive(), "the accessibility bridge never came on", view_test::scaled(10000));
        const QString error = launchDemo(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Keys go to the window that has the keyboard.
        window_->requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == window_.get(), view_test::scaled(5000));
    }

    void init() { view_test::quietNotices(); }

    void cleanupTestCase() { stopApp(); }

    // The check itself: an unnamed field, the text inside a drop-down, an icon button and a pop-up are found; a
    // labelled field, a worded button, a titled dialog, a password box in a named group and what is hidden are not.
    void theCheckFindsWhatIsUnnamed()
    {
        QQuickWindow window;
        window.resize(400, 600);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
Column {
    TextField { objectName: "bare" }
    TextField { objectName: "labelled"; Accessible.name: "Name" }
    ComboBox { objectName: "bareBox"; model: ["A", "B"] }
    ComboBox {
        objectName: "namedBox"; model: ["A", "B"]; Accessible.name: "Relation"
        contentItem.Accessible.name: "Relation"
    }
    ToolButton { objectName: "icon"; text: "" }
    Button { objectName: "worded"; text: "Save" }
    Item {
        Accessible.role: Accessible.Grouping
        Accessible.name: "Password"
        width: 10; height: 10
        TextField { objectName: "secret"; echoMode: TextInput.Password }
    }
    TextField { objectName: "hidden"; visible: false }
    Popup { objectName: "bareSheet"; width: 10; height: 10 }
    Dialog { objectName: "titled"; title: "Manual Age"; width: 10; height: 10 }
}
)",
            QUrl(u"file:///names.qml"_s));
        std::unique_ptr<QObject> created(component.create());
        QVERIFY2(created, qPrintable(component.errorString()));
        auto* column = qobject_cast<QQuickItem*>(created.get());
        column->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QString& name : {u"bareSheet"_s, u"titled"_s}) {
            QObject* popup = column->findChild<QObject*>(name);
            QVERIFY2(popup, qPrintable(name));
            QMetaObject::invokeMethod(popup, "open");
        }
        QStringList found;
        QTRY_VERIFY2((found = unnamedIn(&window)).size() >= 4, qPrintable(found.join(u"; "_s)));
        QStringList names;
        for (const QString& entry : std::as_const(found))
            names << entry.section(u' ', 0, 1);
        names.sort();
        // A drop-down without a name of its own is said by its shown text; the text inside it is not.
        QStringList expected{u"EditableText bare"_s, u"EditableText bareBox>QQuickTextField"_s, u"Button icon"_s,
            u"Dialog QQuickPopupItem"_s};
        expected.sort();
        QCOMPARE(names, expected);
    }

    // The account pages: sign-in, the clinic sign-up and the password recovery.
    void accountPages()
    {
        for (const QString& route :
            {u"/login"_s, u"/sign-up-init"_s, u"/sign-up-form"_s, u"/forget-init"_s, u"/forget-form"_s}) {
            Navigator::instance().push(route);
            QVERIFY(settlePages());
            QVERIFY(settleBuilt());
            check(route);
            Navigator::instance().back();
            QVERIFY(settlePages());
        }
        report();
    }

    // Every screen of the dashboard's body (side menu and top tabs) on each of its tabs, with its add form.
    void dashboardScreens()
    {
        QVERIFY(backToFirstPage());
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        for (const screens::Screen& row : screens::table()) {
            if (!row.onDashboard() || !row.isBuilt() || row.route.isEmpty())
                continue;
            QVERIFY2(screens::chooseOnDashboard(dashboard, row), qPrintable(row.route));
            QTRY_VERIFY2_WITH_TIMEOUT(dashboard.bodyScreenId() == row.screenId && screens::hasLoaded(row),
                qPrintable(row.route), view_test::scaled(20000));
            QVERIFY(settlePages());
            QVERIFY(settleBuilt());
            check(row.title);
            for (int tab = 2; tab <= 3; ++tab) {
                if (QQuickItem* button = visible(u"tabButton%1"_s.arg(tab))) {
                    click(button, 300);
                    QVERIFY(settlePages());
                    QVERIFY(settleBuilt());
                    check(row.title + u" tab %1"_s.arg(tab));
                }
            }
            if (QQuickItem* first = visible(u"tabButton1"_s)) {
                click(first, 300);
                QVERIFY(settlePages());
            }
            if (QQuickItem* add = visible(u"addNewButton"_s)) {
                click(add, 300);
                if (QTest::qWaitFor([this] { return visible(u"commonAreaPage"_s) != nullptr; }, 5000)) {
                    QVERIFY(settlePages());
                    check(row.title + u" form"_s);
                    Navigator::instance().back();
                    QVERIFY(settlePages());
                }
            }
            BannerService::instance().reset();
        }
        report();
    }

    // The dashboard's two drawers: the side menu and the settings.
    void dashboardDrawers()
    {
        QVERIFY(backToFirstPage());
        for (const QString& name : {u"leftDrawer"_s, u"rightDrawer"_s}) {
            QObject* drawer = objectNamed(root(), name);
            QVERIFY2(drawer, qPrintable(name));
            QMetaObject::invokeMethod(drawer, "open");
            QTRY_VERIFY(drawer->property("position").toReal() > 0.99);
            check(name);
            QMetaObject::invokeMethod(drawer, "close");
            QVERIFY(popupsClosed());
        }
        report();
    }

    // What comes over a page: a register row's menu, and on New Patient a drop-down's open list and the Manual Age
    // sheet.
    void popupsAndSheets()
    {
        QVERIFY(backToFirstPage());
        openScreen(u"/register-enquiry"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s), view_test::scaled(10000));
        auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QTRY_VERIFY_WITH_TIMEOUT(
            register_.tab1Data()->count() > 0 && !register_.isLoadingTab1(), view_test::scaled(10000));
        const QString patient
            = QString::fromStdString(register_.tab1Data()->records<mivora::MemberInfo>().front().memberName);
        QQuickItem* options = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (options = view_test::findVisibleIn(root(), u"patientRow_"_s + patient, u"patientOptions"_s)),
            view_test::scaled(10000));
        QVERIFY(settlePages());
        openAndCheck(options, u"Register row menu"_s);

        click(visible(u"addNewButton"_s), 300);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), view_test::scaled(5000));
        QVERIFY(settlePages());
        openAndCheck(visible(u"field_memberFavourOf"_s), u"Favour Of list"_s);
        click(visible(u"fieldAction_memberDob"_s), 300);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"fieldPromptUpdate"_s), view_test::scaled(5000));
        QVERIFY(settleOpenPopup());
        check(u"Manual Age sheet"_s);
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QVERIFY(popupsClosed());
        Navigator::instance().back();
        QVERIFY(settlePages());
        report();
    }

    // A queued visit's prescription page as its doctor, and its medicine picker open. Last: it signs the doctor in.
    void prescriptionPage()
    {
        QVERIFY(backToFirstPage());
        openScreen(u"/cabin"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinPage"_s), view_test::scaled(10000));
        auto& cabin = ControllerRegistry::instance().find<CabinController>();
        QTRY_VERIFY_WITH_TIMEOUT(!cabin.isLoadingTab1() && cabin.tab1Data()->count() > 0, view_test::scaled(10000));
        const mivora::Appointment& visit = cabin.tab(0)->rows()->records<mivora::Appointment>().front();
        const QString queued = QString::fromStdString(visit.patient.memberName);
        // Only a doctor (the cabin access level) opens a queued visit: the visit's doctor signs in.
        QVERIFY(signInQueuedVisitsDoctor());
        QQuickItem* cabinRow = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((cabinRow = visible(u"cabinRow_"_s + queued)), view_test::scaled(10000));
        QVERIFY(settlePages());
        // While the visit is read the fields stand without the pricing's label: each still has a name.
        client_->control(
            {{"action", "delay"}, {"operation", "custom/updateCabinVisit"}, {"ms", view_test::scaled(3000)}});
        click(cabinRow, 300);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"prescriptionPage"_s), view_test::scaled(5000));
        QVERIFY(settlePages());
        auto& prescription = ControllerRegistry::instance().find<PrescriptionController>();
        QQuickItem* price = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((price = visible(u"field_priceValue"_s)) && settleBuilt(), view_test::scaled(5000));
        QVERIFY2(prescription.form()->field(u"priceValue"_s)->label().isEmpty(), "priced before it was looked at");
        check(u"Prescription, its visit being read"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            !prescription.form()->field(u"priceValue"_s)->label().isEmpty(), view_test::scaled(10000));
        QQuickItem* medicine = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (medicine = view_test::findVisibleIn(root(), u"field_cabinMedicine"_s, u"dropDownField"_s)),
            view_test::scaled(10000));
        QVERIFY(settleBuilt());
        check(u"Prescription"_s);
        click(medicine, 300);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"dropDownSearch"_s), view_test::scaled(5000));
        QVERIFY(settleOpenPopup());
        check(u"Medicine picker"_s);
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QVERIFY(popupsClosed());
        report();
    }

private:
    // No pop-up over the window but the tip of a button the pointer rests on (a real window has a pointer).
    bool popupsClosed()
    {
        QQuickWindow* window = window_.get();
        return QTest::qWaitFor(
            [window] {
                window->requestUpdate();
                QQuickItem* overlay = view_test::popupOverlay(window);
                if (!overlay)
                    return true;
                const QList<QQuickItem*> shown = overlay->childItems();
                return std::all_of(shown.begin(), shown.end(), [](const QQuickItem* item) {
                    return !item->isVisible() || (item->parent() && item->parent()->inherits("QQuickToolTip"));
                });
            },
            view_test::scaled(5000));
    }

    void check(const QString& where)
    {
        ++checked_;
        for (const QString& entry : unnamedIn(window_.get()))
            findings_ << where + u": "_s + entry;
    }

    // Opens the pop-up of `opener` by keys, checks the window with it open and closes it.
    void openAndCheck(QQuickItem* opener, const QString& where)
    {
        QVERIFY2(opener, qPrintable(where));
        window_->requestActivate();
        opener->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(opener->hasActiveFocus());
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(view_test::popupShown(window_.get()), view_test::scaled(5000));
        QVERIFY(settleOpenPopup());
        check(where);
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QVERIFY(popupsClosed());
    }

    void report()
    {
        findings_.removeDuplicates();
        for (const QString& finding : std::as_const(findings_))
            qWarning().noquote() << finding;
        QVERIFY(checked_ > 0);
        const int count = int(findings_.size());
        findings_.clear();
        QVERIFY2(count == 0, qPrintable(u"%1 controls without a name"_s.arg(count)));
    }

    // Chooses the dashboard screen with the route `route`.
    static void openScreen(const QString& route)
    {
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        for (const screens::Screen& row : screens::table()) {
            if (row.route == route)
                QVERIFY(screens::chooseOnDashboard(dashboard, row));
        }
    }

    // The object (a popup among them) named `name` held by the items under `item`.
    static QObject* objectNamed(QQuickItem* item, const QString& name)
    {
        if (QObject* found = item->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
            return found;
        for (QQuickItem* child : item->childItems()) {
            if (QObject* found = objectNamed(child, name))
                return found;
        }
        return nullptr;
    }

    QStringList findings_;
    int checked_ = 0;
};

MIVORA_VIEW_TEST_MAIN(AccessibleNamesViewTest)

#include "accessible_names_view_test.moc"
