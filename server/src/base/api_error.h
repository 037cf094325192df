#pragma once

#include <stdexcept>
#include <string>

namespace mivora::server {

// A failed request: HTTP status and the "<ErrorName>: <text>" message of the reply.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, std::string name, std::string text, int retryAfterSeconds = 0);

    int status() const { return status_; }
    const std::string& name() const { return name_; }
    const std::string& text() const { return text_; }
    // For 429: how long the client should wait.
    int retryAfterSeconds() const { return retryAfter_; }
    // Exactly one ": " between name and text.
    std::string message() const { return name_ + ": " + text_; }

private:
    int status_;
    std::string name_;
    std::string text_;
    int retryAfter_ = 0;
};

[[noreturn]] void throwValidation(const std::string& text); // 400 ValidationError
[[noreturn]] void throwNotFound(const std::string& text); // 404 NotFoundError
[[noreturn]] void throwUnauthorized(const std::string& text); // 401 UnauthorizedError, token problems only
[[noreturn]] void throwLimit(const std::string& text); // 400 LimitError
[[noreturn]] void throwTooLarge(const std::string& text); // 413 LimitError
[[noreturn]] void throwServerError(const std::string& text); // 500 ServerError
[[noreturn]] void throwForbidden(const std::string& text); // 403 ForbiddenError
[[noreturn]] void throwTooManyAttempts(int retryAfterSeconds); // 429 LimitError: Too Many Attempts

} // namespace mivora::server
