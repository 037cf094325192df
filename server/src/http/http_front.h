#pragma once

#include "base/api_error.h"
#include "http/worker_pool.h"
#include "operations/operation.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mivora::server {

class ServerContext;
class Connection;

// One HTTP request as read from a connection.
struct HttpRequest {
    QByteArray method;
    QByteArray path; // the request target without its query, still percent-encoded
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const QByteArray& name) const;
};

// What a request is answered with.
struct HttpReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // A file sent as the body in pieces, as the client takes them, instead of `body` (a media file).
    QString bodyFile;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    bool drop = false;
};

// The HTTP/1.1 side: "tarnWell/_api/<operation>" (JSON envelope), "tarnWell/_media/<db>/<folder>/<file>" and,
// with test controls on, "tarnWell/_test/control". Connections are read on the event loop's thread: a body
// over its operation's limit is refused by its declared length before it is read (a chunked body when it
// passes the limit), and the connection is closed after "Connection: close", an HTTP/1.0 request or a refused
// request. Complete requests run on the worker pool, each with its own database connections. Every request
// gets a reply with a status and, for the API, {"message": "<ErrorName>: <text>"} on failure; nothing a client
// sends ends the server.
class HttpFront : public QObject {
public:
    HttpFront(ServerContext& server, const OperationRegistry& operations, QObject* parent = nullptr);
    ~HttpFront() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 serverPort() const { return tcp_.serverPort(); }
    QString errorString() const { return tcp_.errorString(); }

    // Largest request body of any kind.
    static constexpr qint64 kMaxRequestBytes = 8LL * 1024 * 1024;
    // Largest body of a request that no operation names (media, control, unknown paths).
    static constexpr qint64 kDefaultBodyBytes = 1LL << 20;

    // The body limit of a request of this head (before its body is read): its operation's for the operation's
    // method, else kDefaultBodyBytes.
    qint64 bodyLimit(const HttpRequest& head) const;
    // Whether the head's method is one its path does not take: answered 405 from the head, the body never read.
    bool methodRefused(const HttpRequest& head) const;
    // A body larger than this is read only once the head's token may pass.
    static constexpr qint64 kBodyBytesBeforeToken = 64 * 1024;
    // The refusal of a request whose large body is still to come, when its operation needs a token and the
    // head's cannot pass (ServerContext::checkTokenEarly; process() checks the token whole once the body is read).
    std::optional<ApiError> refusalBeforeBody(const HttpRequest& head);
    // Runs one complete request (on a worker thread).
    HttpReply process(const HttpRequest& request);
    // Whether the request may run long: it searches by pattern.
    static bool isSearch(const HttpRequest& request);
    // Whether a body may carry a password to hash: a key ending in "Password" with a text that is not empty.
    static bool carriesPassword(const QByteArray& body);
    // The workers a request waits for: those of documents, of password hashing, of searches, or any.
    WorkerPool::Kind workerKind(const HttpRequest& request) const;

    WorkerPool& pool() { return *pool_; }
    // How long a request's head and body may take to arrive, from its first byte.
    int requestDeadlineMs() const;

private:
    void onNewConnection();
    // Three quarters of the server's connections or more are open.
    bool nearBound() const;
    // Closes the connection that has waited longest for its next request; false when every one has a request
    // under way.
    bool closeLongestWaiting();
    void closeIdleNearBound();

    HttpReply handleApi(const HttpRequest& request, const QByteArray& operationPath);
    HttpReply handleMedia(const HttpRequest& request, const QByteArray& mediaPath);
    HttpReply handleControl(const HttpRequest& request);

    ServerContext& server_;
    const OperationRegistry& operations_;
    QTcpServer tcp_;
    std::unique_ptr<WorkerPool> pool_;
    int connections_ = 0;
    QHash<QString, int> connectionsByAddress_;
    QSet<Connection*> open_;
    QTimer sweep_; // runs while the connections are near their bound
};

HttpReply jsonReply(int status, const Json& body);
HttpReply errorReply(int status, const std::string& message);
QByteArray reasonPhrase(int status);
// Whether a text is an HTTP token (a header name, a request key).
bool isToken(const QByteArray& text);

} // namespace mivora::server
