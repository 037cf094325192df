// Every control a person can reach has a name a screen reader can say: the real application, signed in to a demo
// stand-in clinic, walks the sign-in, sign-up and recovery pages, every screen of the dashboard with its add form,
// and the side menu and settings drawers. On each, every shown and enabled field, drop-down, switch and button
// must carry a name as the accessibility bridge reports it: its Accessible.name, or a button's text. A password
// box is named by its group, since the bridge withholds the name of a password box.

#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "screen_choice.h"
#include "screen_table.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The item's Accessible attached object, null when the item sets none.
QObject* accessibleOf(const QQuickItem* item)
{
    for (QObject* child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

bool ignored(const QQuickItem* item)
{
    const QObject* attached = accessibleOf(item);
    return attached && attached->property("ignored").toBool();
}

QString explicitName(const QQuickItem* item)
{
    const QObject* attached = accessibleOf(item);
    return attached ? attached->property("name").toString().trimmed() : QString();
}

bool isPassword(const QQuickItem* item)
{
    return item->inherits("QQuickTextInput") && item->property("echoMode").toInt() != 0;
}

// The name the bridge reports: a password box's comes from its nearest named group; a button says its text when
// it has no name of its own.
QString spokenName(const QQuickItem* item)
{
    if (isPassword(item)) {
        for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
            if (!ignored(up) && !explicitName(up).isEmpty())
                return explicitName(up);
        }
        return {};
    }
    const QString name = explicitName(item);
    if (!name.isEmpty() || !item->inherits("QQuickAbstractButton"))
        return name;
    return item->property("text").toString().trimmed();
}

// What a person uses: fields, drop-downs, buttons (switches, check boxes and menu rows among them).
bool isControl(const QQuickItem* item)
{
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox"))
        return true;
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
        // The text shown inside a drop-down that cannot be typed in is the drop-down's.
        const QQuickItem* parent = item->parentItem();
        return !(parent && parent->inherits("QQuickComboBox") && !parent->property("editable").toBool());
    }
    return false;
}

// The shown, enabled controls under `item` without a name, each as its object name (or class) and place.
void collectUnnamed(const QQuickItem* item, QStringList& out)
{
    if (!item->isVisible() || item->opacity() <= 0.0 || ignored(item))
        return;
    if (item->isEnabled() && isControl(item) && spokenName(item).isEmpty()) {
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                          : item->objectName();
        out << u"%1 at %2,%3"_s.arg(name).arg(qRound(r.x())).arg(qRound(r.y()));
    }
    for (const QQuickItem* child : item->childItems())
        collectUnnamed(child, out);
}

} // namespace

class AccessibleNamesViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    // The check itself: an unnamed field, drop-down and icon button are found; a labelled field, a text button, a
    // named password group, the text inside a drop-down and what is hidden or disabled are not.
    void theCheckFindsWhatIsUnnamed()
    {
        QQuickWindow window;
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
Column {
    TextField { objectName: "bare" }
    TextField { objectName: "labelled"; Accessible.name: "Name" }
    ComboBox { objectName: "bareBox"; model: ["A", "B"] }
    ComboBox { objectName: "namedBox"; model: ["A", "B"]; Accessible.name: "Relation" }
    ToolButton { objectName: "icon"; text: "" }
    Button { objectName: "worded"; text: "Save" }
    Item {
        Accessible.role: Accessible.Grouping
        Accessible.name: "Password"
        width: 10; height: 10
        TextField { objectName: "secret"; echoMode: TextInput.Password }
    }
    TextField { objectName: "bareSecret"; echoMode: TextInput.Password }
    TextField { objectName: "hidden"; visible: false }
    TextField { objectName: "disabled"; enabled: false }
}
)",
            QUrl(u"file:///names.qml"_s));
        std::unique_ptr<QObject> created(component.create());
        QVERIFY2(created, qPrintable(component.errorString()));
        auto* column = qobject_cast<QQuickItem*>(created.get());
        column->setParentItem(window.contentItem());
        QStringList unnamed;
        collectUnnamed(window.contentItem(), unnamed);
        QStringList names;
        for (const QString& entry : unnamed)
            names << entry.section(u' ', 0, 0);
        QCOMPARE(names, (QStringList{u"bare"_s, u"bareBox"_s, u"icon"_s, u"bareSecret"_s}));
    }

    void initTestCase()
    {
        const QString error = launchDemo(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init() { view_test::quietNotices(); }

    void cleanupTestCase() { stopApp(); }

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

    // Every screen of the dashboard's body (side menu and top tabs), with its add form and its filter drawer.
    void dashboardScreens()
    {
        QVERIFY(backToFirstPage());
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        for (const screens::Screen& row : screens::table()) {
            if (!row.onDashboard() || !row.isBuilt() || row.route.isEmpty())
                continue;
            QVERIFY2(screens::chooseOnDashboard(dashboard, row), qPrintable(row.route));
            QTRY_VERIFY2_WITH_TIMEOUT(
                dashboard.bodyScreenId() == row.screenId && screens::hasLoaded(row), qPrintable(row.route), 20000);
            QVERIFY(settlePages());
            QVERIFY(settleBuilt());
            check(row.title);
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
            if (QQuickItem* popups = view_test::popupOverlay(window_.get()))
                checkUnder(popups, name);
            QMetaObject::invokeMethod(drawer, "close");
            QVERIFY(settlePopups());
        }
        report();
    }

private:
    void check(const QString& where) { checkUnder(root(), where); }

    void checkUnder(QQuickItem* under, const QString& where)
    {
        QStringList unnamed;
        collectUnnamed(under, unnamed);
        ++checked_;
        for (const QString& entry : unnamed)
            findings_ << where + u": "_s + entry;
    }

    void report()
    {
        for (const QString& finding : std::as_const(findings_))
            qWarning().noquote() << finding;
        QVERIFY(checked_ > 0);
        const int count = int(findings_.size());
        findings_.clear();
        QVERIFY2(count == 0, qPrintable(u"%1 controls without a name"_s.arg(count)));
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
