// The yardstick for start-up: a bare Qt Quick Material window of the host's size with a tool bar and a tab
// bar, and nothing else. With MIVORA_STARTUP_TIMING set it reports its first frame as the application does, with
// MIVORA_FRAME_LOG every frame.

#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <memory>
#include <utility>

// Builds the window from inline QML and stamps its frames from signal handlers that objectCreated
// attaches to the root window. The environment switches are read once, before loading, and
// captured by value. Control then stays in the event loop until the application quits, and its
// code becomes the exit status.
int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    const bool timing = qEnvironmentVariableIsSet("MIVORA_STARTUP_TIMING");
    const bool frames = qEnvironmentVariableIsSet("MIVORA_FRAME_LOG");
    // Connected ahead of loadData, which can create the window and emit this signal before it
    // returns.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &application, [timing, frames](QObject* object) {
        // The object is null when creation fails, so the cast gives null and neither handler is
        // attached.
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (window && frames) {
            // Direct, so the time is taken on the thread that emits the signal, without waiting
            // for the window's event loop.
            QObject::connect(
                window, &QQuickWindow::frameSwapped, window,
                [] {
                    std::fprintf(stderr, "mivora: frame at %lld ms since the epoch\n",
                        static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                    std::fflush(stderr);
                },
                Qt::DirectConnection);
        }
        if (!window || !timing)
            return;
        // On the heap because the flag must outlive this handler, which returns before the frames
        // arrive.
        auto reported = std::make_shared<bool>(false);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [reported] {
                // exchange returns the old value: false on the first frame, which prints, then
                // true on later ones, which return here.
                if (std::exchange(*reported, true))
                    return;
                std::fprintf(stderr, "mivora: first frame at %lld ms since the epoch\n",
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stderr);
            },
            Qt::QueuedConnection);
    });
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    x: 10; y: 10; width: 1280; height: 720
    visible: true
    title: "bare"
    header: ToolBar {
        Label { anchors.centerIn: parent; text: "MIVORA" }
    }
    TabBar {
        width: parent.width
        TabButton { text: "One" }
        TabButton { text: "Two" }
        TabButton { text: "Three" }
    }
}
)");
    // No root object means the QML failed to load, and exec would wait with no window to close.
    if (engine.rootObjects().isEmpty())
        return 1;
    return application.exec();
}
