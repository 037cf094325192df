#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mivora::server {

// Threads that run requests. A request that searches by pattern takes one of a few search slots, one that draws
// a document one of a few document slots and one that hashes or checks a password one of a few hashing slots, so
// that no such kind ever occupies every worker and other requests keep being answered while they run.
class WorkerPool {
public:
    enum class Kind { General, Search, Document, Hashing };

    struct Shares {
        unsigned searches = 1;
        unsigned documents = 1;
        unsigned hashing = 1;
    };

    // Each worker runs `prepareThread` when it starts, before it takes a request.
    WorkerPool(unsigned workers, Shares shares, std::function<void()> prepareThread = {});
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> job, Kind kind);

private:
    // Requests of one kind waiting, and how many of them may run at once.
    struct Queue {
        std::deque<std::function<void()>> jobs;
        unsigned capacity = 0;
        unsigned running = 0;
        bool ready() const { return !jobs.empty() && running < capacity; }
    };

    void run();
    Queue* readyQueue(); // under mutex_: the bounded kind to run next, or null
    bool quiet() const; // under mutex_
    void giveBackWhenQuiet();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> general_;
    Queue searches_;
    Queue documents_;
    Queue hashing_;
    bool stopping_ = false;
    unsigned busy_ = 0; // requests running
    bool freedSince_ = false; // a request ended since the heap was last given back
    std::condition_variable quietWake_;
    std::vector<std::thread> threads_;
    std::thread keeper_;
};

} // namespace mivora::server
