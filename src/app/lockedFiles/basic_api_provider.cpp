#include "basic_api_provider.h"

#include "app_config.h"
#include "banner_service.h"
#include "session_actions.h"
#include "sign_in_session.h"
#include "storage_utils.h"
#include "timer_source.h"
#include "whole_rules.h"
#include "worker_task.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>

#include <QCryptographicHash>
#include <QHash>
#include <QIODevice>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

using mivora::Json;

namespace api_utils {

namespace {

// A refusal that names a field by its key ("Invalid transAmount", "staffContact Already Exists", "valueName
// Required") names it in words: the label a person knows for the money keys and the whole numbers of a form, the
// key's words otherwise ("Invalid nowEntryType" is "Invalid Now Entry Type").
QString inWords(const QString& text)
{
    static const QRegularExpression refusal(
        QStringLiteral("^(?:Invalid ([a-z][A-Za-z0-9]*)|([a-z][A-Za-z0-9]*) (Required|Already Exists))$"));
    const QRegularExpressionMatch match = refusal.match(text);
    if (!match.hasMatch())
        return text;
    const bool invalid = match.capturedLength(1) > 0;
    const QString key = match.captured(invalid ? 1 : 2);
    static const QHash<QString, QString> words{
        {QStringLiteral("transAmount"), QStringLiteral("Amount")},
        {QStringLiteral("caseAdvanceAmt"), QStringLiteral("Case Appointment Advance Amount")},
        {QStringLiteral("discount"), QStringLiteral("Medicine Discount Percent (%)")},
        {QStringLiteral("dayPrice"), QStringLiteral("Medicine Charges")},
        {QStringLiteral("priceValue"), QStringLiteral("Consultation Charges")},
        {QStringLiteral("walletAmount"), QStringLiteral("Wallet Amount")},
    };
    QString named;
    if (const auto known = words.constFind(key); known != words.constEnd()) {
        named = *known;
    } else if (const QString wholeNumber = form_rules::wholeWords(key); !wholeNumber.isEmpty()) {
        named = wholeNumber;
    } else {
        for (const QChar c : key) {
            if (c.isUpper() && !named.isEmpty())
                named += u' ';
            named += named.isEmpty() ? c.toUpper() : c;
        }
    }
    if (invalid)
        return QStringLiteral("Invalid ") + named;
    return named + u' ' + match.captured(3);
}

} // namespace

QString failureText(int status, const Json& body)
{
    QString text;
    if (body.is_object()) {
        const auto it = body.find("message");
        if (it != body.end() && it->is_string()) {
            const QStringList pieces = QString::fromStdString(it->get<std::string>()).split(QStringLiteral(": "));
            if (pieces.size() == 1)
                text = pieces.front();
            else if (pieces.front() == QStringLiteral("UnauthorizedError"))
                text = QString::fromUtf16(invalidLogin);
            else
                text = pieces.at(1);
        }
    }
    if (!text.trimmed().isEmpty())
        return inWords(text);
    if (status == 502 || status == 503 || status == 504)
        return QString::fromUtf16(serverNotAvailable);
    return QStringLiteral("Server Error (%1)").arg(status);
}

std::optional<AlreadySaved> alreadySaved(const std::exception& failure)
{
    const auto* error = dynamic_cast<const ApiError*>(&failure);
    if (!error || error->status() != 409 || !error->reply().is_object())
        return std::nullopt;
    const Json& reply = error->reply();
    if (const auto message = reply.find("message");
        message == reply.end() || *message != "ConflictError: This Form Was Already Saved")
        return std::nullopt;
    AlreadySaved out;
    if (const auto data = reply.find("data"); data != reply.end() && data->is_object()) {
        if (const auto id = data->find("_id"); id != data->end() && id->is_string())
            out.storedId = QString::fromStdString(id->get<std::string>());
        if (const auto sent = data->find("requestFingerprint"); sent != data->end() && sent->is_string())
            out.storedRequest = QByteArray::fromStdString(sent->get<std::string>()).toLower();
    }
    return out;
}

QByteArray jsonBytes(const Json& body)
{
    return QByteArray::fromStdString(body.dump());
}

QByteArray requestFingerprint(const QString& operation, const Json& body)
{
    QByteArray bytes;
    try {
        bytes = jsonBytes(body);
    } catch (const std::exception&) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(operation.toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(bytes);
    return hash.result().toHex();
}

LoadFailure loadFailureOf(const std::exception& failure)
{
    const auto* error = dynamic_cast<const ApiError*>(&failure);
    if (!error)
        return {.connection = false, .text = {}};
    return {.connection = error->connectionFailed(), .text = error->shownText()};
}

bool endsSignIn(const QString& shownText)
{
    return shownText == QString::fromUtf16(invalidLogin) || shownText == QString::fromUtf16(invalidToken);
}

void failInvalidReply(const std::exception& cause)
{
    const QString text = QString::fromUtf16(invalidServerReply);
    common_widgets::myMaterialBanner(text, u"error");
    throw ApiError(std::string("InvalidReplyError: ") + cause.what(), text);
}

std::string replyMemberText(const Json& reply, const char* key, const char* inner)
{
    if (!reply.is_object() || !reply.contains(key))
        throw mivora::DecodeError("reply", key, "missing");
    const Json& value = reply.at(key);
    if (!inner)
        return value.dump();
    if (!value.is_object() || !value.contains(inner))
        throw mivora::DecodeError("reply", std::string(key) + "." + inner, "missing");
    return value.at(inner).dump();
}

} // namespace api_utils

namespace {

using api_utils::ApiError;

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Replies at least this long are parsed on a worker thread.
constexpr qsizetype parseOnWorkerFrom = 256 * 1024;
// The most the HTTP client holds of a reply before it is read.
constexpr qint64 readChunk = 1024 * 1024;

// A request body that can be read once. Qt's HTTP layer sends a request again by itself when the connection
// breaks before the reply; it rewinds the body first, and this body refuses to rewind once any of it has gone
// out. The request then fails, and a write whose outcome is unknown never reaches the server twice.
class OneShotBody final : public QIODevice {
public:
    OneShotBody(QByteArray bytes, QObject* parent)
        : QIODevice(parent)
        , bytes_(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return bytes_.size(); }
    bool seek(qint64 position) override { return position >= pos() && QIODevice::seek(position); }
    bool reset() override { return seek(0); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, bytes_.size() - pos());
        if (count <= 0)
            return 0;
        std::memcpy(data, bytes_.constData() + pos(), static_cast<std::size_t>(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
};

// The stored token as a header value; a token that is not plain visible ASCII is never put in a header.
QByteArray bearer()
{
    QByteArray token;
    if (const auto stored = common_utils::getMyStorage("token"); stored && stored->is_string())
        token = QByteArray::fromStdString(stored->get<std::string>());
    const bool clean = std::all_of(token.cbegin(), token.cend(), [](char c) { return c > 0x20 && c < 0x7f; });
    return QByteArrayLiteral("Bearer ") + (clean ? token : QByteArray());
}

// One request as it goes out: the HTTP client sends it once; a redirect makes a new one. A request with the
// token remembers the sign-in it was sent in.
struct Outgoing {
    QNetworkRequest request;
    QByteArray verb;
    QByteArray payload;
    std::optional<quint64> session;
};

// The sign-out's own request goes out with the token after the sign-out has begun.
bool isSignOut(const QString& path)
{
    return path == QStringLiteral("entry/logOut");
}

// Thrown without a banner: the sign-in has ended, so the request is not sent or its reply is of no use.
[[noreturn]] void failEndedSession()
{
    throw ApiError("SessionEndedError: the sign-in has ended", QString());
}

Outgoing outgoing(const QString& path, bool useToken, QByteArray verb, QByteArray payload)
{
    if (useToken && sign_in_session::ended() && !isSignOut(path))
        failEndedSession();
    QNetworkRequest request(app_config::apiUrl(path));
    // Redirects are followed here, not by the HTTP client, which would send the body again by itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::optional<quint64> session;
    if (useToken) {
        request.setRawHeader(QByteArrayLiteral("Authorization"), bearer());
        session = sign_in_session::current();
    }
    return {request, std::move(verb), std::move(payload), session};
}

// A reply to a request sent with the token of a sign-in that has ended since.
bool fromEndedSession(const std::optional<quint64>& session)
{
    return session && *session != sign_in_session::current();
}

// Sends the request once (see OneShotBody); the body lives as long as its reply.
QNetworkReply* sendOnce(QNetworkAccessManager& client, Outgoing sent)
{
    if (sent.verb == "GET")
        return client.get(sent.request);
    sent.request.setHeader(QNetworkRequest::ContentLengthHeader, sent.payload.size());
    // Qt would otherwise keep a copy of the body of its own, which it can send again.
    sent.request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* body = new OneShotBody(sent.payload, &client);
    QNetworkReply* reply = client.sendCustomRequest(sent.request, sent.verb, body);
    body->setParent(reply);
    return reply;
}

int portOf(const QUrl& url)
{
    return url.port(url.scheme() == QStringLiteral("https") ? 443 : 80);
}

// At most this many redirects are followed for one request.
constexpr int maxRedirects = 5;

// The request a redirect asks for, when it stays on the same server (a redirect never takes the token, or
// anything else, to another host); nothing otherwise, and the redirect fails as the reply it is.
std::optional<Outgoing> redirectOf(const QNetworkReply& reply, const Outgoing& sent)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if ((status < 301 || status > 303) && status != 307 && status != 308)
        return std::nullopt;
    if (location.isEmpty())
        return std::nullopt;
    const QUrl from = sent.request.url();
    const QUrl target = from.resolved(location);
    if (target.scheme() != from.scheme() || target.host() != from.host() || portOf(target) != portOf(from))
        return std::nullopt;
    Outgoing next = sent;
    next.request.setUrl(target);
    // As browsers do: 303, and 301 or 302 after a POST, fetch the new address without a body.
    if (status == 303 || ((status == 301 || status == 302) && sent.verb == "POST")) {
        next.verb = QByteArrayLiteral("GET");
        next.payload.clear();
        next.request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    }
    return next;
}

QString errorKind(QNetworkReply::NetworkError error)
{
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("UnknownNetworkError");
}

// Reads the reply as it arrives, a chunk at a time, and ends a request that goes wrong in time or size: no bytes moved
// for `transferTimeout`, no whole reply after `requestTimeout`, or more than `replyLimit` bytes of reply.
class Guard {
public:
    enum class Cause { None, Silent, Slow, TooLarge };

