// The writing pad drawn on with the mouse, its bar used as a person would, and the saved picture decoded.

#include "app_responsive_widget.h"
#include "view_fixture.h"
#include "writing_pad.h"

#include <QImage>
#include <QQuickItem>
#include <QtTest>


namespace {

// Drives a QML writing pad with synthetic mouse events and checks the result twice, in a grab of
// the window and in the PNG decoded from the save signal. The host below keeps the last saved
// bytes and counts the saves, which the tests read back as root properties. One scene and one pad
// serve all the tests, so init() empties the pad and zeroes the count before each. The window
// width is shared state too, and it decides the pad's height and the picture's size.
const char* const hostQml = R"(
import QtQuick
import Mivora

Item {
    id: host
    width: 900
    height: 760

    property var saved: null
    property int saves: 0

    WritingPadArea {
        objectName: "padArea"
        width: 600
        onSaveRequested: (png) => { host.saved = png; host.saves += 1 }
    }
}
)";

// Greys from 100 up to 245 count as neither ink nor paper, so a half-covered edge pixel fails both
// checks; sample points should sit well inside or well outside a stroke.
bool isInk(QRgb pixel)
{
    return qGray(pixel) < 100;
}

bool isPaper(QRgb pixel)
{
    return qRed(pixel) > 245 && qGreen(pixel) > 245 && qBlue(pixel) > 245;
}

} // namespace

class WritingPadViewTest : public view_test::HostViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useMaterial();
        // Set before the scene is loaded so that the first layout is already the wide one.
        AppResponsiveWidget::instance().setWindowWidth(1000);
        // An empty string means the scene loaded; otherwise it is the text to fail with.
        const QString shown = show(hostQml);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        pad_ = qobject_cast<WritingPad*>(anyItem("writingPad"));
        QVERIFY(pad_);
    }

    // The saved bytes are not reset here, so a test must save before it calls savedPicture().
    void init()
    {
        pad_->clear();
        view_.rootObject()->setProperty("saves", 0);
    }

    void aDrawnStrokeIsOnThePadAndInTheSavedPicture()
    {
        AppResponsiveWidget::instance().setWindowWidth(1000);
        QTRY_COMPARE(pad_->height(), 398.0);
        QVERIFY(!button("writingSave")->isEnabled());

        draw({40, 100}, {440, 100});
        draw({300, 150}, {300, 350});
        QCOMPARE(pad_->strokeCount(), 2);

        // On the screen: ink along both strokes, white paper away from them.
        QTRY_VERIFY(isInk(screenPixel({240, 100})));
        QVERIFY(isInk(screenPixel({300, 250})));
        QVERIFY(isPaper(screenPixel({500, 300})));

        click(button("writingSave"));
        QCOMPARE(view_.rootObject()->property("saves").toInt(), 1);
        const QImage picture = savedPicture();
        // As wide as the window and 450 high on a wide layout, drawn at the pad's own scale.
        QCOMPARE(picture.size(), QSize(1000, 450));
        // The points on the strokes include one pixel inside each end, such as 41 and 439 for a
        // stroke from 40 to 440. Those away lie at the picture's corners, 10 pixels beside a
        // stroke or 20 past its end.
        for (const QPoint onStroke :
            {QPoint(41, 100), QPoint(240, 100), QPoint(439, 100), QPoint(300, 151), QPoint(300, 250), QPoint(300, 349)})
            QVERIFY2(isInk(picture.pixel(onStroke)),
                qPrintable(QStringLiteral("no ink at %1,%2").arg(onStroke.x()).arg(onStroke.y())));
        for (const QPoint away :
            {QPoint(0, 0), QPoint(999, 449), QPoint(240, 110), QPoint(310, 250), QPoint(460, 100), QPoint(300, 370)})
            QVERIFY2(
                isPaper(picture.pixel(away)), qPrintable(QStringLiteral("ink at %1,%2").arg(away.x()).arg(away.y())));
    }

    // The picture is wider than the pad, so ink that ran past the pad's edge would show in it.
    void inkStaysOnThePadWhenTheMouseLeavesIt()
    {
        const qreal right = pad_->width();
        draw({right - 100, 200}, {right + 150, 200});
        click(button("writingSave"));
        const QImage picture = savedPicture();
        QCOMPARE(picture.width(), 1000);
        QVERIFY(isInk(picture.pixel(int(right) - 50, 200)));
        QVERIFY(isInk(picture.pixel(int(right) - 2, 200)));
        QVERIFY(isPaper(picture.pixel(int(right) + 10, 200)));
        QVERIFY(isPaper(picture.pixel(int(right) + 100, 200)));
    }

    void undoRedoAndClearFromTheBar()
    {
        draw({40, 60}, {200, 60});
        draw({40, 260}, {200, 260});
        QTRY_VERIFY(isInk(screenPixel({120, 260})));

        click(button("writingUndo"));
        QCOMPARE(pad_->strokeCount(), 1);
        QTRY_VERIFY(isPaper(screenPixel({120, 260})));
        QVERIFY(isInk(screenPixel({120, 60})));
        QVERIFY(button("writingRedo")->isEnabled());

        click(button("writingRedo"));
        QCOMPARE(pad_->strokeCount(), 2);
        QTRY_VERIFY(isInk(screenPixel({120, 260})));
        QVERIFY(!button("writingRedo")->isEnabled());

        click(button("writingClear"));
        QVERIFY(pad_->isEmpty());
        QTRY_VERIFY(isPaper(screenPixel({120, 60})));
        QVERIFY(!button("writingUndo")->isEnabled());

        // Saving an empty pad does nothing.
        QVERIFY(!button("writingSave")->isEnabled());
        click(button("writingSave"));
        // Holds because init() zeroed the count.
        QCOMPARE(view_.rootObject()->property("saves").toInt(), 0);
    }

    void aNarrowLayoutHasATallerPadAndPicture()
    {
        AppResponsiveWidget::instance().setWindowWidth(700);
        QTRY_COMPARE(pad_->height(), 498.0);
        // At 450 down, this stroke fits only the taller pad; the wide layout's ends at 398.
        draw({40, 450}, {300, 450});
        click(button("writingSave"));
        const QImage picture = savedPicture();
        QCOMPARE(picture.size(), QSize(700, 550));
        QVERIFY(isInk(picture.pixel(150, 450)));
        // The width outlives this test, and others expect a picture 1000 wide.
        AppResponsiveWidget::instance().setWindowWidth(1000);
    }

    void whileSavingTheBarMakesWayForProgress()
    {
        QQuickItem* area = anyItem("padArea");
        QVERIFY(shown("writingSave"));
        area->setProperty("busy", true);
        QTRY_VERIFY(shown("writingPadBusy"));
        QVERIFY(!shown("writingSave"));
        // The pad is shared, so the bar has to come back for other tests.
        area->setProperty("busy", false);
        QTRY_VERIFY(shown("writingSave"));
    }

