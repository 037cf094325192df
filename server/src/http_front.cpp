/*
 * Answers requests that QAbstractHttpServer hands over, writing the raw response to the socket
 * itself. handleRequest picks a handler by path and turns exceptions into error replies; the
 * handlers only fill an Outgoing, and send alone writes it, breaks it off or delays it. API calls
 * are checked step by step before their operation runs, and a test directive can replace or delay
 * the answer.
 */
#include "http_front.h"

#include "api_error.h"
#include "server_context.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <cctype>

namespace mivora::server {

namespace {

const QByteArray kApiPrefix = "/tarnWell/_api/";
const QByteArray kMediaPrefix = "/tarnWell/_media/";
const QByteArray kControlPath = "/tarnWell/_test/control";

// The phrase is for readers only, as clients go by the number. A status without an entry still
// gets a word: 409 becomes "Error" and 204 becomes "OK".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return status < 400 ? "OK" : "Error";
    }
}

// Header names are compared without regard to case, and the first match wins. A header that is
// absent gives the same empty value as one sent empty.
QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name)
{
    const auto headers = request.headers();
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

// The names are used for the log and for the method check in handleApi, where "OTHER" matches
// neither "PUT" nor "POST" and so ends as a 405.
std::string methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// Allows letters, digits, "_" and "-" around a single dot, so neither a slash nor ".." can get
// through. The stem has 1 to 64 bytes; ".png" fails because its dot is at 0. With the dot counted
// the ending has at most 6 bytes, so "a.jpeg" passes with 5.
bool isMediaFileName(const QByteArray& name)
{
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || dot > 64 || name.size() - dot > 6)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || (i == dot);
        if (!allowed)
            return false;
    }
    return true;
}

// Goes by the ending alone, not by the content. Anything outside this list gives an empty type,
// which handleMedia turns into a 404.
QByteArray mediaType(const QByteArray& fileName)
{
    const QByteArray extension = fileName.mid(fileName.lastIndexOf('.') + 1).toLower();
    if (extension == "jpg" || extension == "jpeg")
        return "image/jpeg";
    if (extension == "png")
        return "image/png";
    if (extension == "webp")
        return "image/webp";
    if (extension == "gif")
        return "image/gif";
    return {};
}

} // namespace

HttpFront::HttpFront(ServerContext& server, const OperationRegistry& operations, QObject* parent)
    : QAbstractHttpServer(parent)
    , server_(server)
    , operations_(operations)
{
}

HttpFront::Outgoing HttpFront::jsonReply(int status, const Json& body)
{
    Outgoing out;
    out.status = status;
    out.body = QByteArray::fromStdString(dumpJson(body));
    // Answers can hold a clinic's records, so no cache may store them.
    out.headers.emplace_back("Cache-Control", "no-store");
    return out;
}

HttpFront::Outgoing HttpFront::errorReply(int status, const std::string& message)
{
    return jsonReply(status, Json{{"message", message}});
}

// Returns true in each case, since unknown paths get their 404 here as well; true tells Qt that
// the request has been dealt with.
bool HttpFront::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Outgoing reply;
    try {
        // The path stays percent-encoded, so an encoded slash does not split a media path into
        // more parts, and the "%" itself fails the file name check.
        const QByteArray path = request.url().path(QUrl::FullyEncoded).toUtf8();
        if (request.body().size() > kMaxRequestBytes)
            reply = errorReply(413, "LimitError: Request Too Large");
        else if (path.startsWith(kApiPrefix))
            reply = handleApi(request, path.mid(kApiPrefix.size()));
        else if (path.startsWith(kMediaPrefix)) {
            reply = handleMedia(request, path.mid(kMediaPrefix.size()));
            // Media reads are logged by their path so tests can count what a client fetched.
            server_.controls().logRequest(methodName(request.method()), path.toStdString(), Json::object(), reply.status);
        }
        else if (path == kControlPath && server_.controls().enabled())
            reply = handleControl(request);
        else
            reply = errorReply(404, "NotFoundError: Not Found");
    } catch (const ApiError& error) {
        reply = errorReply(error.status(), error.message());
    } catch (const std::exception& error) {
        qWarning("clinic_server: request failed: %s", error.what());
        reply = errorReply(500, "ServerError: Internal Error");
    } catch (...) {
        // Catches what is not a std::exception, so that the client still gets an answer and
        // nothing is thrown into Qt's event loop.
        reply = errorReply(500, "ServerError: Internal Error");
    }
    send(socket, reply);
    return true;
}