    explicit Guard(QNetworkReply* reply)
        : reply_(reply)
    {
        reply->setReadBufferSize(readChunk);
        arm();
        whole_ = mivora::TimerSource::current().singleShot(
            BasicApiProvider::requestTimeout, reply, [this] { stop(Cause::Slow); });
        uploads_ = QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this](qint64, qint64) { arm(); });
        headers_ = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
            const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (length > BasicApiProvider::replyLimit)
                stop(Cause::TooLarge);
            else if (length > body_.size())
                body_.reserve(length); // a long reply is read into one block, not regrown as it comes
        });
        downloads_ = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] {
            if (cause_ != Cause::None)
                return;
            readSome();
            if (body_.size() + reply_->bytesAvailable() > BasicApiProvider::replyLimit)
                stop(Cause::TooLarge);
            else
                arm();
        });
    }
    ~Guard()
    {
        QObject::disconnect(uploads_);
        QObject::disconnect(headers_);
        QObject::disconnect(downloads_);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    Cause cause() const { return cause_; }
    // The reply's body as read so far, and what the client still holds: read a chunk at a time, the event loop
    // turning between chunks, so a long reply that arrived at once is not copied in one stretch on the window's
    // thread.
    QCoro::Task<QByteArray> takeBody()
    {
        // The reply has ended: its time limits are over.
        idle_.stop();
        whole_.stop();
        while (cause_ == Cause::None && reply_->isOpen() && readSome())
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return std::move(body_);
    }

private:
    // Appends up to `readChunk` bytes of what the client holds to the body, copied once; true while it holds
    // more.
    bool readSome()
    {
        const qint64 wanted = std::min(reply_->bytesAvailable(), readChunk);
        if (wanted <= 0)
            return false;
        const qsizetype had = body_.size();
        body_.resize(had + wanted);
        const qint64 read = reply_->read(body_.data() + had, wanted);
        body_.resize(had + std::max<qint64>(read, 0));
        return read > 0 && reply_->bytesAvailable() > 0;
    }

    void arm()
    {
        idle_ = mivora::TimerSource::current().singleShot(
            BasicApiProvider::transferTimeout, reply_, [this] { stop(Cause::Silent); });
    }
    // Aborted from the event loop, not from inside the reply's own signal or a timer of this guard.
    void stop(Cause cause)
    {
        if (cause_ != Cause::None)
            return;
        cause_ = cause;
        idle_.stop();
        whole_.stop();
        QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    QNetworkReply* reply_;
    QMetaObject::Connection uploads_;
    QMetaObject::Connection headers_;
    QMetaObject::Connection downloads_;
    mivora::TimerHandle idle_;
    mivora::TimerHandle whole_;
    QByteArray body_;
    Cause cause_ = Cause::None;
};

// What the reply said, read off it before anything is awaited.
struct Received {
    int status = 0;
    bool failed = false;
    QByteArray bytes;
    std::string description;
};

Received receive(QNetworkReply& reply, QByteArray body)
{
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    Received out;
    out.status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    out.failed = reply.error() != QNetworkReply::NoError;
    out.bytes = std::move(body);
    out.description = QString(errorKind(reply.error()) + QStringLiteral(": ") + reply.errorString()).toStdString();
    return out;
}

using Parsed = std::shared_ptr<std::optional<Json>>;

Parsed parse(const QByteArray& bytes)
{
    try {
        return std::make_shared<std::optional<Json>>(mivora::parseReplyText(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), "reply"));
    } catch (const std::exception&) {
        return std::make_shared<std::optional<Json>>();
    }
}

