#pragma once

// A loopback HTTP peer that answers with exact bytes, for the client's failure modes: it can send any status
// and body, hold a request unanswered, or drop the connection. Not a stand-in for the clinic server.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

struct RawRequest {
    QByteArray method;
    QByteArray target;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
    bool hasHeader(const char* name) const { return headers.contains(QByteArray(name)); }
};

struct PeerAction {
    enum Kind { Send, Hold, Drop } kind = Send;
    QByteArray raw;
};

// A whole response: status line, the given headers, Content-Length and "Connection: close".
QByteArray httpResponse(
    int status, const QByteArray& contentType, const QByteArray& body, const QByteArray& extraHeaders = {});
QByteArray jsonResponse(int status, const QByteArray& json, const QByteArray& extraHeaders = {});

class RawHttpPeer : public QObject {
    Q_OBJECT
public:
    RawHttpPeer();

    quint16 port() const { return server_.serverPort(); }
    QString base() const;
    void close() { server_.close(); }

    // Decides the answer to each complete request.
    std::function<PeerAction(const RawRequest&)> handler;
    // Answers the first bytes of any connection at once, request or not (a peer that is no TLS server).
    QByteArray answerOnFirstBytes;

    const QList<RawRequest>& requests() const { return requests_; }
    int connections() const { return connections_; }
    int heldCount() const { return static_cast<int>(held_.size()); }
    // Answers every held request with `raw`.
    void releaseHeld(const QByteArray& raw);

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    static void send(QTcpSocket* socket, const QByteArray& raw);

    QTcpServer server_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QList<QPointer<QTcpSocket>> held_;
    QList<RawRequest> requests_;
    int connections_ = 0;
};
