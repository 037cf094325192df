#include "http/http_front.h"

#include "base/api_error.h"
#include "server_context.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace mivora::server {

namespace {

constexpr qsizetype kMaxHeadBytes = 16 * 1024;
constexpr int kMaxHeaders = 100;
constexpr qint64 kSocketBufferBytes = 64 * 1024;
constexpr int kIdleTimeoutMs = 60000;
// After a refusal what the client still sends is read and dropped while it keeps sending, for at most a while:
// a client on a slow link sends its whole body before it reads the reply.
constexpr int kDrainTimeoutMs = 2000;
constexpr qint64 kDrainMostMs = 10000;
// A file body is read in pieces while less than the window waits to be sent, so a client that reads slowly
// or not at all holds at most that much of the server's memory.
constexpr qint64 kSendPieceBytes = 16 * 1024;
constexpr qint64 kSendWindowBytes = 64 * 1024;

} // namespace

bool isToken(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || QByteArray("!#$%&'*+-.^_`|~").contains(c);
    });
}

// One client connection, read and answered on the event loop's thread.
class Connection : public QObject {
public:
    Connection(HttpFront& front, QTcpSocket* socket)
        : QObject(&front)
        , front_(front)
        , socket_(socket)
    {
        socket_->setParent(this);
        socket_->setReadBufferSize(kSocketBufferBytes);
        peer_ = socket_->peerAddress();
        idle_.setSingleShot(true);
        connect(&idle_, &QTimer::timeout, this, [this] { onIdle(); });
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { onDeadline(); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { onReadable(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { onWritten(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { finish(); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError || state_ != State::Draining)
                finish();
        });
        idle_.start(kIdleTimeoutMs);
        quiet_.start();
        onReadable();
    }

    std::function<void()> onFinished;

    // No request under way: none being read, run or answered.
    bool waiting() const { return state_ == State::Head && buffer_.isEmpty() && socket_->bytesAvailable() == 0; }
    // Since the client last sent something or was last answered.
    qint64 quietMs() const { return quiet_.elapsed(); }
    void close() { finish(); }

private:
    enum class State { Head, Body, Chunked, Running, Sending, Draining, Closing, Done };

    void onIdle()
    {
        if (state_ == State::Running)
            return;
        if (state_ == State::Sending) {
            finish(); // the client took nothing of the file for a whole idle period
            return;
        }
        if ((state_ == State::Head && buffer_.isEmpty()) || state_ == State::Draining || state_ == State::Closing) {
            finish();
            return;
        }
        refuse(408, "ValidationError: Request Timeout");
    }

    // A request sent whole within the deadline from its first byte is read, however its bytes are spread.
    void onDeadline()
    {
        if (state_ == State::Head || state_ == State::Body || state_ == State::Chunked)
            refuse(408, "ValidationError: Request Timeout");
    }

    void onReadable()
    {
        if (state_ == State::Draining) {
            if (!socket_->readAll().isEmpty())
                idle_.start(
                    static_cast<int>(std::clamp<qint64>(kDrainMostMs - drained_.elapsed(), 0, kDrainTimeoutMs)));
            return;
        }
        if (state_ == State::Done || state_ == State::Closing)
            return;
        if (state_ != State::Running && state_ != State::Sending) {
            const QByteArray data = socket_->read(kSocketBufferBytes);
            if (!data.isEmpty())
                quiet_.restart();
            buffer_ += data;
            idle_.start(kIdleTimeoutMs);
            if (!buffer_.isEmpty() && !deadline_.isActive())
                deadline_.start(front_.requestDeadlineMs());
        }
        advance();
    }

    // Reads as far as the buffer allows: a head, then its body, then hands the request to a worker.
    void advance()
    {
        while (state_ == State::Head || state_ == State::Body || state_ == State::Chunked) {
            const bool progressed = state_ == State::Head ? readHead()
                : state_ == State::Body                   ? readBody()
                                                          : readChunks();
            if (!progressed)
                return;
        }
    }

    bool readHead()
    {
        // Blank lines before a request are allowed.
        while (buffer_.startsWith("\r\n"))
            buffer_.remove(0, 2);
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            // Up to three bytes of the blank line may have come with a head of the bound itself.
            if (buffer_.size() > kMaxHeadBytes + 3)
                refuse(431, "LimitError: Request Header Too Large");
            return false;
        }
        if (end > kMaxHeadBytes) {
            refuse(431, "LimitError: Request Header Too Large");
            return false;
        }
        const QByteArray head = buffer_.left(end);
        buffer_.remove(0, end + 4);
        const QList<QByteArray> lines = head.split('\n');
        request_ = HttpRequest{};
        request_.peer = peer_;
        const QList<QByteArray> parts = lines.first().trimmed().split(' ');
        if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/')
            || !(parts[2] == "HTTP/1.1" || parts[2] == "HTTP/1.0")) {
            refuse(400, "ValidationError: Malformed Request");
            return false;
        }
        request_.method = parts[0];
        request_.path = parts[1].left(parts[1].indexOf('?') < 0 ? parts[1].size() : parts[1].indexOf('?'));
        keepAlive_ = parts[2] == "HTTP/1.1";
        if (lines.size() - 1 > kMaxHeaders) {
            refuse(431, "LimitError: Request Header Too Large");
            return false;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || !isToken(line.left(colon))) {
                refuse(400, "ValidationError: Malformed Request");
                return false;
            }
            request_.headers.emplace_back(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
        }
        const QByteArray connection = request_.header("connection").toLower();
        if (connection.contains("close"))
            keepAlive_ = false;

        // A method the path does not take is answered from the head, whatever body is said to follow.
        if (front_.methodRefused(request_)) {
            refuse(405, "MethodError: Method Not Allowed");
            return false;
        }
        limit_ = std::min(front_.bodyLimit(request_), HttpFront::kMaxRequestBytes);
        const QByteArray encoding = request_.header("transfer-encoding").toLower();
        qsizetype lengths = 0;
        QByteArray lengthText;
        for (const auto& [name, value] : request_.headers) {
            if (name == "content-length") {
                if (lengths > 0 && value != lengthText) {
                    refuse(400, "ValidationError: Malformed Request");
                    return false;
                }
                lengthText = value;
                ++lengths;
            }
        }
        if (!encoding.isEmpty()) {
            if (encoding != "chunked" || lengths > 0) {
                refuse(400, "ValidationError: Unsupported Transfer Encoding");
                return false;
            }
            if (refusedBeforeBody())
                return false;
            continueIfAsked();
            state_ = State::Chunked;
            return true;
        }
        qint64 length = 0;
        if (lengths > 0) {
            bool ok = !lengthText.isEmpty() && lengthText.size() <= 18
                && std::all_of(lengthText.begin(), lengthText.end(), [](char c) { return c >= '0' && c <= '9'; });
            length = ok ? lengthText.toLongLong(&ok) : 0;
            if (!ok) {
                refuse(400, "ValidationError: Malformed Request");
                return false;
            }
        }
        // The declared length is refused before any of the body is read.
        if (length > limit_) {
            refuse(413, "LimitError: Request Too Large");
            return false;
        }
        if (length > HttpFront::kBodyBytesBeforeToken && refusedBeforeBody())
            return false;
        remaining_ = length;
        continueIfAsked();
        state_ = State::Body;
        return true;
    }

    // A large body (or a chunked one, of a size not known yet) is read only for a token that may pass, so that
    // nobody without a sign-in makes the server hold large bodies.
    bool refusedBeforeBody()
    {
        const auto refusal = front_.refusalBeforeBody(request_);
        if (refusal)
            refuse(refusal->status(), refusal->message());
        return refusal.has_value();
    }

    void continueIfAsked()
    {
        if (request_.header("expect").toLower() == "100-continue" && keepAlive_)
            socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    }

    bool readBody()
    {
        const qint64 take = std::min<qint64>(remaining_, buffer_.size());
        request_.body += buffer_.left(take);
        buffer_.remove(0, take);
        remaining_ -= take;
        if (remaining_ > 0)
            return false;
        dispatch();
        return true;
    }

    bool readChunks()
    {
        for (;;) {
            if (chunkLeft_ > 0) {
                const qint64 take = std::min<qint64>(chunkLeft_, buffer_.size());
                request_.body += buffer_.left(take);
                buffer_.remove(0, take);
                chunkLeft_ -= take;
                if (chunkLeft_ > 0)
                    return false;
                chunkLeft_ = -1; // its line end follows
            }
            if (chunkLeft_ == -1) {
                if (buffer_.size() < 2)
                    return false;
                if (!buffer_.startsWith("\r\n")) {
                    refuse(400, "ValidationError: Malformed Request");
                    return false;
                }
                buffer_.remove(0, 2);
                chunkLeft_ = 0;
            }
            if (trailers_) {
                const qsizetype end = buffer_.indexOf("\r\n");
                if (end < 0) {
                    if (buffer_.size() > kMaxHeadBytes)
                        refuse(431, "LimitError: Request Header Too Large");
                    return false;
                }
                const bool last = end == 0;
                buffer_.remove(0, end + 2);
                if (last) {
                    dispatch();
                    return true;
                }
                continue;
            }
            const qsizetype end = buffer_.indexOf("\r\n");
            if (end < 0) {
                if (buffer_.size() > 1024)
                    refuse(400, "ValidationError: Malformed Request");
                return false;
            }
            QByteArray sizeText = buffer_.left(end);
            buffer_.remove(0, end + 2);
            if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
                sizeText.truncate(semicolon);
            sizeText = sizeText.trimmed();
            bool ok = !sizeText.isEmpty() && sizeText.size() <= 15;
            const qint64 size = ok ? sizeText.toLongLong(&ok, 16) : 0;
            if (!ok || size < 0) {
                refuse(400, "ValidationError: Malformed Request");
                return false;
            }
            // A chunked body is cut off as soon as it passes the limit.
            if (request_.body.size() + size > limit_) {
                refuse(413, "LimitError: Request Too Large");
                return false;
            }
            if (size == 0)
                trailers_ = true;
            else
                chunkLeft_ = size;
        }
    }

    void dispatch()
    {
        state_ = State::Running;
        idle_.stop();
        deadline_.stop();
        QPointer<Connection> self(this);
        HttpFront* front = &front_;
        const WorkerPool::Kind kind = front_.workerKind(request_);
        front_.pool().submit(
            [front, self, request = std::move(request_)]() mutable {
                HttpReply reply = front->process(request);
                QMetaObject::invokeMethod(
                    front,
                    [self, reply = std::move(reply)]() mutable {
                        if (self)
                            self->deliver(std::move(reply));
                    },
                    Qt::QueuedConnection);
            },
            kind);
        request_ = HttpRequest{};
        trailers_ = false;
        chunkLeft_ = 0;
    }

    void deliver(HttpReply reply)
    {
        if (state_ != State::Running)
            return;
        if (reply.drop) {
            // The reply breaks off after its status line: a client cannot take it for an unanswered request and
            // send it again.
            socket_->write("HTTP/1.1 200 OK\r\n");
            state_ = State::Closing;
            socket_->disconnectFromHost();
            return;
        }
        if (reply.delayMs > 0) {
            const int delay = reply.delayMs;
            reply.delayMs = 0;
            QTimer::singleShot(delay, this, [this, reply = std::move(reply)]() mutable { deliver(std::move(reply)); });
            return;
        }
        if (!reply.bodyFile.isEmpty()) {
            startFile(std::move(reply));
            return;
        }
        write(reply, !keepAlive_);
        replied();
    }

    // After a whole reply: the connection closes or waits for the next request.
    void replied()
    {
        if (!keepAlive_) {
            state_ = State::Closing;
            socket_->disconnectFromHost();
            return;
        }
        state_ = State::Head;
        idle_.start(kIdleTimeoutMs);
        quiet_.restart();
        // Requests sent before this reply was written are waiting in the buffer and the socket.
        QTimer::singleShot(0, this, [this] { onReadable(); });
    }

    // Sends the head of a reply whose body is a file, then the file in pieces as the client takes them.
    void startFile(HttpReply reply)
    {
        auto file = std::make_unique<QFile>(reply.bodyFile);
        if (!file->open(QIODevice::ReadOnly)) {
            write(errorReply(404, "NotFoundError: File Not Found"), !keepAlive_);
            replied();
            return;
        }
        fileLeft_ = file->size();
        file_ = std::move(file);
        reply.body = QByteArray();
        write(reply, !keepAlive_, fileLeft_);
        state_ = State::Sending;
        idle_.start(kIdleTimeoutMs);
        sendFile();
    }

    void sendFile()
    {
        while (fileLeft_ > 0 && socket_->bytesToWrite() < kSendWindowBytes) {
            const QByteArray piece = file_->read(std::min(kSendPieceBytes, fileLeft_));
            if (piece.isEmpty()) {
                finish(); // the file ended early: the promised length cannot be kept
                return;
            }
            socket_->write(piece);
            fileLeft_ -= piece.size();
        }
        if (fileLeft_ > 0)
            return;
        file_.reset();
        replied();
    }

    // The reply's head and body; a body sent apart from the head gives its length.
    void write(const HttpReply& reply, bool close, qint64 bodyLength = -1)
    {
        QByteArray raw = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        raw += "Content-Type: " + reply.contentType + "\r\n";
        raw += "Content-Length: " + QByteArray::number(bodyLength >= 0 ? bodyLength : reply.body.size()) + "\r\n";
        for (const auto& header : reply.headers)
            raw += header.first + ": " + header.second + "\r\n";
        if (close)
            raw += "Connection: close\r\n";
        raw += "\r\n";
        raw += reply.body;
        socket_->write(raw);
    }

    // Answers and closes without reading what the client still sends: the write side is shut once the reply
    // is out and the rest is read and dropped for a while, so the client sees the reply rather than a reset.
    void refuse(int status, const std::string& message)
    {
        keepAlive_ = false;
        write(errorReply(status, message), true);
        buffer_.clear();
        request_ = HttpRequest{};
        state_ = State::Draining;
        deadline_.stop();
        drained_.start();
        idle_.start(kDrainTimeoutMs);
        onWritten();
    }

    void onWritten()
    {
        if (state_ == State::Sending) {
            idle_.start(kIdleTimeoutMs);
            sendFile();
            return;
        }
        if (state_ == State::Draining && socket_->bytesToWrite() == 0 && !shutDown_) {
            shutDown_ = true;
            ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
        }
    }

    void finish()
    {
        if (state_ == State::Done)
            return;
        state_ = State::Done;
        idle_.stop();
        deadline_.stop();
        socket_->abort();
        if (onFinished)
            onFinished();
        // A request still on a worker answers into a connection that is gone: its guard sees to that.
        deleteLater();
    }

    HttpFront& front_;
    QTcpSocket* socket_;
    QHostAddress peer_;
    QTimer idle_;
    QTimer deadline_;
    QElapsedTimer quiet_;
    QElapsedTimer drained_; // since a refusal
    QByteArray buffer_;
    HttpRequest request_;
    State state_ = State::Head;
    bool keepAlive_ = true;
    bool trailers_ = false;
    bool shutDown_ = false;
    qint64 remaining_ = 0;
    qint64 chunkLeft_ = 0;
    qint64 limit_ = 0;
    std::unique_ptr<QFile> file_; // the file body being sent
    qint64 fileLeft_ = 0;
};

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first == name)
            return header.second;
    }
    return {};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return status < 400 ? "OK" : "Error";
    }
}

