#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mivora::server {

inline constexpr std::size_t kMinPasswordLength = 6;
inline constexpr std::size_t kMaxPasswordLength = 256;

// "pbkdf2-sha256$<iterations>$<salt>$<key>" with a random 16-byte salt (base64 parts).
std::string hashPassword(std::string_view password);
// Hashes made for one request before it takes any lock: while one lives on this thread, hashPassword of one of
// its passwords gives the hash made here instead of hashing again.
class PreparedHashes {
public:
    explicit PreparedHashes(const std::vector<std::string>& passwords);
    ~PreparedHashes();
    PreparedHashes(const PreparedHashes&) = delete;
    PreparedHashes& operator=(const PreparedHashes&) = delete;

private:
    friend std::string hashPassword(std::string_view password);

    std::unordered_map<std::string, std::string> hashes_;
    PreparedHashes* outer_;
};

// Constant-time check against a stored hash; an empty or malformed hash never verifies.
bool verifyPassword(std::string_view password, std::string_view stored);

// SHA-256 hex of a token: what a member's "loginToken" list keeps.
std::string tokenDigest(std::string_view token);

// n random decimal digits from the system's secure source.
std::string randomDigits(int count);
// n random bytes as lower-case hex.
std::string randomHex(int bytes);

bool equalConstantTime(std::string_view a, std::string_view b);

struct TokenClaims {
    std::string staffId;
    std::string dbName;
    std::int64_t expiresAt = 0;
};

// HS256 JSON Web Tokens carrying "_id", "newDbName", "iat" and "exp".
class TokenSigner {
public:
    explicit TokenSigner(QByteArray key);

    std::string issue(const std::string& staffId, const std::string& dbName, std::int64_t lifetimeSeconds) const;
    // Signature, header and claims; throws UnauthorizedError.
    TokenClaims verify(std::string_view token) const;
    const QByteArray& key() const { return key_; }

private:
    QByteArray sign(const QByteArray& input) const;
    QByteArray key_;
};

// The signing key: MIVORA_SERVER_SECRET when set (at least 32 bytes), otherwise "server.key" in the data
// folder, made on first start with owner-only permissions. Throws std::runtime_error when neither works.
QByteArray loadSigningKey(const QString& dataFolder);

} // namespace mivora::server
