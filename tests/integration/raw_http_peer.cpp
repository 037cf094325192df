/*
 * Builds HTTP/1.1 answers byte by byte and runs a loopback server that gathers a connection's
 * bytes until a whole request is there, records it, and then acts as the handler decides. Held
 * sockets stay in a list until they are written to or released. Everything is driven by socket
 * signals, so the thread's event loop must keep turning for an answer to go out. Set the handler
 * or the first-bytes answer before the client sends.
 */
#include "raw_http_peer.h"

#include <QHostAddress>

namespace {

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

} // namespace

QByteArray httpResponse(
    int status, const QByteArray& contentType, const QByteArray& body, const QByteArray& extraHeaders)
{
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    if (!contentType.isEmpty())
        raw += "Content-Type: " + contentType + "\r\n";
    raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    raw += "Connection: close\r\n";
    // `extraHeaders` goes in as it is, so its lines must end in CRLF themselves: the blank line
    // that ends the headers follows directly.
    raw += extraHeaders;
    raw += "\r\n";
    raw += body;
    return raw;
}

QByteArray jsonResponse(int status, const QByteArray& json, const QByteArray& extraHeaders)
{
    return httpResponse(status, "application/json; charset=utf-8", json, extraHeaders);
}

RawHttpPeer::RawHttpPeer()
{
    // Port 0 lets the system pick a free port; port() then reports the real one.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &RawHttpPeer::onConnection);
}

QString RawHttpPeer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

void RawHttpPeer::onConnection()
{
    // One signal can stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The map is keyed by address, which a later socket may get again; without the removal it
        // would start with old bytes.
        connect(socket, &QObject::destroyed, this, [this, socket] { buffers_.remove(socket); });
    }
}

void RawHttpPeer::send(QTcpSocket* socket, const QByteArray& raw)
{
    socket->write(raw);
    socket->disconnectFromHost();
}

void RawHttpPeer::onReadable(QTcpSocket* socket)
{
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    if (!answerOnFirstBytes.isEmpty()) {
        send(socket, answerOnFirstBytes);
        return;
    }
    // A request may come in pieces: what has arrived stays in the buffer until the next readyRead.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    RawRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.header("content-length").toLongLong();
    // With the header end at 60 and a Content-Length of 10, 74 bytes are needed. A missing header
    // reads as 0.
    if (buffer.size() - headerEnd - 4 < length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    requests_.push_back(request);

    const PeerAction action = handler ? handler(request) : PeerAction{PeerAction::Send, jsonResponse(200, "{}")};
    switch (action.kind) {
    case PeerAction::Send:
        send(socket, action.raw);
        break;
    case PeerAction::Hold:
        if (!action.raw.isEmpty())
            socket->write(action.raw);
        held_.push_back(socket);
        break;
    case PeerAction::Drop:
        socket->abort();
        break;
    case PeerAction::Close:
        socket->disconnectFromHost();
        break;
    case PeerAction::Flood:
        socket->write(action.raw);
        flood(socket);
        break;
    }
}

void RawHttpPeer::flood(QTcpSocket* socket)
{
    static const QByteArray chunk(1024 * 1024, ' ');
    const auto topUp = [this, socket] {
        // Tops the queue up to 2 MiB and waits for bytesWritten, so memory stays bounded however
        // slowly the client reads.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 2 * chunk.size()) {
            if (flooded_ >= floodCeiling) {
                socket->disconnectFromHost();
                return;
            }
            socket->write(chunk);
            flooded_ += chunk.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

void RawHttpPeer::writeHeld(const QByteArray& bytes)
{
    for (const QPointer<QTcpSocket>& socket : held_) {
        // The QPointer is null once a disconnected socket has been deleted.
        if (socket)
            socket->write(bytes);
    }
}

void RawHttpPeer::releaseHeld(const QByteArray& raw)
{
    // The list is emptied before sending, so a second release finds none of these sockets.
    for (const QPointer<QTcpSocket>& socket : std::exchange(held_, {})) {
        if (socket)
            send(socket, raw);
    }
}
