#include "memory_release.h"

#include <QQmlEngine>
#include <QQuickWindow>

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
    if (window_)
        window_->releaseResources();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    emit released();
}
