#pragma once

#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QVariantMap>

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace common_utils {

// A sign-in token that cannot be read. The text never includes the token.
class TokenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The payload (second of three base64url sections) of a sign-in token; the signature is not checked. Throws
// TokenError unless there are exactly three sections and the payload is base64url-encoded JSON object text.
mivora::Json decodeTokenText(std::string_view token);
// The longest sign-in token taken from the server; real ones are a few hundred characters.
inline constexpr std::size_t maxTokenLength = 4096;
// True for what can be a sign-in token: text of at most `maxTokenLength` characters, three base64url sections
// separated by "." whose second one reads as a JSON object. Anything else is not stored.
bool isPlausibleToken(const mivora::Json& value);
// The payload of the stored token as a map; throws TokenError when the token is absent or malformed.
QVariantMap decodeToken();
// True when the main store's "token" is text that is not empty after trimming white space.
bool isLoggedIn();

} // namespace common_utils

namespace api_utils {

// The drawer's "Logout": asks "Are you sure?" with "Cancel" and "Logout"; on "Logout" ends the sign-in for every
// other request, tells the server ("entry/logOut"), then signs out locally. A failed request ends it with that
// failure (banner already shown) and the sign-in goes on.
QCoro::Task<> serverLogoutAction();

} // namespace api_utils
