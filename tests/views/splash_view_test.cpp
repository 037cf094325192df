// Starts the real application entry offscreen, as the host does, and looks at what a person would see.

#include "view_fixture.h"
#include <mivora/engine.h>

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Items a StackView shows are children of its items, not QObject children: the lookup walks the item tree.
using view_test::findItem;

namespace {
using view_test::home;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class SplashViewTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartShowsSplashAndWritesDefaults()
    {
        QQuickWindow window;
        QString error;
        // The first page is built while the window is still hidden.
        const std::unique_ptr<mivora::engine::Engine> started = view_test::startApp(window, error, false);
        QVERIFY2(started, qPrintable(error));
        mivora::engine::Engine& engine = *started;

        QQuickItem* root = engine.rootItem();
        QVERIFY(root);
        QTRY_VERIFY(findItem(root, QStringLiteral("splashPage")));
        QVERIFY(findItem(root, QStringLiteral("splashPage"))->isVisible());
        // The logo of the dark theme (the first start's default), found in the data folder.
        QQuickItem* logo = findItem(root, QStringLiteral("splashLogo"));
        QVERIFY(logo);
        QTRY_COMPARE(logo->property("status").toInt(), 1); // Image.Ready
        QVERIFY(logo->property("source").toUrl().path().endsWith(QStringLiteral("/assets/images/logoDark.png")));
        QCOMPARE(findItem(root, QStringLiteral("splashPoweredBy"))->property("text").toString(),
                 QStringLiteral("Pellary Works"));
        QCOMPARE(root->width(), 1280.0);

        // The icon fonts the screens name are loaded from the data folder.
        const QStringList families = QFontDatabase::families();
        for (const char* family : {"FontAwesome", "Font Awesome 5 Free", "Ionicons", "Material Icons", "Feather"})
            QVERIFY2(families.contains(QLatin1String(family)), family);

        // First start: both stores created, the display defaults in their order, the main store empty.
        const QString documents = home->filePath(QStringLiteral("Documents"));
        QTRY_COMPARE(readFile(documents + QStringLiteral("/mivoStyleStore.gs")),
                     QByteArray(R"({"isDarkMode":true,"isSecondLanguage":false,"showDesktopSideBar":true,)"
                                R"("isFirstLaunch":true})"));
        QCOMPARE(readFile(documents + QStringLiteral("/mivSuiteStore01.gs")), QByteArray("{}"));

        // With no token the wait leads to the walkthrough, which slides in from the right while it fades in,
        // over a second.
        window.show();
        QQuickItem* walkthrough = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((walkthrough = findItem(root, QStringLiteral("walkthroughPage"))), 10000);
        const qreal firstX = walkthrough->x();
        const qreal firstOpacity = walkthrough->opacity();
        QElapsedTimer sliding;
        sliding.start();
        QTRY_VERIFY_WITH_TIMEOUT(walkthrough->x() == 0 && walkthrough->opacity() == 1, 10000);
        QVERIFY2(firstX > root->width() / 2, qPrintable(QString::number(firstX)));
        QVERIFY2(firstOpacity < 0.5, qPrintable(QString::number(firstOpacity)));
        QVERIFY2(sliding.elapsed() >= 800, qPrintable(QString::number(sliding.elapsed())));
    }
};

MIVORA_VIEW_TEST_MAIN(SplashViewTest)

#include "splash_view_test.moc"