// The reply text as JSON, or nothing when it is not JSON. A long text is parsed on a worker thread, so the
// window keeps drawing meanwhile.
QCoro::Task<Parsed> parseReply(QByteArray bytes)
{
    if (bytes.size() < parseOnWorkerFrom)
        co_return parse(bytes);
    // Made before it is awaited: a lambda within the awaited expression trips GCC 12's coroutine frames.
    QFuture<Parsed> parsed = onWorker([bytes = std::move(bytes)] { return parse(bytes); });
    co_return co_await parsed;
}

// The reply object, or the failure: the banner text and the client's description.
struct Outcome {
    std::optional<Json> body;
    QString shownText;
    std::string description;
    // A refusal's status and reply.
    int status;
    Json refusal;
    // No reply came at all.
    bool connectionFailed = false;
};

Outcome failed(const char16_t* shownText, std::string description, bool connectionFailed)
{
    return {std::nullopt, QString::fromUtf16(shownText), std::move(description), 0, {}, connectionFailed};
}

QCoro::Task<Outcome> classify(Received received, Guard::Cause cause)
{
    switch (cause) {
    case Guard::Cause::Silent:
        co_return failed(api_utils::serverNotAvailable,
            "TimeoutError: no data moved for " + std::to_string(BasicApiProvider::transferTimeout.count()) + " ms",
            true);
    case Guard::Cause::Slow:
        co_return failed(api_utils::serverNotAvailable,
            "TimeoutError: no whole reply within " + std::to_string(BasicApiProvider::requestTimeout.count()) + " ms",
            true);
    case Guard::Cause::TooLarge:
        co_return failed(api_utils::invalidServerReply,
            "InvalidReplyError: the reply is longer than " + std::to_string(BasicApiProvider::replyLimit) + " bytes",
            false);
    case Guard::Cause::None:
        break;
    }

    const int status = received.status;
    // No HTTP status, or the connection broke after one: the server did not answer, or its answer was lost
    // after the request went out (then nothing says whether it acted).
    if (status == 0 || (status >= 200 && status < 300 && received.failed))
        co_return failed(api_utils::serverNotAvailable, std::move(received.description), true);

    const bool blank = received.bytes.trimmed().isEmpty();
    const Parsed parsed = co_await parseReply(std::move(received.bytes));
    std::optional<Json>& body = *parsed;

    if (status < 200 || status >= 300)
        co_return Outcome{std::nullopt, api_utils::failureText(status, body ? *body : Json()), received.description,
            status, body ? std::move(*body) : Json(), false};
    if (blank)
        co_return Outcome{Json::object(), {}, {}, 0, {}, false};
    if (!body || !body->is_object())
        co_return failed(api_utils::invalidServerReply,
            "InvalidReplyError: the reply is not a JSON object (HTTP " + std::to_string(status) + ")", false);
    co_return Outcome{std::move(body), {}, {}, 0, {}, false};
}

