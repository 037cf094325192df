#include "memory_release.h"

#include <QQmlEngine>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

MemoryRelease::MemoryRelease(QQmlEngine& engine)
    : QObject(&engine)
    , engine_(engine)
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
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    emit released();
}