// Qt calls this when handleRequest returns false.
void HttpFront::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    send(socket, errorReply(404, "NotFoundError: Not Found"));
}

// Checks come first and the handler last, so a refused request has changed nothing through its
// operation. Errors are thrown and turned into replies below, which lets one log line at the end
// cover both outcomes; only a directive's failure or drop returns early, after logging itself.
HttpFront::Outgoing HttpFront::handleApi(const QHttpServerRequest& request, const QByteArray& operationPath)
{
    const std::string path = operationPath.toStdString();
    const std::string method = methodName(request.method());
    Json loggedBody = Json::object();
    Outgoing reply;
    try {
        const Operation* operation = operations_.find(path);
        if (!operation)
            throwNotFound("Operation Not Found");
        const bool wantsPut = operation->method == HttpMethod::Put;
        if (method != (wantsPut ? "PUT" : "POST"))
            throw ApiError(405, "MethodError", "Method Not Allowed");
        if (request.body().size() > operation->maxBodyBytes)
            throwTooLarge("Request Too Large");

        RequestContext context{
            server_, path, {}, Json::object(), {}, headerValue(request, "content-type"), std::nullopt};
        // What follows a prefix operation's own path goes to the handler: "export/" registered and
        // "export/2" requested leaves "2".
        if (operation->prefix && path.size() > operation->path.size())
            context.pathRest = path.substr(operation->path.size());
        if (operation->multipart) {
            context.rawBody = request.body();
            // An upload is logged by its size, so the log does not hold the file.
            loggedBody = {{"multipartBytes", request.body().size()}};
        } else {
            context.body = parseRequestObject(request.body());
            // Assigned only after parsing has succeeded; a malformed body is logged as an empty
            // object.
            loggedBody = context.body;
        }

        // Comes before the token check, so tests can direct a failure without signing in. A
        // request refused for its method, size or body has not reached this point and leaves the
        // directive untaken.
        if (const auto directive = server_.controls().takeDirective(operation->path)) {
            if (directive->action == ReplyDirective::Action::Fail) {
                std::string message = directive->message;
                // A message that lacks a "Kind: " part is given one, so clients can read it like
                // other errors: "Busy" is sent as "ServerError: Busy".
                if (message.find(": ") == std::string::npos)
                    message = "ServerError: " + message;
                reply = errorReply(directive->status, message);
                server_.controls().logRequest(method, path, loggedBody, reply.status);
                return reply;
            }
            // Ends before the handler, so a dropped request writes nothing. Status 0 in the log
            // marks that no whole answer was sent.
            if (directive->action == ReplyDirective::Action::Drop) {
                reply.drop = true;
                server_.controls().logRequest(method, path, loggedBody, 0);
                return reply;
            }
            // Kept in reply until the real answer is ready; the operation itself runs without
            // delay.
            reply.delayMs = directive->delayMs;
        }

        if (operation->needsToken) {
            const QByteArray authorization = headerValue(request, "authorization");
            // The prefix with its blank takes 7 bytes, so a longer header has something to check
            // after it.
            if (!authorization.startsWith("Bearer ") || authorization.size() <= 7)
                throwUnauthorized("Invalid Token");
            context.session = server_.authenticate(authorization.mid(7).trimmed().toStdString());
        }
        Reply result = operation->handler(context);
        // Both branches below replace reply as a whole, so the delay is carried over by hand.
        const int delay = reply.delayMs;
        if (result.text.empty()) {
            reply = jsonReply(result.status, result.body);
        } else {
            // The handler has already written its answer as text, so it is sent unchanged instead
            // of being built from the body.
            reply = Outgoing{};
            reply.status = result.status;
            reply.body = QByteArray::fromStdString(result.text);
            reply.headers.emplace_back("Cache-Control", "no-store");
        }
        reply.delayMs = delay;
    } catch (const ApiError& error) {
        // A refusal thrown after a delay directive waits just as long as a success would.
        const int delay = reply.delayMs;
        reply = errorReply(error.status(), error.message());
        reply.delayMs = delay;
    } catch (const std::exception& error) {
        qWarning("clinic_server: %s failed: %s", path.c_str(), error.what());
        reply = errorReply(500, "ServerError: Internal Error");
    }
    server_.controls().logRequest(method, path, loggedBody, reply.status);
    return reply;
}

