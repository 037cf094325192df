/*
 * Turns failed requests into exceptions that carry a status, a name and a text. Each throw helper
 * fixes the status and name, so its callers choose only the text.
 */
#include "base/api_error.h"

namespace mivora::server {

namespace {

// The client splits the message at every ": ", so a text must not hold another one.
std::string cleanText(std::string text)
{
    for (std::size_t at = text.find(": "); at != std::string::npos; at = text.find(": ", at))
        text.replace(at, 2, " - ");
    // An empty text would leave the message with nothing after the name.
    if (text.empty())
        text = "Request Failed";
    return text;
}

} // namespace

// The base class is built first and from copies; name and text are moved into the members only
// afterwards. Moving them earlier would leave what() with emptied strings.
ApiError::ApiError(int status, std::string name, std::string text, int retryAfterSeconds)
    : std::runtime_error(name + ": " + cleanText(text))
    , status_(status)
    , name_(std::move(name))
    , text_(cleanText(std::move(text)))
    , retryAfter_(retryAfterSeconds)
{
}

void throwValidation(const std::string& text)
{
    throw ApiError(400, "ValidationError", text);
}

void throwNotFound(const std::string& text)
{
    throw ApiError(404, "NotFoundError", text);
}

void throwUnauthorized(const std::string& text)
{
    throw ApiError(401, "UnauthorizedError", text);
}

void throwLimit(const std::string& text)
{
    throw ApiError(400, "LimitError", text);
}

void throwTooLarge(const std::string& text)
{
    throw ApiError(413, "LimitError", text);
}

void throwServerError(const std::string& text)
{
    throw ApiError(500, "ServerError", text);
}

void throwForbidden(const std::string& text)
{
    throw ApiError(403, "ForbiddenError", text);
}

void throwTooManyAttempts(int retryAfterSeconds)
{
    throw ApiError(429, "LimitError", "Too Many Attempts", retryAfterSeconds);
}

} // namespace mivora::server
