#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace mivora {

// A started timer; stopping it (or dropping the handle) cancels it.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    TimerHandle(TimerHandle&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    TimerHandle& operator=(TimerHandle&& other) noexcept
    {
        if (this != &other) {
            stop();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() { stop(); }

    void stop()
    {
        if (auto cancel = std::exchange(cancel_, {}))
            cancel();
    }
    bool active() const { return static_cast<bool>(cancel_); }
    // Forgets the timer without cancelling it (for a one-shot that must outlive its starter).
    void release() { cancel_ = {}; }

private:
    std::function<void()> cancel_;
};

// Every timer of the application and the current time come from here, so tests can run the long waits
// (banners, notices, the day-change check, the network watch) without waiting.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual QDateTime now() const = 0;
    // Runs `action` once after `delay` (or every `delay` when `repeat`), unless `context` is gone or the
    // handle was stopped.
    virtual TimerHandle start(std::chrono::milliseconds delay, bool repeat, QObject* context,
                              std::function<void()> action) = 0;

    TimerHandle singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)
    {
        return start(delay, false, context, std::move(action));
    }
    TimerHandle periodic(std::chrono::milliseconds interval, QObject* context, std::function<void()> action)
    {
        return start(interval, true, context, std::move(action));
    }

    // The source in use: the real one unless a test installed another.
    static TimerSource& current();
    static void install(TimerSource* source); // nullptr puts the real one back
};

// Real time over QTimer.
class SystemTimerSource final : public TimerSource {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    TimerHandle start(std::chrono::milliseconds delay, bool repeat, QObject* context,
                      std::function<void()> action) override;
};

// Manual time for tests: nothing fires until `advance` moves the clock past a timer's due time; timers fire in
// due order, one at a time, with the clock set to their due time.
class ManualTimerSource final : public TimerSource {
public:
    explicit ManualTimerSource(QDateTime start = QDateTime(QDate(2026, 3, 7), QTime(9, 0)));
    QDateTime now() const override { return now_; }
    TimerHandle start(std::chrono::milliseconds delay, bool repeat, QObject* context,
                      std::function<void()> action) override;

    void advance(std::chrono::milliseconds by);
    void setNow(const QDateTime& now) { now_ = now; }
    int pendingCount() const { return static_cast<int>(timers_.size()); }

private:
    struct Entry {
        QDateTime due;
        std::chrono::milliseconds interval;
        bool repeat;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> action;
    };
    QDateTime now_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Entry> timers_;
    // Handles may outlive the clock (a permanent controller keeps its timer); they check this first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace mivora
