// Where the keyboard focus goes and whether a person sees it, offscreen: multi-line fields pass Tab on, a form
// and a list scroll to what has the focus, focus that a closed menu or a removed row drops comes back to a
// neighbour, and Shift+Tab retraces Tab through rows that hold stops of their own.

#include "view_fixture.h"

#include "button_keys.h"
#include "focus_keeper.h"
#include "form_model.h"

#include <QQuickItem>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const char* const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Mivora

Item {
    id: host
    width: 1420
    height: 320
    required property FormModel form

    Flickable {
        objectName: "formFlick"
        width: 300
        height: parent.height
        contentHeight: column.height
        clip: true
        Column {
            id: column
            width: 300
            Repeater {
                model: host.form.fields
                delegate: FormFieldView {
                    required property FormField modelData
                    width: 300
                    field: modelData
                }
            }
        }
    }

    ListView {
        id: rowList
        objectName: "rowList"
        x: 320
        width: 300
        height: parent.height
        clip: true
        bottomMargin: 80
        model: ListModel {
            id: rows
            Component.onCompleted: { for (let i = 0; i < 30; ++i) append({ name: "row" + i }) }
        }
        delegate: Button {
            id: row
            required property string name
            required property int index
            objectName: name
            text: name
            width: 280
            height: 40
            onClicked: rowMenu.open()
            Menu {
                id: rowMenu
                objectName: "menu_" + row.name
                MenuItem { text: "Keep" }
                MenuItem { text: "Remove"; onTriggered: rows.remove(row.index) }
            }
        }
    }

    // A button disabled while the task it starts runs, as "Print" and "Download Excel" are.
    Button {
        id: busyButton
        objectName: "busyButton"
        x: 960
        width: 120
        text: "Print"
        onClicked: { busyButton.enabled = false; work.start() }
        Timer { id: work; interval: 100; onTriggered: busyButton.enabled = true }
    }

    // A searched list: its search field the stop before its rows. It loads its rows again as a list does after a
    // change on the server: emptied and hidden, then the rows back in another order.
    TextField { objectName: "searchField"; x: 960; y: 60; width: 120 }
    ListView {
        id: reloadList
        objectName: "reloadList"
        x: 960
        y: 110
        width: 120
        height: 200
        model: ListModel {
            id: reloadRows
            Component.onCompleted: { for (let i = 0; i < 3; ++i) append({ name: "visit" + i }) }
        }
        delegate: Button {
            required property string name
            objectName: name
            text: name
            width: 100
            height: 40
        }
        function reload() {
            reloadList.visible = false
            reloadRows.clear()
            reloaded.start()
        }
        Timer {
            id: reloaded
            interval: 300
            onTriggered: {
                for (const name of ["visit2", "visit0", "visit1"])
                    reloadRows.append({ name: name })
                reloadList.visible = true
            }
        }
    }

    // Rows that are stops of their own and hold stops, after a stop before the list: a Pane is a focus scope.
    Button { objectName: "beforePanes"; x: 1110; width: 120; height: 32; text: "B" }
    ListView {
        objectName: "paneList"
        x: 1110
        y: 40
        width: 300
        height: 280
        clip: true
        model: 6
        delegate: Pane {
            id: pane
            required property int index
            objectName: "pane" + index
            width: 280
            height: 60
            focusPolicy: Qt.StrongFocus
            Row {
                Button { objectName: "call" + pane.index; width: 60; height: 32; text: "C" }
                Button { objectName: "more" + pane.index; width: 40; height: 32; text: "M" }
            }
        }
    }

    // Cards whose only stop is a small button at their top, as the catalogue rows have.
    ListView {
        objectName: "cardList"
        x: 640
        width: 300
        height: parent.height
        clip: true
        bottomMargin: 80
        model: 12
        delegate: Rectangle {
            id: card
            required property int index
            objectName: "card" + index
            width: 280
            height: 110
            border.width: 1
            Button {
                objectName: "edit" + card.index
                anchors.right: parent.right
                width: 40
                height: 32
                text: "E"
            }
        }
    }
}
)";

} // namespace

