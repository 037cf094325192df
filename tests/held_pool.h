#pragma once

#include <QSemaphore>
#include <QThreadPool>

// The global thread pool with its one thread taken: work started on it (pages read off the window's thread)
// waits until `release`. The pool's size is given back at the end.
class HeldPool {
public:
    HeldPool()
        : threads_(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { held_.acquire(); });
    }
    ~HeldPool()
    {
        release();
        QThreadPool::globalInstance()->waitForDone(10000);
        QThreadPool::globalInstance()->setMaxThreadCount(threads_);
    }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    void release()
    {
        if (!released_)
            held_.release();
        released_ = true;
    }

private:
    int threads_;
    QSemaphore held_;
    bool released_ = false;
};
