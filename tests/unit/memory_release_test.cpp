// What the quiet-time release gives back besides the engine's and the window's caches, without a view.

#include "../held_pool.h"
#include "memory_release.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> workerThreadsEnded{0};

// Stands for what a worker keeps per thread (a reader's buffers kept for the next reply): it goes only when its
// thread ends.
struct KeptPerThread {
    bool used = false;
    ~KeptPerThread()
    {
        if (used)
            ++workerThreadsEnded;
    }
};

thread_local KeptPerThread keptPerThread;

bool releaseOnce(QQmlEngine& engine)
{
    auto* memory = new MemoryRelease(engine, nullptr);
    QSignalSpy released(memory, &MemoryRelease::released);
    memory->screenLeft();
    return released.wait(static_cast<int>(MemoryRelease::quietTime.count()) + 5000);
}

} // namespace

TEST(MemoryReleaseTest, IdleWorkerThreadsEndWithWhatTheyKept)
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    ASSERT_TRUE(pool.waitForDone(5000));
    workerThreadsEnded = 0;
    std::atomic<bool> ran{false};
    pool.start([&ran] {
        keptPerThread.used = true;
        ran = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran && pool.activeThreadCount() == 0; }, 5000));
    // An idle worker waits for the next piece of work with what it kept.
    QTest::qWait(200);
    EXPECT_EQ(workerThreadsEnded, 0);

    QQmlEngine engine;
    ASSERT_TRUE(releaseOnce(engine));
    // A thread's own objects go a moment after the thread reports itself finished.
    EXPECT_TRUE(QTest::qWaitFor([] { return workerThreadsEnded == 1; }, 2000));

    // Work after the release starts a worker again.
    std::atomic<bool> again{false};
    pool.start([&again] { again = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(again); }, 5000));
}

TEST(MemoryReleaseTest, WorkQueuedOrRunningIsNotWaitedFor)
{
    HeldPool held;
    std::atomic<bool> done{false};
    QThreadPool::globalInstance()->start([&done] { done = true; });
    QQmlEngine engine;
    EXPECT_TRUE(releaseOnce(engine));
    EXPECT_FALSE(done);
    held.release();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    EXPECT_TRUE(done);
}
