/*
 * Makes and checks the server's credentials: password hashes, random codes, token digests, signed
 * tokens and the key that signs them. A password hash is one text that carries its scheme,
 * iteration count and salt, from which verifyPassword repeats the derivation. PreparedHashes does
 * that slow work ahead and links itself into a chain for its thread, which hashPassword searches
 * before deriving anew. TokenSigner signs and checks tokens with the key it is given, and
 * loadSigningKey reads such a key or creates it on first use.
 */
#include "security/security.h"

#include "base/api_error.h"
#include "base/json_util.h"
#include "base/object_id.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace mivora::server {

namespace {

// The count is written into each hash, so raising it affects new hashes only; older ones are
// checked with their own count.
constexpr int kPbkdf2Iterations = 60000;
// verifyPassword accepts just this length, so changing it would refuse the hashes already stored.
constexpr int kKeyLength = 32;
constexpr std::string_view kHashScheme = "pbkdf2-sha256";

QByteArray randomBytes(int count)
{
    // Rounds up to whole 32-bit words and copies only `count` bytes: 5 bytes draw two words and
    // use the first 5 of their 8.
    std::vector<quint32> words(static_cast<std::size_t>((count + 3) / 4));
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), count);
}

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> fromBase64Url(std::string_view text)
{
    // Refuses "=", "+" and "/" as well, in keeping with what base64Url writes.
    for (const char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// Letters, digits and underscores only, so a name from a token cannot hold a dot or a path
// separator.
bool isDbName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    }
    return true;
}

} // namespace

bool equalConstantTime(std::string_view a, std::string_view b)
{
    // Unequal lengths are marked at the start, since the loop reads missing bytes as 0 and would
    // otherwise match "a" with "a" followed by a zero byte. It runs over the longer text without
    // an early exit.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

namespace {

// The innermost PreparedHashes of this thread. Other threads do not see it, so an object helps
// only the thread that built it and must be destroyed there.
thread_local PreparedHashes* preparedHashes = nullptr;

std::string derivedHash(std::string_view password)
{
    // A fresh salt makes two hashes of one password differ, so hashes are checked by
    // verifyPassword and not compared as texts.
    const QByteArray salt = randomBytes(16);
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
        QByteArray(password.data(), static_cast<qsizetype>(password.size())), salt, kPbkdf2Iterations, kKeyLength);
    return std::string(kHashScheme) + "$" + std::to_string(kPbkdf2Iterations) + "$" + salt.toBase64().toStdString()
        + "$" + key.toBase64().toStdString();
}

} // namespace

PreparedHashes::PreparedHashes(const std::vector<std::string>& passwords)
    : outer_(preparedHashes)
{
    for (const std::string& password : passwords) {
        if (!hashes_.count(password))
            hashes_.emplace(password, derivedHash(password));
    }
    // Linked last: if a derivation throws, the destructor does not run, and the thread would be
    // left pointing at a dead object.
    preparedHashes = this;
}

PreparedHashes::~PreparedHashes()
{
    // Restoring the outer object is right only when scopes end in the reverse order of their
    // start.
    preparedHashes = outer_;
}

std::string hashPassword(std::string_view password)
{
    // Searches from the innermost scope outwards. While a scope lives, repeated calls for a
    // prepared password return the same text, salt included.
    for (const PreparedHashes* prepared = preparedHashes; prepared; prepared = prepared->outer_) {
        if (const auto found = prepared->hashes_.find(std::string(password)); found != prepared->hashes_.end())
            return found->second;
    }
    return derivedHash(password);
}

bool verifyPassword(std::string_view password, std::string_view stored)
{
    const QList<QByteArray> parts = QByteArray(stored.data(), static_cast<qsizetype>(stored.size())).split('$');
    // The scheme is read up to its terminating zero, which holds because kHashScheme views a whole
    // literal.
    if (parts.size() != 4 || parts[0] != QByteArray(kHashScheme.data()))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The upper bound limits how much work a stored text can demand of one check.
    if (!ok || iterations < 1000 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2]);
    const QByteArray expected = QByteArray::fromBase64(parts[3]);
    if (salt.isEmpty() || expected.size() != kKeyLength)
        return false;
    // Uses the stored iteration count, not kPbkdf2Iterations, or hashes made with another count
    // would stop matching.
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
        QByteArray(password.data(), static_cast<qsizetype>(password.size())), salt, iterations, kKeyLength);
    return equalConstantTime(std::string_view(key.constData(), static_cast<std::size_t>(key.size())),
        std::string_view(expected.constData(), static_cast<std::size_t>(expected.size())));
}

