/*
 * Answers a received HTTP request: process routes it by path to an API operation, a media file or
 * the test control endpoint, and turns exceptions into error replies. Several questions need only
 * the head, namely the body limit, a wrong method and an early token refusal, while workerKind
 * also looks at the raw body to choose the queue. These helpers look the operation up by the same
 * path that handleApi uses, so their answers fit the later handling. A create sent with a request
 * key passes through runOnce, which stores the answer together with the write.
 */
#include "http/http_front.h"

#include "base/api_error.h"
#include "query/query.h"
#include "rules/records.h"
#include "security/security.h"
#include "server_context.h"
#include "store/clinic_store.h"
#include "store/sql_connections.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>

namespace mivora::server {

namespace {

const QByteArray kApiPrefix = "/tarnWell/_api/";
const QByteArray kMediaPrefix = "/tarnWell/_media/";
const QByteArray kControlPath = "/tarnWell/_test/control";

// Accepts a stem of 1 to 64 bytes, one dot and at most five bytes after it. In "photo.jpeg" the
// dot is at 5 and 10 - 5 is within 6. In "a.b.png" the last dot is at 3, so the dot at 1 fails the
// loop. A name ending in its dot passes here and is refused through mediaType.
bool isMediaFileName(const QByteArray& name)
{
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || dot > 64 || name.size() - dot > 6)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The cast matters: std::isalnum is undefined for negative values, which bytes above 127
        // have where char is signed.
        const bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || (i == dot);
        if (!allowed)
            return false;
    }
    return true;
}

// An empty result means the extension is not served, and handleMedia answers it as a missing file.
// Case does not matter: "A.PNG" gives "image/png".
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

// A request key: what a client sends as "Idempotency-Key" to have a write done once however often it is sent.
constexpr qsizetype kMaxRequestKeyBytes = 128;

// What makes two requests with one key the same request: the operation and the body.
std::string requestFingerprint(const std::string& operation, const HttpRequest& request)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::fromStdString(operation));
    // The separator keeps the two parts apart: without it operation "a" with body "bc" would hash
    // like "ab" with body "c". Headers do not count, so a repeat with a new token is still the
    // same request.
    hash.addData(QByteArrayView("\n"));
    hash.addData(request.body);
    return hash.result().toHex().toStdString();
}

// The refusal of another request under a used key. It names the request that was stored by its fingerprint, so
// a client that sent several under the key can tell which one the server holds, and the record that request
// stored, when its answer carried one, so the client can go on from that record.
Reply alreadySaved(const ClinicStore::KeptReply& kept)
{
    Json data = Json::object();
    // The last argument turns exceptions off: text that is not JSON gives a discarded value
    // instead of throwing, so building the refusal does not fail here.
    const Json first = Json::parse(kept.text, nullptr, false);
    if (const Json* stored = memberOf(first, "data")) {
        if (const Json* id = memberOf(*stored, "_id"); id && id->is_string())
            data["_id"] = *id;
    }
    data["requestFingerprint"] = kept.fingerprint;
    return Reply{409, Json{{"message", "ConflictError: This Form Was Already Saved"}, {"data", std::move(data)}}, {}};
}

// Runs a create once per request key of the member: a repeat of the request gets the first answer and writes
// nothing, once the member's rights are checked again; the same key with another request is refused. The answer
// is kept in the transaction of the write, so a write is never stored without it; only answers of success are
// kept.
Reply runOnce(
    const Operation& operation, RequestContext& context, const QByteArray& key, const std::string& fingerprint)
{
    ClinicStore& store = context.store();
    // Needs a session. handleApi takes a request key only once the token has been checked, and
    // without a key it calls the handler directly.
    const std::string& member = context.session->staffId;
    return store.transaction([&] {
        if (const auto kept = store.keptReply(member, key.toStdString())) {
            if (kept->fingerprint != fingerprint)
                return alreadySaved(*kept);
            // Called for its refusal: if the member has lost the right since the first request, it
            // throws and the kept answer is not given out.
            operation.createRights(context);
            // The kept text goes out as it was stored; handleApi sends a non-empty text in place
            // of the body.
            return Reply{kept->status, Json(), kept->text};
        }
        Reply result = operation.handler(context);
        // A handler that throws never gets here, and a failure status is passed on without being
        // kept, so the client may correct the request and send it again under the same key.
        if (result.status >= 200 && result.status < 300)
            store.keepReply(member, key.toStdString(),
                {fingerprint, result.status, result.text.empty() ? dumpJson(result.body) : result.text},
                context.server.options().keptReplies);
        return result;
    });
}

} // namespace

