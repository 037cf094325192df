// Material's pop-ups, dialogs, menus and buttons drawn by Qt Quick's software scene graph (which Wine needs and
// which a PC without usable OpenGL gets): each has its background behind its text, not the page under it.

#include "software_elevation.h"
#include "view_fixture.h"

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A red page with one of each over it, all open at once.
const char* const hostQml = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

Rectangle {
    width: 1000
    height: 700
    color: "#d02020"

    Label { x: 0; y: 0; width: parent.width; height: parent.height; text: "Proceed for Kamaljit Kaur"; font.pixelSize: 40 }

    Dialog {
        objectName: "dialog"
        x: 20; y: 20; width: 320
        title: "Clear"
        modal: false
        closePolicy: Popup.NoAutoClose
        Label { text: "Proceed for Kamaljit Kaur" }
        standardButtons: Dialog.Ok | Dialog.Cancel
    }
    Menu {
        objectName: "menu"
        x: 400; y: 20
        closePolicy: Popup.NoAutoClose
        MenuItem { text: "Clear All" }
        MenuItem { text: "Filter" }
    }
    Popup {
        objectName: "popup"
        x: 700; y: 20; width: 240; height: 120
        closePolicy: Popup.NoAutoClose
        Label { text: "Ibuprofen" }
    }
    ComboBox {
        objectName: "combo"
        x: 20; y: 400; width: 220
        model: ["Cabin 1", "Cabin 2", "Cabin 3"]
    }
    ComboBox { objectName: "closedCombo"; x: 20; y: 620; width: 220; model: ["Morning", "Evening"] }
    Button { objectName: "button"; x: 400; y: 400; text: "Save"; highlighted: true }
    RoundButton { objectName: "round"; x: 600; y: 400; width: 64; height: 64; text: "+"; highlighted: true }
}
)";

// Whether two colours are alike, channel by channel.
bool alike(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
        && std::abs(a.blue() - b.blue()) <= 12;
}

} // namespace

class SoftwarePopupsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QVERIFY(software_elevation::softwareSceneGraph());
        QVERIFY(software_elevation::install(*view_.engine()));
        const QString error = view_test::showHost(view_, dir_, hostQml);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const char* name : {"dialog", "menu", "popup"})
            QVERIFY(QMetaObject::invokeMethod(popup(QString::fromLatin1(name)), "open"));
        QObject* list = view_test::findItem(view_.rootObject(), QStringLiteral("combo"))->property("popup").value<QObject*>();
        QVERIFY(list);
        QVERIFY(QMetaObject::invokeMethod(list, "open"));
        QTRY_VERIFY(list->property("opened").toBool() && popup(QStringLiteral("dialog"))->property("opened").toBool()
            && popup(QStringLiteral("menu"))->property("opened").toBool());
    }

    // The pixel inside each background, beside its text, is the background's own colour, not the red page.
    void everyBackgroundIsDrawnBehindItsText_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QPointF>("at"); // where to look, as a share of the background's size

        QTest::newRow("dialog") << QStringLiteral("dialog") << QPointF(0.03, 0.5);
        QTest::newRow("menu") << QStringLiteral("menu") << QPointF(0.03, 0.5);
        QTest::newRow("pop-up") << QStringLiteral("popup") << QPointF(0.5, 0.8);
        QTest::newRow("drop-down list") << QStringLiteral("comboList") << QPointF(0.03, 0.5);
        QTest::newRow("drop-down field") << QStringLiteral("closedCombo") << QPointF(0.03, 0.5);
        QTest::newRow("button") << QStringLiteral("button") << QPointF(0.06, 0.5);
        QTest::newRow("round button") << QStringLiteral("round") << QPointF(0.2, 0.5);
    }
    void everyBackgroundIsDrawnBehindItsText()
    {
        QFETCH(QString, control);
        QFETCH(QPointF, at);
        QQuickItem* background = backgroundOf(control);
        QVERIFY(background);
        QVERIFY(background->isVisible() && background->width() > 10 && background->height() > 10);
        const QColor expected = background->property("color").value<QColor>();
        QVERIFY(expected.isValid());
        const QPointF point
            = background->mapToScene(QPointF(background->width() * at.x(), background->height() * at.y()));

        QImage shot;
        QTRY_VERIFY(!(shot = view_.grabWindow()).isNull());
        const QColor seen = shot.pixelColor(
            (point * shot.devicePixelRatio()).toPoint());
        QVERIFY2(!alike(seen, QColor(0xd0, 0x20, 0x20)),
            qPrintable(QStringLiteral("%1 shows the page behind its text").arg(control)));
        QVERIFY2(alike(seen, expected),
            qPrintable(QStringLiteral("%1: %2 where its background is %3")
                    .arg(control, seen.name(), expected.name())));
    }

private:
    QObject* popup(const QString& name) { return view_.rootObject()->findChild<QObject*>(name); }

    // The background item of a control or pop-up by name; "comboList" is the drop-down's list.
    QQuickItem* backgroundOf(const QString& name)
    {
        QObject* owner = name == QLatin1String("comboList")
            ? view_test::findItem(view_.rootObject(), QStringLiteral("combo"))->property("popup").value<QObject*>()
            : popup(name);
        return owner ? owner->property("background").value<QQuickItem*>() : nullptr;
    }

    QTemporaryDir dir_;
    QQuickView view_;
};

int main(int argc, char** argv)
{
    // As under Wine: the software scene graph, chosen before the first window.
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    SoftwarePopupsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "software_popups_test.moc"
