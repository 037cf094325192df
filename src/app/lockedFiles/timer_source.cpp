/*
 * Starts timers either on the real clock or on one moved by hand, behind one interface. Callers
 * take the source from current() and keep the returned handle, whose cancel function stops the
 * timer. The manual source keeps its timers in a map by id, and advance() fires those that fall
 * due.
 */
#include "timer_source.h"

#include <QTimer>

namespace mivora {

namespace {
// Not owned: an installed source must be replaced, or null installed, before it is destroyed.
TimerSource* installed = nullptr;
} // namespace

TimerSource& TimerSource::current()
{
    static SystemTimerSource system;
    return installed ? *installed : system;
}

void TimerSource::install(TimerSource* source)
{
    installed = source;
}

TimerHandle SystemTimerSource::start(std::chrono::milliseconds delay, bool repeat, QObject* context,
                                     std::function<void()> action)
{
    auto* timer = new QTimer(context);
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, repeat, action = std::move(action)] {
        // Asked for before the action, which may destroy the context and the timer with it.
        if (!repeat)
            timer->deleteLater();
        action();
    });
    timer->start(delay);
    // The context may delete the timer before the handle is stopped; the guard is then null and
    // cancelling does nothing.
    QPointer<QTimer> guard(timer);
    return TimerHandle([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

ManualTimerSource::ManualTimerSource(QDateTime start) : now_(std::move(start)) {}

TimerHandle ManualTimerSource::start(std::chrono::milliseconds delay, bool repeat, QObject* context,
                                     std::function<void()> action)
{
    const std::uint64_t id = nextId_++;
    // Whether a context was given is stored apart, because a destroyed context also reads as null.
    timers_.emplace(id, Entry{now_.addMSecs(delay.count()), delay, repeat, context, context != nullptr,
                              std::move(action)});
    return TimerHandle([this, id, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock())
            timers_.erase(id);
    });
}

void ManualTimerSource::advance(std::chrono::milliseconds by)
{
    const QDateTime target = now_.addMSecs(by.count());
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            // On equal due times the lower id wins, so timers fire in the order they were started.
            if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == timers_.end())
            break;
        now_ = next->second.due;
        Entry& entry = next->second;
        if (entry.hasContext && !entry.context) {
            timers_.erase(next);
            continue;
        }
        // Copied out because the entry may be erased, here or by the action itself, before the
        // action ends.
        auto action = entry.action;
        // A repeat of 1000 ms advanced by 2500 fires at 1000 and 2000 and is next due at 3000. The
        // step is at least 1 ms, or a zero interval would keep this loop from ending.
        if (entry.repeat)
            entry.due = entry.due.addMSecs(std::max<qint64>(entry.interval.count(), 1));
        else
            timers_.erase(next);
        action();
    }
    now_ = target;
}

} // namespace mivora
