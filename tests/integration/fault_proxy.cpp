/*
 * Relays each client connection to the server through a link of its own and spoils the exchange
 * when the request line contains the chosen text. accept() copies the current fault into the new
 * link, so a later breakRequests() touches only later connections. A link gathers bytes until the
 * request line is complete, decides once, then passes bytes on, holds the reply back to change or
 * delay it, or ends the exchange without the server. Everything runs from socket signals and
 * timers, so the event loop must be running.
 */
#include "fault_proxy.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <functional>

namespace {

// One client connection and its connection to the server.
class Link : public QObject {
public:
    Link(QTcpSocket* client, quint16 upstreamPort, QByteArray pathPart, FaultProxy::Fault fault, int delayMs,
        int* broken, QObject* parent)
        : QObject(parent)
        , client_(client)
        , upstreamPort_(upstreamPort)
        , pathPart_(std::move(pathPart))
        , fault_(fault)
        , delayMs_(delayMs)
        , broken_(broken)
    {
        // The socket comes as a child of the listening server; taking it over ties its life to the
        // link.
        client_->setParent(this);
        connect(client_, &QTcpSocket::readyRead, this, [this] { fromClient(); });
        connect(client_, &QTcpSocket::disconnected, this, [this] { finish(); });
    }

private:
    // The request line decides the link's fault; the bytes go on as they come.
    void fromClient()
    {
        const QByteArray bytes = client_->readAll();
        if (!decided_) {
            // TCP may deliver the request line in pieces, so they are joined until the first line
            // break is there.
            head_ += bytes;
            const qsizetype lineEnd = head_.indexOf("\r\n");
            if (lineEnd < 0)
                return;
            decided_ = true;
            const QByteArray line = head_.left(lineEnd);
            // The empty text needs its own check, since every line contains it. An unmatched
            // request becomes None, so later steps need to look only at fault_.
            if (fault_ == FaultProxy::Fault::None || pathPart_.isEmpty() || !line.contains(pathPart_))
                fault_ = FaultProxy::Fault::None;
            else
                ++*broken_;
            if (fault_ == FaultProxy::Fault::Cut || fault_ == FaultProxy::Fault::ServerError) {
                // Answered (or cut) once the whole request is in, so the client is not writing into a closed socket.
                waitForWholeRequest();
                return;
            }
            openUpstream();
            // One request per connection: the server closes after its reply, so the client's next request comes
            // on a new connection and meets the fault set for it then.
            pending_ = head_.insert(lineEnd + 2, "Connection: close\r\n");
            head_.clear();
            // The connection is usually still being made, in which case this sends nothing and the
            // connected signal flushes again.
            flushToServer();
            return;
        }
        // Later pieces of a request that is not to reach the server are only gathered.
        if (fault_ == FaultProxy::Fault::Cut || fault_ == FaultProxy::Fault::ServerError) {
            head_ += bytes;
            waitForWholeRequest();
            return;
        }
        pending_ += bytes;
        flushToServer();
    }

    // Runs again for each piece until the request is complete. With the headers ending at byte 120
    // and a length of 30, it waits for 120 + 4 + 30 = 154 bytes. Without a length header the body
    // counts as empty.
    void waitForWholeRequest()
    {
        const qsizetype headEnd = head_.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& header : head_.left(headEnd).split('\n')) {
            const QByteArray trimmed = header.trimmed();
            // Header names may come in any case; the 15 below is the length of "content-length:".
            if (trimmed.toLower().startsWith("content-length:"))
                length = trimmed.mid(15).trimmed().toLongLong();
        }
        if (head_.size() < headEnd + 4 + length)
            return;
        if (fault_ == FaultProxy::Fault::ServerError) {
            const QByteArray page = "<html><body><h1>500 Internal Server Error</h1></body></html>";
            client_->write("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: "
                + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
            // Closes only after the page has been written out, whereas abort() below drops the
            // connection at once.
            client_->disconnectFromHost();
        } else {
            client_->abort();
            finish();
        }
    }

    void openUpstream()
    {
        upstream_ = new QTcpSocket(this);
        connect(upstream_, &QTcpSocket::connected, this, [this] { flushToServer(); });
        connect(upstream_, &QTcpSocket::readyRead, this, [this] { fromServer(); });
        // The server closes after its single reply, so this signal marks the end of the reply and
        // the held bytes are complete.
        connect(upstream_, &QTcpSocket::disconnected, this, [this] {
            if (fault_ == FaultProxy::Fault::Truncate && client_)
                client_->write(truncated(held_));
            if (fault_ == FaultProxy::Fault::Unnamed && client_)
                client_->write(unnamed(held_));
            // A delayed reply may still be waiting in its timer when the server closes, so the
            // client's socket stays open for it.
            if (fault_ != FaultProxy::Fault::Delay && client_)
                client_->disconnectFromHost();
        });
        upstream_->connectToHost(QHostAddress::LocalHost, upstreamPort_);
    }