namespace {

// An operation answers to one method: whatever is not declared Put is reached by POST.
QByteArray methodOf(const Operation& operation)
{
    return operation.method == HttpMethod::Put ? "PUT" : "POST";
}

} // namespace

// The operation's own limit holds only if the method fits too. A wrong method or an unknown
// operation gets the default, since handleApi will refuse it anyway and it has no claim to a
// larger body.
qint64 HttpFront::bodyLimit(const HttpRequest& head) const
{
    if (head.path.startsWith(kApiPrefix)) {
        const Operation* operation = operations_.find(head.path.mid(kApiPrefix.size()).toStdString());
        if (operation && head.method == methodOf(*operation))
            return operation->maxBodyBytes;
    }
    return kDefaultBodyBytes;
}

// True only where the path is known and the method is wrong. Unknown operations and paths give
// false and end as a 404 in process; so does the control path while the controls are off, which
// makes it look like an unknown path.
bool HttpFront::methodRefused(const HttpRequest& head) const
{
    if (head.path.startsWith(kApiPrefix)) {
        const Operation* operation = operations_.find(head.path.mid(kApiPrefix.size()).toStdString());
        return operation && head.method != methodOf(*operation);
    }
    if (head.path.startsWith(kMediaPrefix))
        return head.method != "GET";
    if (head.path == kControlPath && server_.controls().enabled())
        return head.method != "POST";
    return false;
}

// No value means "read on", not "accepted": the body may still be refused, and handleApi
// authenticates the token again. Unknown operations and wrong methods are passed over, so that
// they get their 404 or 405 rather than a 401.
std::optional<ApiError> HttpFront::refusalBeforeBody(const HttpRequest& head)
{
    if (!head.path.startsWith(kApiPrefix))
        return std::nullopt;
    const Operation* operation = operations_.find(head.path.mid(kApiPrefix.size()).toStdString());
    if (!operation || !operation->needsToken || head.method != methodOf(*operation))
        return std::nullopt;
    try {
        const QByteArray authorization = head.header("authorization");
        // "Bearer " is 7 bytes long, so at least one more byte must follow: "Bearer x" has 8 and
        // goes on to the token check.
        if (!authorization.startsWith("Bearer ") || authorization.size() <= 7)
            throwUnauthorized("Invalid Token");
        server_.checkTokenEarly(authorization.mid(7).trimmed().toStdString());
    } catch (const ApiError& error) {
        return error;
    } catch (const std::exception&) {
        // Left to the whole check after the body.
    }
    return std::nullopt;
}

// The order of the tests decides where several fit: a document operation stays a Document even if
// its body also looks like a search, and password work comes before search. An operation that only
// sometimes hashes, such as an update that may leave the password out, takes a hashing slot only
// when the body carries one.
WorkerPool::Kind HttpFront::workerKind(const HttpRequest& request) const
{
    if (request.path.startsWith(kApiPrefix)) {
        const Operation* operation = operations_.find(request.path.mid(kApiPrefix.size()).toStdString());
        if (operation && operation->document)
            return WorkerPool::Kind::Document;
        if (operation && (operation->checksPasswords || (operation->hashesPasswords && carriesPassword(request.body))))
            return WorkerPool::Kind::Hashing;
    }
    return isSearch(request) ? WorkerPool::Kind::Search : WorkerPool::Kind::General;
}

// Scans the raw bytes without parsing them. It looks for a name ending in Password and its closing
// quote, then a colon, then a string that is not empty. So {"newPassword": "x"} counts, while
// {"newPassword": ""} and {"newPassword": null} do not.
bool HttpFront::carriesPassword(const QByteArray& body)
{
    // A key can only be spelt out or with "\u" escapes; a value with escapes counts too.
    if (body.contains("\\u"))
        return true;
    const QByteArrayView key = "Password\"";
    for (qsizetype at = body.indexOf(key); at >= 0; at = body.indexOf(key, at + 1)) {
        qsizetype i = at + key.size();
        auto skipBlanks = [&] {
            while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i])))
                ++i;
        };
        skipBlanks();
        // Without a colon the match was a value or other text, so the search goes on one byte
        // further.
        if (i >= body.size() || body[i] != ':')
            continue;
        ++i;
        skipBlanks();
        if (i + 1 < body.size() && body[i] == '"' && body[i + 1] != '"')
            return true;
    }
    return false;
}

// Looks for plain text anywhere in the body, so an ordinary note containing "regex" counts as
// well. That changes only the queue the request waits in, not its answer.
bool HttpFront::isSearch(const HttpRequest& request)
{
    // A key written with escapes ("\u0024regex") counts as a search too.
    return request.body.contains("regex") || request.body.contains("\\u");
}