private:
    QQuickItem* button(const char* name)
    {
        QQuickItem* found = anyItem(name);
        if (!found)
            qWarning("no %s", name);
        return found;
    }

    // A mouse stroke in pad coordinates, in small steps as a hand moves.
    void draw(QPointF from, QPointF to)
    {
        const QPointF start = pad_->mapToScene(from);
        const QPointF end = pad_->mapToScene(to);
        QTest::mousePress(&view_, Qt::LeftButton, Qt::NoModifier, start.toPoint());
        // Step 20 lands exactly on the end point; a 400 pixel stroke moves 20 pixels at a time.
        for (int step = 1; step <= 20; ++step)
            QTest::mouseMove(&view_, (start + (end - start) * (step / 20.0)).toPoint(), 5);
        QTest::mouseRelease(&view_, Qt::LeftButton, Qt::NoModifier, end.toPoint(), 5);
    }

    QRgb screenPixel(QPointF onPad)
    {
        const QImage shot = view_.grabWindow();
        // The grab is in device pixels while scene positions are logical, so at a ratio of 2 a
        // scene x of 240 is read at 480.
        const QPointF scene = pad_->mapToScene(onPad) * view_.devicePixelRatio();
        return shot.pixel(scene.toPoint());
    }

    QImage savedPicture()
    {
        const QByteArray bytes = view_.rootObject()->property("saved").toByteArray();
        if (!bytes.startsWith("\x89PNG"))
            qWarning("the saved bytes are not a PNG");
        // Bytes that cannot be decoded give a null image, whose size of 0 by 0 fails the size
        // checks.
        return QImage::fromData(bytes, "PNG");
    }

    // Owned by the scene, not by the test.
    WritingPad* pad_ = nullptr;
};

MIVORA_VIEW_TEST_MAIN(WritingPadViewTest)
#include "writing_pad_view_test.moc"