// No salt goes in, so one token always gives the same 64 hex characters and can be found by its
// digest.
std::string tokenDigest(std::string_view token)
{
    return QCryptographicHash::hash(
        QByteArray(token.data(), static_cast<qsizetype>(token.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string randomDigits(int count)
{
    std::string out;
    // Each digit is drawn by itself, so a code may begin with 0 and has to stay a text to keep its
    // length.
    for (int i = 0; i < count; ++i)
        out += static_cast<char>('0' + QRandomGenerator::system()->bounded(10));
    return out;
}

std::string randomHex(int bytes)
{
    return randomBytes(bytes).toHex().toStdString();
}

TokenSigner::TokenSigner(QByteArray key)
    : key_(std::move(key))
{
}

QByteArray TokenSigner::sign(const QByteArray& input) const
{
    return QMessageAuthenticationCode::hash(input, key_, QCryptographicHash::Sha256);
}

std::string TokenSigner::issue(
    const std::string& staffId, const std::string& dbName, std::int64_t lifetimeSeconds) const
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // The random "jti" keeps two tokens apart that are issued to the same person within one
    // second.
    Json payload = {
        {"_id", staffId}, {"newDbName", dbName}, {"iat", now}, {"exp", now + lifetimeSeconds}, {"jti", randomHex(8)}};
    const QByteArray header = base64Url(QByteArrayLiteral(R"({"alg":"HS256","typ":"JWT"})"));
    const QByteArray body = base64Url(QByteArray::fromStdString(dumpJson(payload)));
    // The signature covers the encoded parts with their dot, the very bytes that are sent.
    const QByteArray input = header + '.' + body;
    return QByteArray(input + '.' + base64Url(sign(input))).toStdString();
}

// Checks run from cheap to costly: size, shape, encoding, signature, then content. The JSON is
// parsed only after the signature matches, so the claims come from a text signed with this key.
TokenClaims TokenSigner::verify(std::string_view token) const
{
    if (token.size() > 4096)
        throwUnauthorized("Invalid Token");
    const std::size_t first = token.find('.');
    // Without a first dot `second` becomes npos too; searching from npos + 1 would wrap round to
    // the start. A third dot is refused as well.
    const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        throwUnauthorized("Invalid Token");
    const std::string_view headerPart = token.substr(0, first);
    const std::string_view payloadPart = token.substr(first + 1, second - first - 1);
    const std::string_view signaturePart = token.substr(second + 1);
    const auto signature = fromBase64Url(signaturePart);
    const auto headerBytes = fromBase64Url(headerPart);
    const auto payloadBytes = fromBase64Url(payloadPart);
    if (!signature || !headerBytes || !payloadBytes)
        throwUnauthorized("Invalid Token");
    // Signs the received bytes up to the second dot instead of rebuilding them, so key order and
    // spacing in the JSON do not matter.
    const QByteArray expected = sign(QByteArray(token.data(), static_cast<qsizetype>(second)));
    if (!equalConstantTime(std::string_view(expected.constData(), static_cast<std::size_t>(expected.size())),
            std::string_view(signature->constData(), static_cast<std::size_t>(signature->size()))))
        throwUnauthorized("Invalid Token");
    // With exceptions turned off, a broken text gives a discarded value, which is not an object
    // and is refused below.
    const Json header = Json::parse(headerBytes->toStdString(), nullptr, false);
    if (!header.is_object() || textMember(header, "alg") != "HS256")
        throwUnauthorized("Invalid Token");
    const Json payload = Json::parse(payloadBytes->toStdString(), nullptr, false);
    if (!payload.is_object())
        throwUnauthorized("Invalid Token");
    TokenClaims claims;
    claims.staffId = textMember(payload, "_id");
    claims.dbName = textMember(payload, "newDbName");
    const Json* exp = memberOf(payload, "exp");
    if (!isObjectId(claims.staffId) || !isDbName(claims.dbName) || !exp || !exp->is_number_integer())
        throwUnauthorized("Invalid Token");
    claims.expiresAt = exp->get<std::int64_t>();
    // A token ends at its expiry second: issued at 1000 for 60 seconds, it is good through 1059
    // and refused at 1060.
    if (claims.expiresAt <= QDateTime::currentSecsSinceEpoch())
        throwUnauthorized("Token Expired");
    return claims;
}

QByteArray loadSigningKey(const QString& dataFolder)
{
    // The environment wins over the file and is used as raw bytes, while the file holds hex. A
    // value that is too short stops with an error and does not fall back to the file.
    const QByteArray fromEnvironment = qgetenv("MIVORA_SERVER_SECRET");
    if (!fromEnvironment.isEmpty()) {
        if (fromEnvironment.size() < 32)
            throw std::runtime_error("MIVORA_SERVER_SECRET must hold at least 32 bytes");
        return fromEnvironment;
    }
    const QString path = QDir(dataFolder).filePath(QStringLiteral("server.key"));
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the signing key file");
        const QByteArray key = QByteArray::fromHex(existing.readAll().trimmed());
        // A short key is an error and is not replaced: a new key would void the tokens already
        // issued and the secrets sealed under the old one.
        if (key.size() < 32)
            throw std::runtime_error("the signing key file is damaged");
        return key;
    }
    const QByteArray key = randomBytes(32);
    const QByteArray encoded = key.toHex() + '\n';
    const QByteArray nativePath = QFile::encodeName(path);
    // O_EXCL makes the call fail if the file has appeared since the test above, so a key written
    // by another process is not overwritten. Mode 0600 leaves it to the owner alone.
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create the signing key file");
    // A partial write counts as a failure, so the key is returned only once all its bytes were
    // accepted.
    const bool written = ::write(fd, encoded.constData(), static_cast<std::size_t>(encoded.size())) == encoded.size();
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write the signing key file");
    return key;
}

} // namespace mivora::server
