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

// Send: `raw` is the whole answer, then the connection closes. Hold: `raw` (if any) is written and the
// connection stays open. Drop: the connection is reset. Close: the connection is closed with nothing written.
// Flood: `raw` is written, then body bytes without end until the client goes (or `floodCeiling`).
struct PeerAction {
    enum Kind { Send, Hold, Drop, Close, Flood } kind = Send;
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
    // Writes `bytes` to every held connection and keeps it open.
    void writeHeld(const QByteArray& bytes);
    // Body bytes written by Flood actions so far.
    qint64 floodedBytes() const { return flooded_; }
    static constexpr qint64 floodCeiling = qint64(256) * 1024 * 1024;

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    static void send(QTcpSocket* socket, const QByteArray& raw);
    void flood(QTcpSocket* socket);

    QTcpServer server_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QList<QPointer<QTcpSocket>> held_;
    QList<RawRequest> requests_;
    int connections_ = 0;
    qint64 flooded_ = 0;
};
