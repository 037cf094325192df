/*
 * Keeps a queue of attempt times for each key, oldest at the front, and refuses a key whose queue
 * is full within its window. require, record and take lock the mutex and then call the Locked
 * methods, which rely on it being held. windows_ remembers the window last recorded for a key, so
 * sweep can age entries without being given a rule.
 */
#include "security/attempt_limits.h"

#include "base/api_error.h"

#include <algorithm>

namespace mivora::server {

namespace {

constexpr std::size_t kSweepAbove = 50000;

} // namespace

void AttemptLimits::prune(std::deque<Clock::time_point>& times, Rule rule, Clock::time_point now)
{
    // Times are added in rising order, so the loop can stop at the first one still inside the
    // window.
    while (!times.empty() && times.front() + rule.window <= now)
        times.pop_front();
}

void AttemptLimits::sweep(Clock::time_point now)
{
    for (auto it = attempts_.begin(); it != attempts_.end();) {
        const auto window = windows_[it->first];
        // prune reads only the window, so the attempts of this rule may be 0.
        prune(it->second, Rule{0, window}, now);
        if (it->second.empty()) {
            // This erase comes first because it reads the key through the iterator that the next
            // line invalidates.
            windows_.erase(it->first);
            it = attempts_.erase(it);
        } else {
            ++it;
        }
    }
}

void AttemptLimits::requireLocked(const std::string& key, Rule rule, Clock::time_point now)
{
    const auto it = attempts_.find(key);
    if (it == attempts_.end())
        return;
    prune(it->second, rule, now);
    if (static_cast<int>(it->second.size()) < rule.attempts)
        return;
    const auto wait = std::chrono::duration_cast<std::chrono::seconds>(it->second.front() + rule.window - now);
    // The cast cuts off fractions, so one is added: 89.4 seconds left are reported as 90.
    throwTooManyAttempts(std::max<int>(1, static_cast<int>(wait.count()) + 1));
}

void AttemptLimits::recordLocked(const std::string& key, Rule rule, Clock::time_point now)
{
    if (attempts_.size() > kSweepAbove)
        sweep(now);
    auto& times = attempts_[key];
    windows_[key] = rule.window;
    prune(times, rule, now);
    times.push_back(now);
    // Keeps the newest attempts, so further failures push the end of the wait back.
    while (static_cast<int>(times.size()) > rule.attempts)
        times.pop_front();
}

void AttemptLimits::require(const std::string& key, Rule rule)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    requireLocked(key, rule, Clock::now());
}

void AttemptLimits::record(const std::string& key, Rule rule)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    recordLocked(key, rule, Clock::now());
}

void AttemptLimits::take(const std::string& key, Rule rule)
{
    // One lock spans both steps, so two threads cannot both take the last attempt.
    const std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    requireLocked(key, rule, now);
    recordLocked(key, rule, now);
}

void AttemptLimits::clear(const std::string& key)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    attempts_.erase(key);
    windows_.erase(key);
}

} // namespace mivora::server
