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

using view_test::findItem;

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
        QObject::connect(&engine, &mivora::engine::Engine::readyToShow, &window, [&] {
            pageAtReady = engine.rootItem() && findItem(engine.rootItem(), QStringLiteral("splashPage"));
            renderedAtReady = rendered;
            window.show();
        });
        QSignalSpy ready(&engine, &mivora::engine::Engine::readyToShow);
        QSignalSpy firstFrame(&engine, &mivora::engine::Engine::firstFrameDrawn);
        QVERIFY2(engine.run(), qPrintable(engine.errorString()));
        QVERIFY(ready.wait(view_test::scaled(5000)));
        QVERIFY2(pageAtReady, "shown before its first page was built");
        QCOMPARE(renderedAtReady, 0);

        QVERIFY(firstFrame.wait(view_test::scaled(5000)));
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
