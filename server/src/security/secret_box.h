#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>

namespace mivora::server {

// Secret fields at rest (the clinic's mail password and messaging key): sealed with a key derived from the
// server's signing key, so a reader of the database file does not see them, and opened only by the server's
// own steps. "sealed1$<nonce>$<text>$<tag>" (base64 parts): HMAC-SHA256 as a keystream in counter mode over
// a random 16-byte nonce, then an HMAC-SHA256 tag over nonce and text with a second derived key.
namespace secret_box {

// Set once when the server starts; until then sealing refuses (ServerError) and opening gives nothing.
void setServerKey(const QByteArray& serverKey);
bool hasKey();

bool isSealed(std::string_view value);
// The sealed form of a non-empty text ("" stays "").
std::string seal(std::string_view plain);
// The plain text, or nothing when the value is not sealed with this server's key or was changed.
std::optional<std::string> open(std::string_view sealed);

} // namespace secret_box

} // namespace mivora::server