class FocusKeeperViewTest : public view_test::HostViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useMaterial();
        form_ = new FormModel(this);
        form_->add(u"memberName"_s, FormField::Kind::Text, u"Name"_s);
        form_->add(u"visitDetails"_s, FormField::Kind::MultiLine, u"Visit Details"_s).lineCount(4);
        form_->add(u"complaints"_s, FormField::Kind::MultiLine, u"Patient Complaints"_s).lineCount(3);
        for (int i = 1; i <= 8; ++i)
            form_->add(u"extra%1"_s.arg(i), FormField::Kind::Text, u"Extra %1"_s.arg(i));
        const QString shown = show(hostQml, {{u"form"_s, QVariant::fromValue(form_)}});
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        // The window's keys as the entry sets them.
        ButtonKeys::install(&view_);
        FocusKeeper::install(&view_);
        view_.requestActivate();
    }

    // Tab and Shift+Tab leave a multi-line field whatever it holds; the texts never gain a tab.
    void multiLineFieldsPassTabOn()
    {
        click(item(u"field_memberName"_s));
        QTRY_COMPARE(focused(), u"field_memberName"_s);
        struct Step {
            int key;
            QString text; // typed once there
            QString lands;
        };
        const Step steps[] = {
            {Qt::Key_Tab, u"fever"_s, u"field_visitDetails"_s},
            {Qt::Key_Tab, u"cough"_s, u"field_complaints"_s},
            {Qt::Key_Tab, {}, u"field_extra1"_s},
            {Qt::Key_Backtab, {}, u"field_complaints"_s},
            {Qt::Key_Backtab, {}, u"field_visitDetails"_s},
            {Qt::Key_Backtab, {}, u"field_memberName"_s},
        };
        for (const Step& step : steps) {
            QTest::keyClick(
                &view_, Qt::Key(step.key), step.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QTRY_COMPARE(focused(), step.lands);
            if (!step.text.isEmpty())
                typeText(step.text);
        }
        // A Tab typed inside a field with a text of several lines leaves it too.
        click(item(u"field_visitDetails"_s));
        QTest::keyClick(&view_, Qt::Key_Return);
        typeText(u"thirst"_s);
        QTest::keyClick(&view_, Qt::Key_Tab);
        QTRY_COMPARE(focused(), u"field_complaints"_s);
        QCOMPARE(form_->field(u"visitDetails"_s)->text(), u"fever\nthirst"_s);
        QCOMPARE(form_->field(u"complaints"_s)->text(), u"cough"_s);
    }

    // Every field Tab reaches shows whole in the form's scrolling area, going down and coming back up.
    void formScrollsToTheFocusedField()
    {
        QQuickItem* flick = item(u"formFlick"_s);
        click(item(u"field_memberName"_s));
        for (const int key : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
            for (int i = 0; i < 10; ++i) {
                QTest::keyClick(&view_, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                QTRY_VERIFY2(shows(flick, view_.activeFocusItem(), 0), qPrintable(focused()));
            }
            if (key == Qt::Key_Tab) {
                QCOMPARE(focused(), u"field_extra8"_s);
                QVERIFY(flick->property("contentY").toReal() > 100); // the form did scroll
            }
        }
        QCOMPARE(focused(), u"field_memberName"_s);
    }

    // Rows Tab reaches show whole, clear of the room the list keeps at its end.
    void listScrollsToTheFocusedRow()
    {
        QQuickItem* list = item(u"rowList"_s);
        item(u"row0"_s)->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), u"row0"_s);
        for (int i = 1; i <= 20; ++i) {
            QTest::keyClick(&view_, Qt::Key_Tab);
            QTRY_COMPARE(focused(), u"row%1"_s.arg(i));
            QTRY_VERIFY2(shows(list, view_.activeFocusItem(), 80), qPrintable(focused()));
        }
    }

    // A card shows whole when Tab reaches the button at its top: the rest of it never stays under the end room.
    void listShowsTheWholeRowOfTheFocus()
    {
        QQuickItem* list = item(u"cardList"_s);
        item(u"edit0"_s)->forceActiveFocus(Qt::TabFocusReason);
        for (int i = 1; i < 12; ++i) {
            QTest::keyClick(&view_, Qt::Key_Tab);
            QTRY_COMPARE(focused(), u"edit%1"_s.arg(i));
            QTRY_VERIFY2(shows(list, view_.activeFocusItem()->parentItem(), 80), qPrintable(focused()));
        }
        QVERIFY(list->property("contentY").toReal() > 500);
        // The next case goes on from the plain list.
        item(u"row20"_s)->forceActiveFocus(Qt::TabFocusReason);
    }

    // Escape on a row's menu gives the keyboard back to the row, still shown as keyboard focus.
    void focusComesBackAfterAMenu()
    {
        QTRY_COMPARE(focused(), u"row20"_s);
        QTest::keyClick(&view_, Qt::Key_Space);
        QTRY_VERIFY(popupShown());
        QTest::keyClick(&view_, Qt::Key_Escape);
        QVERIFY(view_test::settlePopups(&view_));
        QTRY_COMPARE(focused(), u"row20"_s);
        QVERIFY(view_.activeFocusItem()->property("visualFocus").toBool());
    }

    // A button the keyboard pressed keeps its ring once it is enabled again after its task.
    void focusComesBackAfterABusyButton()
    {
        item(u"busyButton"_s)->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), u"busyButton"_s);
        QTest::keyClick(&view_, Qt::Key_Space);
        QTRY_VERIFY(!item(u"busyButton"_s)->isEnabled());
        QTRY_VERIFY(item(u"busyButton"_s)->isEnabled());
        QTRY_COMPARE(focused(), u"busyButton"_s);
        QTRY_VERIFY(view_.activeFocusItem()->property("visualFocus").toBool());
    }

    // A list that loads its rows again keeps the keyboard: the row it had, built again elsewhere in the list, gets
    // it back with its ring, not the search field before the rows.
    void aReloadedListKeepsTheKeyboardOnItsRow()
    {
        item(u"visit0"_s)->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), u"visit0"_s);
        QTest::qWait(50);
        QQuickItem* list = item(u"reloadList"_s);
        QMetaObject::invokeMethod(list, "reload");
        QTRY_VERIFY(list->isVisible());
        QTRY_COMPARE(focused(), u"visit0"_s);
        QVERIFY(view_.activeFocusItem()->property("visualFocus").toBool());
    }

    // Through rows that are focus scopes and stops of their own, Shift+Tab retraces Tab stop by stop: a row's first
    // control goes back to the row itself, the first row's to that row, not to the stop before the list. Tab into
    // the list again, scrolled or not, reaches a row itself before the controls it had. Every stop shows as
    // keyboard focus, in view.
    void rowsThatAreFocusScopesRetraceTab()
    {
        QQuickItem* list = item(u"paneList"_s);
        QStringList trail{u"beforePanes"_s};
        for (int row = 0; row < 6; ++row)
            trail << u"pane%1"_s.arg(row) << u"call%1"_s.arg(row) << u"more%1"_s.arg(row);
        const auto seen = [&](const QString& name) {
            QQuickItem* now = view_.activeFocusItem();
            QVERIFY2(now && now->property("visualFocus").toBool(), qPrintable(name + u" shows no keyboard focus"_s));
            if (name.startsWith(u"pane"_s))
                QTRY_VERIFY2(shows(list, now, 0), qPrintable(name));
        };
        const auto walk = [&](int key, const QStringList& stops) {
            for (const QString& name : stops) {
                QTest::keyClick(&view_, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                QTRY_COMPARE(focused(), name);
                seen(name);
                if (QTest::currentTestFailed())
                    return;
            }
        };
        const auto restart = [&] {
            click(item(u"beforePanes"_s));
            QTRY_COMPARE(focused(), u"beforePanes"_s);
        };
        restart();
        walk(Qt::Key_Tab, trail.mid(1));
        if (QTest::currentTestFailed())
            return;
        // The list scrolled to its end: Tab from before it reaches the first row it shows, itself.
        restart();
        QTest::keyClick(&view_, Qt::Key_Tab);
        QTRY_VERIFY2(focused().startsWith(u"pane"_s) && focused() != u"pane0"_s, qPrintable(focused()));
        seen(focused());
        // From the list's top the same way again, and back.
        restart();
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        walk(Qt::Key_Tab, trail.mid(1));
        if (QTest::currentTestFailed())
            return;
        QStringList back = trail.mid(0, trail.size() - 1);
        std::reverse(back.begin(), back.end());
        walk(Qt::Key_Backtab, back);
    }

private:
    QString focused() { return view_test::focusedName(&view_); }
    // The item lies whole within the area, clear of `endRoom` at its end.
    static bool shows(QQuickItem* area, QQuickItem* item, qreal endRoom)
    {
        if (!item)
            return false;
        const QRectF shape = item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
        return shape.top() >= -0.5 && shape.bottom() <= area->height() - endRoom + 0.5;
    }

    FormModel* form_ = nullptr;
};

MIVORA_VIEW_TEST_MAIN(FocusKeeperViewTest)
#include "focus_keeper_view_test.moc"