// What came back for a request, after the same-origin redirects.
struct Exchanged {
    Received received;
    Guard::Cause cause = Guard::Cause::None;
};

QCoro::Task<Exchanged> exchange(
    Outgoing first, QPointer<QObject> progressContext, BasicApiProvider::ProgressSetter setPercent)
{
    std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager);
    client->setAutoDeleteReplies(false);
    Outgoing sent = std::move(first);
    QNetworkReply* reply = nullptr;
    Guard::Cause cause = Guard::Cause::None;
    QByteArray body;
    for (int redirects = 0;; ++redirects) {
        reply = sendOnce(*client, sent);
        if (setPercent) {
            const bool hasContext = !progressContext.isNull();
            QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                [progressContext, hasContext, setPercent](qint64 done, qint64 total) {
                    if (total <= 0 || (hasContext && !progressContext))
                        return;
                    setPercent(std::round(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
                });
        }
        auto guard = std::make_unique<Guard>(reply);
        co_await reply;
        cause = guard->cause();
        body = co_await guard->takeBody();
        guard.reset();
        if (cause != Guard::Cause::None || redirects == maxRedirects)
            break;
        std::optional<Outgoing> next = redirectOf(*reply, sent);
        if (!next)
            break;
        sent = std::move(*next);
    }
    co_return Exchanged{receive(*reply, std::move(body)), cause};
}