// Serves a picture from a clinic's folder. A wrong method is a 405; each later refusal is the same
// 404, whatever the reason.
HttpFront::Outgoing HttpFront::handleMedia(const QHttpServerRequest& request, const QByteArray& mediaPath)
{
    if (request.method() != QHttpServerRequest::Method::Get)
        return errorReply(405, "MethodError: Method Not Allowed");
    const QList<QByteArray> parts = mediaPath.split('/');
    const Outgoing missing = errorReply(404, "NotFoundError: File Not Found");
    // Clinic, folder and file: "c1/documents/a.png" has three parts, while "c1/a.png" with two is
    // refused.
    if (parts.size() != 3)
        return missing;
    const std::string dbName = parts[0].toStdString();
    const std::string folder = parts[1].toStdString();
    const QByteArray& fileName = parts[2];
    if (!ClinicRegistry::isDbName(dbName) || (folder != "profilePicture" && folder != "documents")
        || !isMediaFileName(fileName) || mediaType(fileName).isEmpty() || !server_.clinics().exists(dbName))
        return missing;

    // The three parts are plain names already; the resolved file must still lie inside the media folder.
    const QString root
        = QFileInfo(QDir(server_.clinics().dataFolder()).filePath(QStringLiteral("media"))).canonicalFilePath();
    const QFileInfo file(QDir(server_.clinics().mediaFolder(dbName, folder)).filePath(QString::fromLatin1(fileName)));
    const QString resolved = file.canonicalFilePath();
    // An empty resolved path means that the file does not exist. The slash added to root keeps a
    // folder whose name merely begins like the media folder from matching. Symbolic links are
    // refused even when they lead to a place inside it.
    if (root.isEmpty() || resolved.isEmpty() || !resolved.startsWith(root + QLatin1Char('/')) || file.isSymLink()
        || !file.isFile() || file.size() > HttpFront::kMaxRequestBytes)
        return missing;
    QFile input(resolved);
    // The file can vanish or be unreadable although the checks above passed; that too counts as
    // missing.
    if (!input.open(QIODevice::ReadOnly))
        return missing;
    Outgoing out;
    out.contentType = mediaType(fileName);
    // The whole file is held in memory, which the size check above keeps within kMaxRequestBytes.
    out.body = input.readAll();
    // Keeps browsers from guessing a type other than the one taken from the ending.
    out.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // Only the client's own cache may keep the picture, for 24 hours (86400 seconds).
    out.headers.emplace_back("Cache-Control", "private, max-age=86400");
    return out;
}

// Reached only while the controls are enabled. Errors thrown in parsing or by the command are
// answered in handleRequest.
HttpFront::Outgoing HttpFront::handleControl(const QHttpServerRequest& request)
{
    if (request.method() != QHttpServerRequest::Method::Post)
        return errorReply(405, "MethodError: Method Not Allowed");
    const Json body = parseRequestObject(request.body());
    return jsonReply(200, Json{{"data", server_.controls().control(body, server_)}, {"message", "Done"}});
}

// Sends now, later or not in full. The timers use this object as their context, so they do not
// fire once the server is destroyed.
void HttpFront::send(QTcpSocket* socket, const Outgoing& reply)
{
    // The client may hang up and the socket be deleted before a timer fires; the guarded pointer
    // is null then, where a plain one would dangle.
    QPointer<QTcpSocket> guarded(socket);
    if (reply.drop) {
        // The reply breaks off after its status line: a client cannot take it for an unanswered request and
        // send it again.
        QTimer::singleShot(0, this, [guarded] {
            if (!guarded)
                return;
            guarded->write("HTTP/1.1 200 OK\r\n");
            guarded->disconnectFromHost();
        });
        return;
    }
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    raw += "Content-Type: " + reply.contentType + "\r\n";
    // Counts bytes, not characters. On a connection that stays open it is how the client finds the
    // end of the body.
    raw += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& header : reply.headers)
        raw += header.first + ": " + header.second + "\r\n";
    // The empty line ends the headers; what follows is the body.
    raw += "\r\n";
    raw += reply.body;
    if (reply.delayMs <= 0) {
        socket->write(raw);
        return;
    }
    // A timer instead of a sleep, so other requests are served meanwhile. The reply is captured by
    // value because the caller's copy is gone by then.
    QTimer::singleShot(reply.delayMs, this, [guarded, raw] {
        if (guarded && guarded->state() == QAbstractSocket::ConnectedState)
            guarded->write(raw);
    });
}

} // namespace mivora::server