HttpReply HttpFront::process(const HttpRequest& request)
{
    // Both objects live until the reply is returned, so their scope covers whichever handler runs,
    // also when it throws.
    const ClinicStore::RequestPins pins;
    const SearchBudget::RequestScope budget;
    HttpReply reply;
    try {
        const QByteArray& path = request.path;
        if (path.startsWith(kApiPrefix)) {
            reply = handleApi(request, path.mid(kApiPrefix.size()));
        } else if (path.startsWith(kMediaPrefix)) {
            reply = handleMedia(request, path.mid(kMediaPrefix.size()));
            // Media reads are logged by their path so tests can count what a client fetched.
            server_.controls().logRequest(
                request.method.toStdString(), path.toStdString(), Json::object(), reply.status);
        } else if (path == kControlPath && server_.controls().enabled()) {
            reply = handleControl(request);
        } else {
            reply = errorReply(404, "NotFoundError: Not Found");
        }
    } catch (const ApiError& error) {
        reply = errorReply(error.status(), error.message());
    } catch (const std::exception& error) {
        // The exception's text goes to the log only; the client gets a fixed message that tells
        // nothing of the inside.
        qWarning("clinic_server: request failed: %s", error.what());
        reply = errorReply(500, "ServerError: Internal Error");
    } catch (...) {
        reply = errorReply(500, "ServerError: Internal Error");
    }
    return reply;
}

// The steps run in a fixed order: operation, method, size, body, test directive, token, password
// hashes, handler. Until the handler has run, reply serves only to carry a directive's delay.
// Refusals are thrown and become replies in the catch blocks, so they reach the log line at the
// end just as successes do.
HttpReply HttpFront::handleApi(const HttpRequest& request, const QByteArray& operationPath)
{
    const std::string path = operationPath.toStdString();
    const std::string method = request.method.toStdString();
    // Declared outside the try so that failures are logged too; a request refused before its body
    // was parsed is logged with an empty object.
    Json loggedBody = Json::object();
    HttpReply reply;
    try {
        const Operation* operation = operations_.find(path);
        if (!operation)
            throwNotFound("Operation Not Found");
        if (request.method != methodOf(*operation))
            throw ApiError(405, "MethodError", "Method Not Allowed");
        if (request.body.size() > operation->maxBodyBytes)
            throwTooLarge("Request Too Large");

        RequestContext context{server_, path, {}, Json::object(), {}, request.header("content-type"), std::nullopt,
            request.peer.toString().toStdString()};
        // A prefix operation also matches longer paths, and the handler gets what follows: with
        // "files/" registered, "files/abc" leaves "abc".
        if (operation->prefix && path.size() > operation->path.size())
            context.pathRest = path.substr(operation->path.size());
        if (operation->multipart) {
            context.rawBody = request.body;
            // Only the size of an upload is logged, not its content.
            loggedBody = {{"multipartBytes", request.body.size()}};
        } else {
            context.body = parseRequestObject(request.body);
            loggedBody = context.body;
        }

        // Taken before the token check, so a directed failure also answers a request without a
        // valid token. The key is the operation's registered path, so for a prefix operation the
        // rest of the path does not matter.
        if (const auto directive = server_.controls().takeDirective(operation->path)) {
            if (directive->action == ReplyDirective::Action::Fail) {
                std::string message = directive->message;
                // Messages have the form "Kind: text". "Out of paper" becomes "ServerError: Out of
                // paper", while "ConflictError: Taken" stays as it is.
                if (message.find(": ") == std::string::npos)
                    message = "ServerError: " + message;
                reply = errorReply(directive->status, message);
                server_.controls().logRequest(method, path, loggedBody, reply.status);
                return reply;
            }
            // The handler does not run for a dropped request, so nothing is written; the log shows
            // it with status 0.
            if (directive->action == ReplyDirective::Action::Drop) {
                reply.drop = true;
                server_.controls().logRequest(method, path, loggedBody, 0);
                return reply;
            }
            reply.delayMs = directive->delayMs;
        }

        if (operation->needsToken) {
            const QByteArray authorization = request.header("authorization");
            if (!authorization.startsWith("Bearer ") || authorization.size() <= 7)
                throwUnauthorized("Invalid Token");
            context.session = server_.authenticate(authorization.mid(7).trimmed().toStdString());
        }
        // Passwords are hashed before the operation takes its clinic's write lock.
        const PreparedHashes hashes(
            operation->hashesPasswords ? requestPasswords(context.body) : std::vector<std::string>());
        // A request key counts for creates only; reads and updates ignore it.
        const QByteArray requestKey
            = operation->createRights && context.session ? request.header("idempotency-key") : QByteArray();
        // The key is empty when the operation is not a create, so a malformed header on a read is
        // ignored rather than refused.
        if (!requestKey.isEmpty() && (requestKey.size() > kMaxRequestKeyBytes || !isToken(requestKey)))
            throwValidation("Invalid Idempotency-Key");
        Reply result = requestKey.isEmpty()
            ? operation->handler(context)
            : runOnce(*operation, context, requestKey, requestFingerprint(path, request));
        // Saved because the reply is built anew below, which would lose a directed delay.
        const int delay = reply.delayMs;
        if (result.text.empty()) {
            reply = jsonReply(result.status, result.body);
        } else {
            reply = HttpReply{};
            reply.status = result.status;
            reply.body = QByteArray::fromStdString(result.text);
            reply.headers.emplace_back("Cache-Control", "no-store");
        }
        reply.delayMs = delay;
    } catch (const ApiError& error) {
        // A directed delay holds for a refusal as well.
        const int delay = reply.delayMs;
        reply = errorReply(error.status(), error.message());
        reply.delayMs = delay;
        if (error.retryAfterSeconds() > 0)
            reply.headers.emplace_back("Retry-After", QByteArray::number(error.retryAfterSeconds()));
    } catch (const std::exception& error) {
        qWarning("clinic_server: %s failed: %s", path.c_str(), error.what());
        reply = errorReply(500, "ServerError: Internal Error");
    }
    server_.controls().logRequest(method, path, loggedBody, reply.status);
    return reply;
}