HttpReply jsonReply(int status, const Json& body)
{
    HttpReply out;
    out.status = status;
    out.body = QByteArray::fromStdString(dumpJson(body));
    out.headers.emplace_back("Cache-Control", "no-store");
    return out;
}

HttpReply errorReply(int status, const std::string& message)
{
    return jsonReply(status, Json{{"message", message}});
}

// ---- front ----------------------------------------------------------------------------------------------

HttpFront::HttpFront(ServerContext& server, const OperationRegistry& operations, QObject* parent)
    : QObject(parent)
    , server_(server)
    , operations_(operations)
{
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 4u, 16u);
    const unsigned quarter = std::max(1u, cores / 4);
    auto share = [&](int option) { return option > 0 ? std::min(static_cast<unsigned>(option), cores - 1) : quarter; };
    WorkerPool::Shares shares;
    shares.searches = cores / 2;
    shares.documents = share(server_.options().documentWorkers);
    shares.hashing = share(server_.options().hashingWorkers);
    // With every share full, a quarter of the workers are still there for the other requests.
    const unsigned workers = std::max(cores, shares.searches + shares.documents + shares.hashing + quarter);
    // Workers open their database connections as they start, not on their first request.
    pool_ = std::make_unique<WorkerPool>(workers, shares, [this] { server_.clinics().openThreadConnections(); });
    connect(&tcp_, &QTcpServer::newConnection, this, [this] { onNewConnection(); });
    sweep_.setInterval(std::clamp(server_.options().idleSecondsNearBound * 250, 100, 1000));
    connect(&sweep_, &QTimer::timeout, this, [this] { closeIdleNearBound(); });
}

