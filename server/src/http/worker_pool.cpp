/*
 * Runs submitted jobs on a fixed set of threads, with a cap on how many of each bounded kind run
 * at once. Workers take general jobs first, then a bounded job whose kind has a free slot. The
 * queues and counters are guarded by mutex_; wake_ calls workers, while quietWake_ calls a keeper
 * thread that returns freed memory to the system after a quiet spell.
 */
#include "http/worker_pool.h"

#include "store/sql_connections.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>

namespace mivora::server {

// ---- worker pool ----------------------------------------------------------------------------------------

WorkerPool::WorkerPool(unsigned workers, Shares shares, std::function<void()> prepareThread)
{
    // Set before the threads start, as workers read the capacities. With a capacity of 0 a kind's
    // jobs would wait forever, hence the minimum of 1.
    searches_.capacity = std::max(1u, shares.searches);
    documents_.capacity = std::max(1u, shares.documents);
    hashing_.capacity = std::max(1u, shares.hashing);
    for (unsigned i = 0; i < std::max(1u, workers); ++i) {
        threads_.emplace_back([this, prepareThread] {
            if (prepareThread)
                prepareThread();
            run();
        });
    }
    keeper_ = std::thread([this] { giveBackWhenQuiet(); });
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that no thread can miss it between testing its condition and going
        // to sleep. Running jobs are finished; those still queued are not run.
        stopping_ = true;
    }
    wake_.notify_all();
    quietWake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
    keeper_.join();
}

void WorkerPool::submit(std::function<void()> job, Kind kind)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        switch (kind) {
        case Kind::Search:
            searches_.jobs.push_back(std::move(job));
            break;
        case Kind::Document:
            documents_.jobs.push_back(std::move(job));
            break;
        case Kind::Hashing:
            hashing_.jobs.push_back(std::move(job));
            break;
        case Kind::General:
            general_.push_back(std::move(job));
            break;
        }
    }
    wake_.notify_one();
}

void WorkerPool::run()
{
    for (;;) {
        std::function<void()> job;
        Queue* taken = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !general_.empty() || readyQueue(); });
            if (stopping_)
                break;
            if (!general_.empty()) {
                job = std::move(general_.front());
                general_.pop_front();
            } else {
                taken = readyQueue();
                job = std::move(taken->jobs.front());
                taken->jobs.pop_front();
                // Counted before the lock is released, so another worker cannot take the same
                // slot.
                ++taken->running;
            }
            ++busy_;
        }
        // Runs without the lock. A job must not throw: the exception would leave the thread's
        // function and end the process.
        job();
        // Destroys what the job captured before the worker counts as idle, so that memory is
        // already free when the keeper trims.
        job = nullptr;
        bool nowQuiet = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (taken)
                --taken->running;
            --busy_;
            freedSince_ = true;
            nowQuiet = quiet();
        }
        // The slot just freed may make a waiting job ready whose own wake-up came while its kind
        // was full.
        if (taken)
            wake_.notify_all();
        if (nowQuiet)
            quietWake_.notify_all();
    }
    SqlConnections::closeThreadConnections();
}

// The order is a priority: with one slot free in each kind, hashing goes before documents and
// documents before searches.
WorkerPool::Queue* WorkerPool::readyQueue()
{
    for (Queue* queue : {&hashing_, &documents_, &searches_}) {
        if (queue->ready())
            return queue;
    }
    return nullptr;
}

bool WorkerPool::quiet() const
{
    return busy_ == 0 && general_.empty() && searches_.jobs.empty() && documents_.jobs.empty() && hashing_.jobs.empty();
}

// What requests freed stays in the allocator's heaps (one per worker) unless given back: once no request has
// run for a moment, the free pages of every heap go back to the system.
void WorkerPool::giveBackWhenQuiet()
{
    constexpr auto kQuietTime = std::chrono::milliseconds(250);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        quietWake_.wait(lock, [this] { return stopping_ || (freedSince_ && quiet()); });
        // wait_for gives true when a job came in or the pool is stopping, so the quiet time starts
        // again from zero.
        if (stopping_)
            return;
        // Still quiet a moment later: no request is under way.
        if (quietWake_.wait_for(lock, kQuietTime, [this] { return stopping_ || !quiet(); }))
            continue;
        // Cleared before the lock is released: a job that ends during the trim sets it again and
        // so brings about another round.
        freedSince_ = false;
        lock.unlock();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        lock.lock();
    }
}

} // namespace mivora::server