// Shows the failure's banner, ends the sign-in where it says so, and throws it.
[[noreturn]] void failWith(const Outcome& outcome)
{
    common_widgets::myMaterialBanner(outcome.shownText, u"error");
    if (api_utils::endsSignIn(outcome.shownText))
        dynamic_utils::localLogoutAction();
    throw ApiError(outcome.description, outcome.shownText, outcome.status, outcome.refusal, outcome.connectionFailed);
}

QCoro::Task<Json> send(Outgoing first, QPointer<QObject> progressContext, BasicApiProvider::ProgressSetter setPercent)
{
    const std::optional<quint64> session = first.session;
    Exchanged exchanged = co_await exchange(std::move(first), progressContext, std::move(setPercent));
    if (fromEndedSession(session))
        failEndedSession();
    Outcome outcome = co_await classify(std::move(exchanged.received), exchanged.cause);
    if (outcome.body)
        co_return std::move(*outcome.body);
    failWith(outcome);
}

// A whole reply with a success status, unparsed; any other outcome fails as `send` fails.
QCoro::Task<QByteArray> sendForBytes(Outgoing first)
{
    const std::optional<quint64> session = first.session;
    Exchanged exchanged = co_await exchange(std::move(first), {}, {});
    if (fromEndedSession(session))
        failEndedSession();
    const int status = exchanged.received.status;
    if (exchanged.cause == Guard::Cause::None && status >= 200 && status < 300 && !exchanged.received.failed)
        co_return std::move(exchanged.received.bytes);
    Outcome outcome = co_await classify(std::move(exchanged.received), exchanged.cause);
    if (outcome.body) // not reached: a success status is handed over above
        co_return QByteArray();
    failWith(outcome);
}