HttpFront::~HttpFront()
{
    tcp_.close();
    // Workers end (and close their database connections) before the server's stores go.
    pool_.reset();
}

bool HttpFront::listen(const QHostAddress& address, quint16 port)
{
    return tcp_.listen(address, port);
}

void HttpFront::onNewConnection()
{
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        // One client address holds a bounded share of the connections, so that it cannot shut others out.
        const QString address = socket->peerAddress().toString();
        // At the server's bound, the connection waiting longest for a request makes room.
        const bool room = connectionsByAddress_.value(address) < server_.options().connectionsPerAddress
            && (connections_ < server_.options().connections || closeLongestWaiting());
        if (!room) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections_;
        ++connectionsByAddress_[address];
        auto* connection = new Connection(*this, socket);
        open_.insert(connection);
        connection->onFinished = [this, address, connection] {
            open_.remove(connection);
            --connections_;
            if (--connectionsByAddress_[address] <= 0)
                connectionsByAddress_.remove(address);
        };
        if (nearBound() && !sweep_.isActive())
            sweep_.start();
    }
}

bool HttpFront::nearBound() const
{
    return connections_ >= server_.options().connections - server_.options().connections / 4;
}

bool HttpFront::closeLongestWaiting()
{
    Connection* longest = nullptr;
    for (Connection* connection : std::as_const(open_)) {
        if (connection->waiting() && (!longest || connection->quietMs() > longest->quietMs()))
            longest = connection;
    }
    if (!longest)
        return false;
    longest->close();
    return true;
}

// Near the bound, a connection with no request under way is kept a few seconds, not a minute, so that idle
// connections cannot hold every place.
void HttpFront::closeIdleNearBound()
{
    if (!nearBound()) {
        sweep_.stop();
        return;
    }
    const qint64 keepMs = server_.options().idleSecondsNearBound * 1000LL;
    std::vector<Connection*> idle;
    for (Connection* connection : std::as_const(open_)) {
        if (connection->waiting() && connection->quietMs() >= keepMs)
            idle.push_back(connection);
    }
    for (Connection* connection : idle)
        connection->close();
}

int HttpFront::requestDeadlineMs() const
{
    return server_.options().requestSeconds * 1000;
}

} // namespace mivora::server
