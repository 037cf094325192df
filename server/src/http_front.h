#pragma once

#include "operation.h"

#include <QAbstractHttpServer>
#include <QByteArray>

#include <utility>
#include <vector>

namespace mivora::server {

class ServerContext;

// The HTTP side: "tarnWell/_api/<operation>" (JSON envelope), "tarnWell/_media/<db>/<folder>/<file>" and,
// with test controls on, "tarnWell/_test/control". Every request gets a reply with a status and, for the
// API, {"message": "<ErrorName>: <text>"} on failure; nothing a client sends ends the server.
class HttpFront : public QAbstractHttpServer {
public:
    HttpFront(ServerContext& server, const OperationRegistry& operations, QObject* parent = nullptr);

    // Largest request body of any kind.
    static constexpr qint64 kMaxRequestBytes = 8LL * 1024 * 1024;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Outgoing {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        bool drop = false;
    };

    Outgoing handleApi(const QHttpServerRequest& request, const QByteArray& operationPath);
    Outgoing handleMedia(const QHttpServerRequest& request, const QByteArray& mediaPath);
    Outgoing handleControl(const QHttpServerRequest& request);
    void send(QTcpSocket* socket, const Outgoing& reply);

    static Outgoing jsonReply(int status, const Json& body);
    static Outgoing errorReply(int status, const std::string& message);

    ServerContext& server_;
    const OperationRegistry& operations_;
};

} // namespace mivora::server