void setRequestKey(Outgoing& out, const QByteArray& requestKey)
{
    if (!requestKey.isEmpty())
        out.request.setRawHeader(QByteArrayLiteral("Idempotency-Key"), requestKey);
}

// Builds the JSON request now; an error here is not the HTTP client's failure: no banner, no sign-out.
Outgoing jsonRequest(
    const QString& path, const QString& method, const Json& body, bool useToken, const QByteArray& requestKey = {})
{
    QByteArray payload;
    try {
        payload = api_utils::jsonBytes(body);
    } catch (const std::exception& error) {
        throw ApiError(error.what(), QString());
    }
    Outgoing out = outgoing(path, useToken, method.toUpper().toLatin1(), std::move(payload));
    out.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    setRequestKey(out, requestKey);
    return out;
}

// One part "mediaFile" without a file name, then a text part "replaces" for each earlier upload it replaces.
Outgoing formRequest(
    const QString& path, const QByteArray& bytes, const QByteArray& requestKey, const QByteArrayList& replaces)
{
    // A keyed upload sent again must be the same bytes, so its boundary comes from its key.
    const QByteArray boundary = QByteArrayLiteral("mivora-")
        + (requestKey.isEmpty() ? QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                    + QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                                : QCryptographicHash::hash(requestKey, QCryptographicHash::Sha256).toHex().left(32));
    QByteArray payload;
    payload.reserve(bytes.size() + 256);
    payload += "--" + boundary + "\r\n";
    payload += "Content-Disposition: form-data; name=\"mediaFile\"\r\n";
    payload += "Content-Type: application/octet-stream\r\n\r\n";
    payload += bytes;
    for (const QByteArray& key : replaces) {
        payload += "\r\n--" + boundary + "\r\n";
        payload += "Content-Disposition: form-data; name=\"replaces\"\r\n\r\n";
        payload += key;
    }
    payload += "\r\n--" + boundary + "--\r\n";

    Outgoing out = outgoing(path, true, QByteArrayLiteral("POST"), std::move(payload));
    out.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=" + boundary));
    setRequestKey(out, requestKey);
    return out;
}

} // namespace

QCoro::Task<Json> BasicApiProvider::jsonApi(
    QString path, QString method, Json body, bool useToken, QByteArray requestKey)
{
    Outgoing request = jsonRequest(path, method, body, useToken, requestKey);
    co_return co_await send(std::move(request), {}, {});
}

QCoro::Task<QByteArray> BasicApiProvider::replyBytesApi(QString path, QString method, Json body, bool useToken)
{
    Outgoing request = jsonRequest(path, method, body, useToken);
    co_return co_await sendForBytes(std::move(request));
}

QCoro::Task<Json> BasicApiProvider::formApi(QString path, QByteArray bytes, QObject* progressContext,
    ProgressSetter setUploadPercent, QByteArray requestKey, QByteArrayList replaces)
{
    QPointer<QObject> context(progressContext);
    if (setUploadPercent && (!progressContext || context))
        setUploadPercent(0.0);
    Outgoing request = formRequest(path, bytes, requestKey, replaces);
    co_return co_await send(std::move(request), context, std::move(setUploadPercent));
}
