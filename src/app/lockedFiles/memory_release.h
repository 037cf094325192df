#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QQmlEngine;
class QQuickWindow;

// What a left screen kept goes back once the screens have been still for a while: the QML engine's compiled
// components that nothing uses any more, the script heap's garbage, the window's scene graph caches (glyphs and
// textures nothing shows now, rebuilt when shown again), the idle worker threads with what they keep per thread,
// and, with glibc, the allocator's free pages (freed memory otherwise stays with the process). A quick back and
// forth releases once, after the last leave.
class MemoryRelease : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds quietTime{3000};

    MemoryRelease(QQmlEngine& engine, QQuickWindow* window);

    // A screen was left: the release runs when no other screen has been left for the quiet time.
    void screenLeft();

signals:
    void released();

private:
    void release();

    QQmlEngine& engine_;
    QPointer<QQuickWindow> window_;
    QTimer quiet_;
};
