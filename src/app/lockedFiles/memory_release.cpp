#include "memory_release.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QRunnable>
#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

MemoryRelease::MemoryRelease(QQmlEngine& engine, QQuickWindow* window)
    : QObject(&engine)
    , engine_(engine)
    , window_(window)
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(quietTime);
    connect(&quiet_, &QTimer::timeout, this, &MemoryRelease::release);
}

void MemoryRelease::screenLeft()
{
    quiet_.start();
}

void MemoryRelease::release()
{
    engine_.collectGarbage();
    engine_.trimComponentCache();
    if (window_) {
        window_->releaseResources();
#if defined(__GLIBC__)
        // The next frame, whenever the screen next changes, builds again what the shown screen draws with (its
        // pipelines, with a software GL driver compiled in the render thread's allocator arena) and frees what the
        // build used; those pages go back after its swap, or they stay with the arena. No frame is asked for: a
        // still screen stays without frames.
        window_->scheduleRenderJob(QRunnable::create([] { malloc_trim(0); }), QQuickWindow::AfterSwapStage);
#endif
    }
    // The idle workers end, unless work is queued or running (nothing is waited for): a worker that decoded a reply
    // keeps the buffers its reads keep for the next one and its own allocator arena. Work starts a worker again.
    QThreadPool::globalInstance()->waitForDone(0);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    emit released();
}