    void flushToServer()
    {
        // Called both when bytes arrive and when the connection stands; whichever comes last sends
        // them, and clearing keeps them from going twice.
        if (upstream_ && upstream_->state() == QAbstractSocket::ConnectedState && !pending_.isEmpty()) {
            upstream_->write(pending_);
            pending_.clear();
        }
    }

    void fromServer()
    {
        const QByteArray bytes = upstream_->readAll();
        // Cut and ServerError do not get here, because their links open no connection to the
        // server.
        switch (fault_) {
        case FaultProxy::Fault::LoseReply:
            // The server has acted and answered: the answer never arrives.
            client_->abort();
            upstream_->abort();
            finish();
            return;
        case FaultProxy::Fault::Truncate:
        case FaultProxy::Fault::Unnamed:
            held_ += bytes; // sent changed once the server has closed
            return;
        case FaultProxy::Fault::Delay:
            // The client may leave during the delay, so the timer checks a guarded pointer; it is
            // also dropped if the link is deleted first.
            QTimer::singleShot(delayMs_, this, [client = QPointer<QTcpSocket>(client_), bytes] {
                if (client)
                    client->write(bytes);
            });
            return;
        default:
            client_->write(bytes);
        }
    }

    // The reply with the first half of its body.
    static QByteArray truncated(const QByteArray& reply)
    {
        // Rounds down: a body of 101 bytes keeps 50.
        return withBody(reply, [](const QByteArray& body) { return body.left(body.size() / 2); });
    }

    // The reply without the "_id" of its "data".
    static QByteArray unnamed(const QByteArray& reply)
    {
        // Turns {"data":{"_id":"7","n":1}} into {"data":{"n":1}}. A body that is not a JSON object
        // comes out with an empty "data".
        return withBody(reply, [](const QByteArray& body) {
            QJsonObject json = QJsonDocument::fromJson(body).object();
            QJsonObject data = json.value(QStringLiteral("data")).toObject();
            data.remove(QStringLiteral("_id"));
            json.insert(QStringLiteral("data"), data);
            return QJsonDocument(json).toJson(QJsonDocument::Compact);
        });
    }

    // The reply with its body changed by `change`, and its "Content-Length" told anew.
    static QByteArray withBody(const QByteArray& reply, const std::function<QByteArray(const QByteArray&)>& change)
    {
        // A reply without a complete head is passed back unchanged.
        const qsizetype headEnd = reply.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return reply;
        const QByteArray body = change(reply.mid(headEnd + 4));
        QByteArray head;
        for (const QByteArray& line : reply.left(headEnd).split('\n')) {
            // The length must match the changed body, or the client would wait for bytes that do
            // not come.
            if (line.trimmed().toLower().startsWith("content-length:"))
                head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            else
                head += line.trimmed() + "\r\n";
        }
        return head + "\r\n" + body;
    }

    // Both an abort and the disconnected signal can lead here, so only the first call starts the
    // timer. With a delay of 1500 ms the link is deleted after 6500 ms, and its sockets with it.
    void finish()
    {
        if (finished_)
            return;
        finished_ = true;
        // Anything still held for the client (a delayed reply) is given its time first.
        QTimer::singleShot(delayMs_ + 5000, this, [this] { deleteLater(); });
    }

    QPointer<QTcpSocket> client_;
    QTcpSocket* upstream_ = nullptr;
    quint16 upstreamPort_;
    QByteArray pathPart_;
    FaultProxy::Fault fault_;
    int delayMs_;
    // Points to the proxy's counter, shared by all its links.
    int* broken_;
    QByteArray head_;
    // Request bytes not yet written to the server.
    QByteArray pending_;
    // The whole reply, gathered for Truncate and Unnamed only.
    QByteArray held_;
    bool decided_ = false;
    bool finished_ = false;
};

} // namespace

FaultProxy::FaultProxy(quint16 upstreamPort, QObject* parent)
    : QObject(parent)
    , upstream_(upstreamPort)
{
    connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
    // Port 0 lets the system pick a free port, which port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
}

QString FaultProxy::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

void FaultProxy::breakRequests(const std::string& pathPart, Fault fault, int delayMs)
{
    pathPart_ = QByteArray::fromStdString(pathPart);
    fault_ = fault;
    delayMs_ = delayMs;
}

void FaultProxy::accept()
{
    // One signal may stand for several waiting connections, so they are taken until none is left.
    while (QTcpSocket* client = server_.nextPendingConnection())
        new Link(client, upstream_, pathPart_, fault_, delayMs_, &broken_, this);
}
