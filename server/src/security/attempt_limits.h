#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace mivora::server {

// Counts attempts per key (a contact, an account, a client address) in a sliding window. Once a key has
// used up its attempts, requests with it are refused with 429 "LimitError: Too Many Attempts" and a
// Retry-After of the seconds until its oldest attempt leaves the window. Safe to use from several threads.
class AttemptLimits {
public:
    struct Rule {
        int attempts;
        std::chrono::seconds window;
    };

    // Throws when the key has no attempt left.
    void require(const std::string& key, Rule rule);
    // Counts one attempt.
    void record(const std::string& key, Rule rule);
    // require, then record.
    void take(const std::string& key, Rule rule);
    // Forgets the key's attempts (a successful sign-in clears its failures).
    void clear(const std::string& key);

private:
    using Clock = std::chrono::steady_clock;
    void prune(std::deque<Clock::time_point>& times, Rule rule, Clock::time_point now);
    void sweep(Clock::time_point now);
    void requireLocked(const std::string& key, Rule rule, Clock::time_point now);
    void recordLocked(const std::string& key, Rule rule, Clock::time_point now);

    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> attempts_;
    std::unordered_map<std::string, std::chrono::seconds> windows_;
};

// The server's limits: code requests, code guesses and sign-in failures, each per contact or account and per
// client address.
namespace limits {
inline constexpr AttemptLimits::Rule kCodeRequestsPerContact{3, std::chrono::minutes(10)};
inline constexpr AttemptLimits::Rule kCodeRequestsPerAddress{10, std::chrono::minutes(10)};
inline constexpr AttemptLimits::Rule kCodeGuessesPerContact{10, std::chrono::hours(1)};
inline constexpr AttemptLimits::Rule kCodeGuessesPerAddress{20, std::chrono::hours(1)};
inline constexpr AttemptLimits::Rule kSignInFailuresPerAccount{5, std::chrono::minutes(15)};
inline constexpr AttemptLimits::Rule kSignInFailuresPerAddress{30, std::chrono::minutes(15)};
} // namespace limits

} // namespace mivora::server
