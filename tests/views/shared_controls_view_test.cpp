// The shared form controls loaded offscreen from the application's QML module and used as a person would.

#include "app_responsive_widget.h"
#include "media_cache.h"
#include "view_fixture.h"

#include <QQuickItem>
#include <QtTest>

using view_test::findVisible;

namespace {

// Scene loaded once for the tests, which find its items by objectName and count on these sizes and
// values. JavaScript months start at 0, so `new Date(2026, 2, 7)` is 7 March and month 11 is
// December. The range field is 260 wide so that its weekdays do not fit at first, and the 40 cards
// overfill a list 120 high so that a jump to the end has to scroll.
const char* const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Mivora

Item {
    width: 800
    height: 700

    Column {
        width: parent.width
        spacing: 8

        DatePickerField {
            objectName: "visitDate"
            width: 300
            label: "Visit Date"
            selectedDate: new Date(2026, 2, 7)
        }
        DateRangeField {
            objectName: "range"
            width: 260
            label: "Date Range"
            startDate: new Date(2026, 11, 16)
            endDate: new Date(2026, 11, 18)
        }
        SearchableDropDown {
            objectName: "medicine"
            width: 300
            label: "Medicine"
            items: [
                { id: "m1", searchValue: "paracetamolpcm", mainValue: "Paracetamol", subText: "500 mg" },
                { id: "m2", searchValue: "ibuprofenibu", mainValue: "Ibuprofen", subText: "" },
                { id: "m3", searchValue: "cetirizinecet", mainValue: "Cetirizine", subText: "10 mg" }
            ]
        }
        Row {
            MyTextAvatar { objectName: "avatar"; text: "city clinic" }
            MyThumbnail { objectName: "thumbnail"; size: 40 }
        }
        CircularGauge { objectName: "gauge"; value: 45 }
        WrapGrid {
            objectName: "grid"
            width: 600
            TwoPart { objectName: "twoCell"; Rectangle { height: 20 } }
            ThreePart { objectName: "threeCell"; Rectangle { height: 20 } }
        }
        ChipGroup {
            objectName: "chips"
            width: 600
            model: ["Acute", { value: "chronic", label: "Chronic" }, "NRI"]
        }
        ChipGroup {
            objectName: "multiChips"
            width: 600
            multiple: true
            model: ["Fever", "Cough"]
        }
        Button {
            objectName: "openSheet"
            text: "Open"
            onClicked: sheet.open()
        }
    }
    ListView {
        objectName: "cardList"
        x: 620
        width: 170
        height: 120
        model: 40
        delegate: MyCard {
            required property int index
            objectName: "card_" + index
            width: ListView.view.width
            showHeader: false
            Repeater {
                model: 6
                Rectangle { width: 50; height: 20 }
            }
        }
    }
    BottomSheet {
        id: sheet
        title: "Choose"
        Label { objectName: "sheetText"; text: "Inside the sheet" }
    }
}
)";

} // namespace

