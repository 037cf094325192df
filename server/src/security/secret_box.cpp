/*
 * Turns a secret text into one sealed string and back. setServerKey derives one key for the
 * keystream and one for the tag, and has to run before seal or open can work. Both take a copy of
 * the pair under the mutex and compute without holding it. open compares the tag before it
 * decrypts, so a changed value gives nothing instead of garbled text.
 */
#include "security/secret_box.h"

#include "base/api_error.h"

#include <QCryptographicHash>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <mutex>
#include <vector>

namespace mivora::server::secret_box {

namespace {

constexpr std::string_view kPrefix = "sealed1$";
constexpr int kNonceBytes = 16;

struct Keys {
    std::mutex mutex;
    QByteArray encryption;
    QByteArray authentication;
};

Keys& keys()
{
    static Keys instance;
    return instance;
}

QByteArray hmac(const QByteArray& key, const QByteArray& data)
{
    // Qt takes the message first and the key second, the reverse of this helper.
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// XOR undoes itself, so the same call seals and opens. Each 32-byte block is masked with the HMAC
// of the nonce and a four-byte block number, high byte first: 40 bytes use all of block 0 and 8
// bytes of block 1. Under one key a nonce must not repeat, or two texts would share a keystream.
QByteArray keystreamXor(const QByteArray& key, const QByteArray& nonce, const QByteArray& input)
{
    QByteArray out(input.size(), Qt::Uninitialized);
    for (qsizetype offset = 0, block = 0; offset < input.size(); offset += 32, ++block) {
        QByteArray counter = nonce;
        counter.append(static_cast<char>((block >> 24) & 0xFF));
        counter.append(static_cast<char>((block >> 16) & 0xFF));
        counter.append(static_cast<char>((block >> 8) & 0xFF));
        counter.append(static_cast<char>(block & 0xFF));
        const QByteArray stream = hmac(key, counter);
        for (qsizetype i = 0; i < 32 && offset + i < input.size(); ++i)
            out[offset + i] = static_cast<char>(input[offset + i] ^ stream[i]);
    }
    return out;
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the whole length, so the time taken does not show where the
    // first one lies.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Copying both under one lock keeps a caller from mixing the halves of two different settings.
std::pair<QByteArray, QByteArray> currentKeys()
{
    Keys& k = keys();
    const std::lock_guard<std::mutex> lock(k.mutex);
    return {k.encryption, k.authentication};
}

} // namespace

void setServerKey(const QByteArray& serverKey)
{
    Keys& k = keys();
    const std::lock_guard<std::mutex> lock(k.mutex);
    // The two labels make the derived keys differ. Changing a label, or the server key, leaves
    // values sealed earlier unopenable.
    k.encryption = hmac(serverKey, QByteArrayLiteral("clinic secret fields: encryption"));
    k.authentication = hmac(serverKey, QByteArrayLiteral("clinic secret fields: authentication"));
}

bool hasKey()
{
    return !currentKeys().first.isEmpty();
}

bool isSealed(std::string_view value)
{
    return value.substr(0, kPrefix.size()) == kPrefix;
}

std::string seal(std::string_view plain)
{
    // An empty text returns before the key is looked at, so a field can be cleared even when no
    // key is set.
    if (plain.empty())
        return {};
    const auto [encryption, authentication] = currentKeys();
    if (encryption.isEmpty())
        throwServerError("Secret Storage Unavailable");
    std::vector<quint32> words(kNonceBytes / 4);
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray nonce(reinterpret_cast<const char*>(words.data()), kNonceBytes);
    const QByteArray text
        = keystreamXor(encryption, nonce, QByteArray(plain.data(), static_cast<qsizetype>(plain.size())));
    // The tag covers the encrypted text, not the plain one; the nonce is copied first because
    // append changes its object.
    const QByteArray tag = hmac(authentication, QByteArray(nonce).append(text));
    return std::string(kPrefix) + nonce.toBase64().toStdString() + "$" + text.toBase64().toStdString() + "$"
        + tag.toBase64().toStdString();
}

std::optional<std::string> open(std::string_view sealed)
{
    if (!isSealed(sealed))
        return std::nullopt;
    const auto [encryption, authentication] = currentKeys();
    if (encryption.isEmpty())
        return std::nullopt;
    // "$" does not occur in base64, so a sealed value splits into exactly three parts.
    const QList<QByteArray> parts
        = QByteArray(sealed.data() + kPrefix.size(), static_cast<qsizetype>(sealed.size() - kPrefix.size())).split('$');
    if (parts.size() != 3)
        return std::nullopt;
    const QByteArray nonce = QByteArray::fromBase64(parts[0]);
    const QByteArray text = QByteArray::fromBase64(parts[1]);
    const QByteArray tag = QByteArray::fromBase64(parts[2]);
    // The tag is made over nonce and text joined together, so the fixed nonce size is what pins
    // the border between them.
    if (nonce.size() != kNonceBytes || !sameBytes(hmac(authentication, QByteArray(nonce).append(text)), tag))
        return std::nullopt;
    return keystreamXor(encryption, nonce, text).toStdString();
}

} // namespace mivora::server::secret_box