// After the method check each refusal is the same 404, so a client cannot tell a malformed name
// from a file that is not there.
HttpReply HttpFront::handleMedia(const HttpRequest& request, const QByteArray& mediaPath)
{
    if (request.method != "GET")
        return errorReply(405, "MethodError: Method Not Allowed");
    const QList<QByteArray> parts = mediaPath.split('/');
    const HttpReply missing = errorReply(404, "NotFoundError: File Not Found");
    // The path is clinic, folder and file. "c1/documents/a.png/" splits into four parts, the last
    // one empty, and is refused.
    if (parts.size() != 3)
        return missing;
    const std::string dbName = parts[0].toStdString();
    const std::string folder = parts[1].toStdString();
    const QByteArray& fileName = parts[2];
    if (!ClinicRegistry::isDbName(dbName) || (folder != "profilePicture" && folder != "documents")
        || !isMediaFileName(fileName) || mediaType(fileName).isEmpty() || !server_.clinics().exists(dbName))
        return missing;

    // A file of media records that are all deleted is gone with them.
    const std::string name = fileName.toStdString();
    const ClinicStore& store = server_.clinics().store(dbName);
    // Missing only if records name this file and none of them has status 1. One live record among
    // deleted ones keeps it available, and a file without a record is served.
    if (store.findOne(Model::MemberMedia, Json{{"profileImage", name}})
        && !store.findOne(Model::MemberMedia, Json{{"profileImage", name}, {"status", 1}}))
        return missing;

    // The three parts are plain names already; the resolved file must still lie inside the media folder.
    const QString root
        = QFileInfo(QDir(server_.clinics().dataFolder()).filePath(QStringLiteral("media"))).canonicalFilePath();
    const QFileInfo file(QDir(server_.clinics().mediaFolder(dbName, folder)).filePath(QString::fromLatin1(fileName)));
    const QString resolved = file.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. The slash after root matters:
    // without it a neighbour such as "media2" would pass as inside "media". The link test looks at
    // the file as named, because the resolved path no longer shows a link.
    if (root.isEmpty() || resolved.isEmpty() || !resolved.startsWith(root + QLatin1Char('/')) || file.isSymLink()
        || !file.isFile() || file.size() > HttpFront::kMaxRequestBytes)
        return missing;
    HttpReply out;
    out.contentType = mediaType(fileName);
    out.bodyFile = resolved; // sent in pieces by the connection
    // Tells browsers to keep to the type given here instead of guessing one from the content.
    out.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // Shared caches may not keep the file; the client's own may reuse it for 86400 seconds, which
    // is one day.
    out.headers.emplace_back("Cache-Control", "private, max-age=86400");
    return out;
}

// process comes here only while the controls are enabled. A body that parseRequestObject refuses
// by throwing is answered by the catch blocks there.
HttpReply HttpFront::handleControl(const HttpRequest& request)
{
    if (request.method != "POST")
        return errorReply(405, "MethodError: Method Not Allowed");
    const Json body = parseRequestObject(request.body);
    return jsonReply(200, Json{{"data", server_.controls().control(body, server_)}, {"message", "Done"}});
}

} // namespace mivora::server