// The tests share one loaded scene, and Qt Test runs them in the order they are declared, so what
// one leaves behind the next one meets. The date range test puts its field's width back; the
// window width set in smallControlsShowTheirValues stays at 600 for the tests after it.
class SharedControlsViewTest : public view_test::HostViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The style has to be chosen before any Qt Quick Controls QML is loaded, so this comes
        // ahead of show().
        useMaterial();
        QVERIFY(dir_.isValid());
        // The grid test starts from this width and expects the column shares that belong to 900.
        AppResponsiveWidget::instance().setWindowWidth(900);
        MediaCacheFactory::install(*view_.engine(), dir_.filePath(QStringLiteral("cache")));
        // The local string is the load error, empty on success; inside this function it hides the
        // shown() lookup that the tests use.
        const QString shown = show(hostQml);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    // Follows one field through two picks; the keyboard part starts from the day that the mouse
    // part chose.
    void pickADayWithTheMouseAndTheKeyboard()
    {
        QQuickItem* field = shown("visitDate");
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QStringLiteral("Sat, 07-03-2026"));
        click(shown("datePickerButton"));
        QTRY_VERIFY(shown("monthTitle"));
        QCOMPARE(shown("monthTitle")->property("text").toString(), QStringLiteral("March 2026"));
        // One month on and one back: the title must return to March, the month of the day clicked
        // next.
        click(shown("nextMonth"));
        QTRY_COMPARE(shown("monthTitle")->property("text").toString(), QStringLiteral("April 2026"));
        click(shown("previousMonth"));
        QTRY_COMPARE(shown("monthTitle")->property("text").toString(), QStringLiteral("March 2026"));
        // The day's object name counts months from 1, unlike the JavaScript date in the scene, so
        // 3 is March here.
        click(shown("day-2026-3-15"));
        QTRY_VERIFY(!shown("monthTitle"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("Sun, 15-03-2026"));

        // Keyboard: one day on, one week back, Enter.
        click(shown("datePickerButton"));
        QTRY_VERIFY(shown("monthGrid"));
        // Key events go to the item with active focus. Sent before the grid has it, they would
        // miss the calendar.
        QTRY_VERIFY(shown("monthGrid")->hasActiveFocus());
        // From the 15th, Right gives the 16th and Up takes off a week, which gives Monday the 9th.
        QTest::keyClick(&view_, Qt::Key_Right);
        QTest::keyClick(&view_, Qt::Key_Up);
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(!shown("monthGrid"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("Mon, 09-03-2026"));
    }

    // The range is never drawn under the calendar button: where the weekdays do not fit, they are left out.
    void aDateRangeFitsItsField()
    {
        QQuickItem* field = shown("range");
        QVERIFY(field);
        // Reads the widths anew at each call, so the same check serves before and after the field
        // is resized. The room for text is the width less both paddings; the calendar button must
        // stay out of it.
        const auto fits = [field] {
            const qreal room = field->width() - field->property("leftPadding").toReal()
                - field->property("rightPadding").toReal();
            return field->property("contentWidth").toReal() <= room;
        };
        QCOMPARE(field->property("text").toString(), QStringLiteral("16-12-2026 - 18-12-2026"));
        QVERIFY(fits());
        // At 420 the weekdays fit and must come back, which shows that the short form follows the
        // width and is not fixed when the field is made.
        field->setWidth(420);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("Wed, 16-12-2026 - Fri, 18-12-2026"));
        QVERIFY(fits());
        field->setWidth(260);
    }

    // Rows are named by their place in the filtered list, not by their entry, so the same entry is
    // row 2 unfiltered and row 0 once the search leaves it alone.
    void typeInTheDropDownAndPickAnEntry()
    {
        QQuickItem* field = shown("dropDownField");
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QString());
        click(field);
        QTRY_VERIFY(shown("dropDownSearch"));
        QTRY_VERIFY(shown("dropDownSearch")->hasActiveFocus());
        // Row 2 is the last of the three entries, so the list is unfiltered before typing starts.
        QTRY_VERIFY(shown("dropDownRow-2"));
        // Capitals against the lower-case searchValue "cetirizinecet": the search must ignore
        // case.
        typeText(QStringLiteral("CETI"));
        // Waits for the filter to take effect. Until row 1 is gone, row 0 may still be
        // Paracetamol.
        QTRY_VERIFY(!shown("dropDownRow-1"));
        QQuickItem* row = shown("dropDownRow-0");
        QVERIFY(row);
        // The row's own text stays empty because its title is a separate item inside it; text in
        // both would be drawn twice.
        QCOMPARE(row->property("text").toString(), QString());
        QCOMPARE(findVisible(row, QStringLiteral("dropDownRowTitle"))->property("text").toString(),
            QStringLiteral("Cetirizine"));
        click(row);
        QTRY_VERIFY(!shown("dropDownSearch"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("Cetirizine"));

        // Opened again, the chosen row is marked; Enter picks the first of the filtered rows.
        click(field);
        QTRY_VERIFY(shown("dropDownRow-2"));
        QVERIFY(shown("dropDownRow-2")->property("chosen").toBool());
        QVERIFY(!shown("dropDownRow-0")->property("chosen").toBool());
        QTRY_VERIFY(shown("dropDownSearch")->hasActiveFocus());
        // The earlier search must not linger, or the reopened list would still be filtered to one
        // entry.
        QCOMPARE(shown("dropDownSearch")->property("text").toString(), QString());
        typeText(QStringLiteral("ibu"));
        QTRY_VERIFY(!shown("dropDownRow-1"));
        QTest::keyClick(&view_, Qt::Key_Return);
        QTRY_VERIFY(!shown("dropDownSearch"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("Ibuprofen"));
    }

    // The grid stays 600 wide throughout; only the window width told to AppResponsiveWidget
    // changes, and the cells take their share of the grid from that.
    void smallControlsShowTheirValues()
    {
        QCOMPARE(shown("avatarInitials")->property("text").toString(), QStringLiteral("CC"));
        QCOMPARE(shown("gaugeText")->property("text").toString(), QStringLiteral("45.0%"));
        // Window 900 wide: a TwoPart is half, a ThreePart a third of the grid.
        QCOMPARE(shown("twoCell")->width(), 300.0);
        QCOMPARE(shown("threeCell")->width(), 200.0);
        // At 380 a TwoPart fills the whole row, so the ThreePart wraps and starts exactly where
        // the first cell ends, with no gap between them.
        AppResponsiveWidget::instance().setWindowWidth(380);
        QTRY_COMPARE(shown("twoCell")->width(), 600.0);
        QTRY_COMPARE(shown("threeCell")->y(), shown("twoCell")->y() + shown("twoCell")->height());
        // At 600 a ThreePart takes half of the grid: 300 of 600.
        AppResponsiveWidget::instance().setWindowWidth(600);
        QTRY_COMPARE(shown("threeCell")->width(), 300.0);
    }

    // A card in a list has its own height when the list makes it, not only once the next frame has laid it out:
    // the row a jump to the end places stays where it was put.
    void aListRowHasItsHeightWhenThePlaceIsChosen()
    {
        QQuickItem* list = shown("cardList");
        QVERIFY(list);
        // The list's C++ class is not public, so the enum value is looked up by name through the
        // meta-object.
        const QMetaEnum modes = list->metaObject()->enumerator(list->metaObject()->indexOfEnumerator("PositionMode"));
        // Nothing from here to the first height check returns to the event loop, so the row is
        // measured as it was when the list placed it, before a new frame can lay it out.
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 39), Q_ARG(int, modes.keyToValue("Contain"))));
        QQuickItem* row = nullptr;
        // itemAtIndex gives null for a row the list has not created, so this also shows that the
        // jump made row 39.
        QVERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 39)));
        QVERIFY(row);
        // Six cells of 50 in rows of three, and the card's padding.
        QCOMPARE(row->height(), 60.0);
        // A row's y is in the list's content; taking off contentY gives its place in the visible
        // part. Top and bottom must both lie inside the 120 of the list's height.
        const auto shownWhole = [list, row] {
            const qreal top = row->y() - list->property("contentY").toReal();
            return top >= 0 && top + row->height() <= list->height();
        };
        QVERIFY(shownWhole());
        // The spy is set up before the update is asked for, so the frame cannot be missed. The
        // checks are then repeated to show that layout did not move or resize the row.
        QSignalSpy frames(&view_, &QQuickWindow::frameSwapped);
        view_.update();
        QVERIFY(frames.wait());
        QCOMPARE(row->height(), 60.0);
        QVERIFY(shownWhole());
    }

    // A picture from an address is drawn round: the middle of the thumbnail shows it, its corners show the
    // ground beneath, and it is one plain image (no canvas of its own).
    void aThumbnailShowsItsPictureInACircle()
    {
        // The picture is wider than it is high while the thumbnail is square, and one flat colour
        // lets the drawn pixels be compared exactly. PNG keeps that colour without loss.
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 30));
        const QString path = dir_.filePath(QStringLiteral("face.png"));
        QVERIFY(picture.save(path));
        QQuickItem* thumbnail = shown("thumbnail");
        QVERIFY(thumbnail);
        thumbnail->setProperty("source", QUrl::fromLocalFile(path).toString());
        QQuickItem* image = findVisible(thumbnail, QStringLiteral("thumbnailImage"));
        QVERIFY(image);
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        for (QQuickItem* child : thumbnail->findChildren<QQuickItem*>())
            QVERIFY2(!child->inherits("QQuickCanvasItem"), child->metaObject()->className());

        const QImage shot = view_.grabWindow();
        const QPoint at = thumbnail->mapToScene(QPointF(0, 0)).toPoint();
        // The thumbnail is 40 wide, so 60 to the right is outside it and shows the plain ground.
        const QColor ground = shot.pixelColor(at + QPoint(60, 2));
        // The circle has its centre at (20, 20) and a radius of 20. The two outer points lie 12
        // from the centre, well inside; a corner point such as (1, 1) lies about 27 away, outside.
        for (const QPoint middle : {QPoint(20, 20), QPoint(8, 20), QPoint(20, 32)})
            QCOMPARE(shot.pixelColor(at + middle), QColor(200, 30, 30));
        for (const QPoint corner : {QPoint(1, 1), QPoint(38, 1), QPoint(1, 38), QPoint(38, 38)})
            QCOMPARE(shot.pixelColor(at + corner), ground);
    }

    // Both groups name their chips by index, so each chip is looked up within its own group.
    void chipsToggleOneOrMany()
    {
        QQuickItem* chips = shown("chips");
        QVERIFY(chips);
        click(findVisible(chips, QStringLiteral("chip-1")));
        // The entry has both a value and a label, and the selection must hold the value "chronic",
        // not the label "Chronic". A plain string such as "Acute" serves as its own value.
        QCOMPARE(chips->property("selectedValues").toStringList(), QStringList{QStringLiteral("chronic")});
        click(findVisible(chips, QStringLiteral("chip-0")));
        QCOMPARE(chips->property("selectedValues").toStringList(), QStringList{QStringLiteral("Acute")});
        // A second click on the chosen chip clears the selection, so a single-choice group can go
        // back to empty.
        click(findVisible(chips, QStringLiteral("chip-0")));
        QVERIFY(chips->property("selectedValues").toStringList().isEmpty());

        QQuickItem* many = shown("multiChips");
        click(findVisible(many, QStringLiteral("chip-0")));
        click(findVisible(many, QStringLiteral("chip-1")));
        QCOMPARE(many->property("selectedValues").toStringList(),
            (QStringList{QStringLiteral("Fever"), QStringLiteral("Cough")}));
    }

    void bottomSheetOpensAtTheBottomAndEscapeClosesIt()
    {
        click(shown("openSheet"));
        QTRY_VERIFY(shown("sheetText"));
        QQuickItem* text = shown("sheetText");
        // Scene coordinates, because the sheet's content does not sit in the page's own layout.
        const qreal top = text->mapToScene(QPointF(0, 0)).y();
        QVERIFY2(top > view_.height() / 2, "the sheet sits in the lower half of the window");
        QTest::keyClick(&view_, Qt::Key_Escape);
        QTRY_VERIFY(!shown("sheetText"));
    }

};

MIVORA_VIEW_TEST_MAIN(SharedControlsViewTest)

#include "shared_controls_view_test.moc"
