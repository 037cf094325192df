// The first frame: the window is shown once its first page is built, and its first frame is the one drawn on
// screen. Nothing is rendered while it is hidden (no offscreen grab before the real frame).

#include "view_fixture.h"
#include <mivora/engine.h>

#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

#include <dlfcn.h>

using view_test::findItem;

namespace {

// Whether the shared library of that file name is loaded in this process (loading nothing).
bool libraryLoaded(const char* fileName)
{
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

} // namespace

class FirstFrameViewTest : public QObject {
    Q_OBJECT
private slots:
    void theFirstFrameIsDrawnOnceWithItsPageBuilt()
    {
        QQuickWindow window;
        window.resize(1280, 720);
        std::atomic<int> rendered = 0;
        QObject::connect(
            &window, &QQuickWindow::afterRendering, &window, [&rendered] { ++rendered; }, Qt::DirectConnection);
        const QFileInfo library(QStringLiteral(MIVORA_APP_LIBRARY));
        mivora::engine::StartupRecord startup;
        startup.dataFolder = library.absolutePath();
        startup.assetFolder = library.absolutePath() + QStringLiteral("/assets");
        startup.appLibraryPath = library.absoluteFilePath();
        mivora::engine::Engine engine(startup, &window);
        bool pageAtReady = false;
        int renderedAtReady = -1;
        QStringList loadedAtReady;
        QObject::connect(&engine, &mivora::engine::Engine::readyToShow, &window, [&] {
            pageAtReady = engine.rootItem() && findItem(engine.rootItem(), QStringLiteral("splashPage"));
            renderedAtReady = rendered;
            // What the first page does not draw: the file dialog's module, the image-format plugins (the logo is
            // read in its own format) and Qt Pdf and Qt Svg behind them.
            for (const char* library : {"libQt6QuickDialogs2.so.6", "libqsvg.so", "libqpdf.so", "libqjpeg.so",
                     "libQt6Pdf.so.6", "libQt6Svg.so.6"}) {
                if (libraryLoaded(library))
                    loadedAtReady << QString::fromLatin1(library);
            }
            window.show();
        });
        QSignalSpy ready(&engine, &mivora::engine::Engine::readyToShow);
        QSignalSpy firstFrame(&engine, &mivora::engine::Engine::firstFrameDrawn);
        QVERIFY2(engine.run(), qPrintable(engine.errorString()));
        QVERIFY(ready.wait(view_test::scaled(5000)));
        QVERIFY2(pageAtReady, "shown before its first page was built");
        QCOMPARE(renderedAtReady, 0);
        QVERIFY2(loadedAtReady.isEmpty(), qPrintable(loadedAtReady.join(u", ")));
        QCOMPARE(findItem(engine.rootItem(), QStringLiteral("splashLogo"))->property("status").toInt(), 1);

        QVERIFY(firstFrame.wait(view_test::scaled(5000)));
        // The photo picker is ready once the first frame is on the screen.
        QTRY_VERIFY(engine.rootItem()->findChild<QObject*>(QStringLiteral("imagePickerDialog")));
        QVERIFY(rendered >= 1);
        QTest::qWait(200);
        window.update();
        QTRY_VERIFY(rendered >= 2);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(firstFrame.count(), 1);
    }
};

MIVORA_VIEW_TEST_MAIN(FirstFrameViewTest)

#include "first_frame_view_test.moc"
