#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QQmlEngine;

// What a left screen kept goes back once the screens have been still for a while: the QML engine's compiled
// components that nothing uses any more, the script heap's garbage, and, with glibc, the allocator's free pages
// (freed memory otherwise stays with the process). A quick back and forth releases once, after the last leave.
class MemoryRelease : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds quietTime{3000};

    explicit MemoryRelease(QQmlEngine& engine);

    // A screen was left: the release runs when no other screen has been left for the quiet time.
    void screenLeft();

signals:
    void released();

private:
    void release();

    QQmlEngine& engine_;
    QTimer quiet_;
};
