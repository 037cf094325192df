#include "basic_api_provider.h"

#include "app_config.h"
#include "banner_service.h"
#include "session_actions.h"
#include "storage_utils.h"
#include "timer_source.h"

#include <QCoro/QCoroNetworkReply>

#include <QHttpMultiPart>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

using mivora::Json;

namespace api_utils {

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
        return text;
    if (status == 502 || status == 503 || status == 504)
        return QString::fromUtf16(serverNotAvailable);
    return QStringLiteral("Server Error (%1)").arg(status);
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

// The stored token as a header value; a token that is not plain visible ASCII is never put in a header.
QByteArray bearer()
{
    QByteArray token;
    if (const auto stored = common_utils::getMyStorage("token"); stored && stored->is_string())
        token = QByteArray::fromStdString(stored->get<std::string>());
    const bool clean = std::all_of(token.cbegin(), token.cend(), [](char c) { return c > 0x20 && c < 0x7f; });
    return QByteArrayLiteral("Bearer ") + (clean ? token : QByteArray());
}

QNetworkRequest requestFor(const QString& path, bool useToken)
{
    QNetworkRequest request(app_config::apiUrl(path));
    // Same origin only: a redirect never takes the token (or anything else) to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    if (useToken)
        request.setRawHeader(QByteArrayLiteral("Authorization"), bearer());
    return request;
}

QString errorKind(QNetworkReply::NetworkError error)
{
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("UnknownNetworkError");
}

// The reply object, or the failure: the banner text and the client's description.
struct Outcome {
    std::optional<Json> body;
    QString shownText;
    std::string description;
};

Outcome classify(QNetworkReply& reply, bool timedOut)
{
    if (timedOut)
        return {std::nullopt, QString::fromUtf16(api_utils::serverNotAvailable),
            "TimeoutError: no data moved for " + std::to_string(BasicApiProvider::transferTimeout.count()) + " ms"};

    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    const QByteArray bytes = reply.isOpen() ? reply.readAll() : QByteArray();
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string description
        = QString(errorKind(reply.error()) + QStringLiteral(": ") + reply.errorString()).toStdString();
    // No HTTP status, or the connection broke after one: the server did not answer.
    if (status == 0 || (status >= 200 && status < 300 && reply.error() != QNetworkReply::NoError))
        return {std::nullopt, QString::fromUtf16(api_utils::serverNotAvailable), description};

    Json body;
    bool isJson = false;
    try {
        body = mivora::parseReplyText(text, "reply");
        isJson = true;
    } catch (const std::exception&) {
    }

    if (status < 200 || status >= 300)
        return {std::nullopt, api_utils::failureText(status, isJson ? body : Json()), description};
    if (QByteArray(bytes).trimmed().isEmpty())
        return {Json::object(), {}, {}};
    if (!isJson || !body.is_object())
        return {std::nullopt, QString::fromUtf16(api_utils::invalidServerReply),
            "InvalidReplyError: the reply is not a JSON object (HTTP " + std::to_string(status) + ")"};
    return {std::move(body), {}, {}};
}

// Moves no bytes for `transferTimeout`: the request is abandoned.
class Watchdog {
public:
    explicit Watchdog(QNetworkReply* reply)
        : reply_(reply)
    {
        arm();
        const auto rearm = [this](qint64, qint64) { arm(); };
        uploads_ = QObject::connect(reply, &QNetworkReply::uploadProgress, reply, rearm);
        downloads_ = QObject::connect(reply, &QNetworkReply::downloadProgress, reply, rearm);
    }
    ~Watchdog()
    {
        QObject::disconnect(uploads_);
        QObject::disconnect(downloads_);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool fired() const { return fired_; }

private:
    void arm()
    {
        timer_ = mivora::TimerSource::current().singleShot(BasicApiProvider::transferTimeout, reply_, [this] {
            fired_ = true;
            reply_->abort();
        });
    }

    QNetworkReply* reply_;
    QMetaObject::Connection uploads_;
    QMetaObject::Connection downloads_;
    mivora::TimerHandle timer_;
    bool fired_ = false;
};

using Starter = std::function<QNetworkReply*(QNetworkAccessManager&)>;

QCoro::Task<Json> send(Starter start, QPointer<QObject> progressContext, BasicApiProvider::ProgressSetter setPercent)
{
    std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager);
    client->setAutoDeleteReplies(false);
    QNetworkReply* reply = start(*client);

    if (setPercent) {
        const bool hasContext = !progressContext.isNull();
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
            [progressContext, hasContext, setPercent](qint64 sent, qint64 total) {
                if (total <= 0 || (hasContext && !progressContext))
                    return;
                setPercent(std::round(static_cast<double>(sent) * 100.0 / static_cast<double>(total)));
            });
    }
    auto watchdog = std::make_unique<Watchdog>(reply);

    co_await reply;

    const bool timedOut = watchdog->fired();
    watchdog.reset();
    Outcome outcome = classify(*reply, timedOut);
    if (outcome.body)
        co_return std::move(*outcome.body);

    common_widgets::myMaterialBanner(outcome.shownText, u"error");
    if (api_utils::endsSignIn(outcome.shownText))
        dynamic_utils::localLogoutAction();
    throw ApiError(outcome.description, outcome.shownText);
}

// Builds the JSON request now; an error here is not the HTTP client's failure: no banner, no sign-out.
Starter jsonStarter(const QString& path, const QString& method, const Json& body, bool useToken)
{
    QByteArray payload;
    try {
        payload = QByteArray::fromStdString(body.dump());
    } catch (const std::exception& error) {
        throw ApiError(error.what(), QString());
    }
    QNetworkRequest request = requestFor(path, useToken);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return [request, verb = method.toUpper().toLatin1(), payload](
               QNetworkAccessManager& client) { return client.sendCustomRequest(request, verb, payload); };
}

// One part "mediaFile" without a file name; the multipart body lives as long as its reply.
Starter formStarter(const QString& path, const QByteArray& bytes)
{
    return [request = requestFor(path, true), bytes](QNetworkAccessManager& client) {
        auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"mediaFile\""));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        part.setBody(bytes);
        multipart->append(part);
        QNetworkReply* reply = client.post(request, multipart);
        multipart->setParent(reply);
        return reply;
    };
}

} // namespace

QCoro::Task<Json> BasicApiProvider::jsonApi(QString path, QString method, Json body, bool useToken)
{
    Starter start = jsonStarter(path, method, body, useToken);
    co_return co_await send(std::move(start), {}, {});
}

QCoro::Task<Json> BasicApiProvider::formApi(
    QString path, QByteArray bytes, QObject* progressContext, ProgressSetter setUploadPercent)
{
    QPointer<QObject> context(progressContext);
    if (setUploadPercent && (!progressContext || context))
        setUploadPercent(0.0);
    Starter start = formStarter(path, bytes);
    co_return co_await send(std::move(start), context, std::move(setUploadPercent));
}
