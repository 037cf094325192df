#pragma once

#include "base/json_util.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace mivora::server {

class ServerContext;

// What the next replies of an operation do instead of the usual: fail with a status and message, arrive
// late, or break off after the status line (the connection is closed without a usable reply).
struct ReplyDirective {
    enum class Action { Fail, Delay, Drop };
    Action action = Action::Fail;
    int status = 500;
    std::string message = "ServerError: Test Failure";
    int delayMs = 0;
    int remaining = 1; // replies it applies to (fail, delay)
    std::int64_t untilMs = 0; // drop: every request until this time (ms since the epoch)
};

// Test controls: off unless the server was started with --test-controls. Then POST
// "tarnWell/_test/control" takes {"action": ...} (see server/README.md) and every API request is logged,
// its passwords, tokens and codes replaced by "***".
class TestControls {
public:
    explicit TestControls(bool enabled)
        : enabled_(enabled)
    {
    }

    bool enabled() const { return enabled_; }

    // The directive for this reply of the operation, if one is pending.
    std::optional<ReplyDirective> takeDirective(const std::string& operation);
    void logRequest(const std::string& method, const std::string& path, const Json& body, int status);

    // Runs one control request; ValidationError for an unknown action.
    Json control(const Json& request, ServerContext& server);

    // The exit code the server is to end with when it would end with 0 (the "exitCode" control), for tests of
    // how a test sees a server that ends badly.
    int exitCode() const { return exitCode_; }

    // The body with every value under a password, token, secret or code key replaced by "***".
    static Json redact(const Json& body);

private:
    bool enabled_;
    std::mutex mutex_;
    std::map<std::string, std::deque<ReplyDirective>> directives_;
    std::deque<Json> log_;
    std::int64_t sequence_ = 0;
    std::atomic<int> exitCode_ = 0;
};

} // namespace mivora::server
