// The server under pressure: a search that runs out its budget leaves sign-ins and list reads answering,
// oversized bodies are refused before they are read, and connections close when the client asks.

#include "clinic_fixture.h"

#include "../time_scale.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server_test {
namespace {

struct RawReply {
    int status = 0;
    bool closed = false; // the server closed the connection after the reply
    QByteArray head;
    QByteArray body;
};

// Reads one reply; then waits up to `closeWaitMs` for the server to close the connection.
RawReply readReply(QTcpSocket& socket, int closeWaitMs = 1500)
{
    RawReply out;
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    qsizetype end = -1;
    qint64 length = 0;
    while (timer.elapsed() < 15000) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(200)
            && socket.state() != QAbstractSocket::ConnectedState)
            break;
        data += socket.readAll();
        end = data.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        out.head = data.left(end);
        const qsizetype at = out.head.toLower().indexOf("content-length:");
        length = at < 0 ? 0 : out.head.mid(at + 15, out.head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        if (data.size() >= end + 4 + length)
            break;
    }
    if (end >= 0)
        out.body = data.mid(end + 4, length);
    if (out.head.startsWith("HTTP/1.1 "))
        out.status = out.head.mid(9, 3).toInt();
    timer.restart();
    while (timer.elapsed() < closeWaitMs && socket.state() == QAbstractSocket::ConnectedState)
        socket.waitForReadyRead(100);
    out.closed = socket.state() != QAbstractSocket::ConnectedState;
    return out;
}

// The memory its server holds is bounded below.
class HttpLimitsTest : public ClinicTest {
protected:
    static void SetUpTestSuite() { startServer(ServerProcess::Options{}.keepingLittleFreed()); }
};

// How long the texts of a document that takes a while to draw are.
constexpr std::size_t kSlowDocumentTextBytes = 800 * 1024;

TEST_F(HttpLimitsTest, ASearchOutOfBudgetLeavesSignInsAndListsAnswering)
{
    const std::string category
        = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
    for (int i = 0; i < 100; ++i) {
        insertId("MemberInfo",
            {{"memberName", "Long Address " + std::to_string(i)}, {"patientCategory", category},
                {"memberAddress", std::string(3000, 'a') + "cd"}});
    }
    // Patterns that run each value to the engine's match limit, many of them, over every row: far more work than
    // the budget allows.
    Json any = Json::array();
    for (int i = 0; i < 100; ++i)
        any.push_back(Json::parse(R"({"memberAddress": {"$regex": "a*a*a*a*a*d"}})"));
    if (kAddressSanitizer)
        GTEST_SKIP() << kTimingsNotKept;
    const int budgetMs = 2000;
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server().baseUrl() + QStringLiteral("tarnWell/_api/common/getAll")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token()));
    Json search = Json::object();
    search["useModel"] = "MemberInfo";
    search["useWhere"]["$or"] = any;
    QElapsedTimer searchTimer;
    searchTimer.start();
    QNetworkReply* slow = network.post(request, QByteArray::fromStdString(search.dump()));
    qint64 searchMs = -1;
    QObject::connect(slow, &QNetworkReply::finished, [&] { searchMs = searchTimer.elapsed(); });
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    ASSERT_LT(searchMs, 0) << "the search ended before the other requests were sent: " << slow->readAll().toStdString();

    HttpClient other(server().baseUrl());
    const HttpReply signIn = other.api("entry/signIn",
        {{"countryCode", kCountryCode}, {"regContact", kMasterContact}, {"loginUserName", kOwnerContact},
            {"loginPassword", kOwnerPassword}});
    const HttpReply list = other.api("common/getAll", {{"useModel", "PatientCategory"}}, token());
    const bool searchStillRunning = searchMs < 0;
    EXPECT_EQ(signIn.status, 200);
    EXPECT_EQ(list.status, 200);
    EXPECT_TRUE(searchStillRunning);
    EXPECT_LT(signIn.elapsedMs, budgetMs / 2) << "sign-in waited for the search";
    EXPECT_LT(list.elapsedMs, budgetMs / 4) << "list read waited for the search";

    if (searchMs < 0) {
        QEventLoop done;
        QObject::connect(slow, &QNetworkReply::finished, &done, &QEventLoop::quit);
        QTimer::singleShot(15000, &done, &QEventLoop::quit);
        done.exec();
    }
    const QByteArray body = slow->readAll();
    EXPECT_EQ(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    EXPECT_TRUE(body.contains("LimitError: Search Too Complex")) << body.toStdString();
    EXPECT_GE(searchMs, budgetMs - 100);
    EXPECT_LT(searchMs, 2 * budgetMs);
    slow->deleteLater();
}

TEST_F(HttpLimitsTest, OversizedBodiesAreRefusedBeforeTheyAreRead)
{
    const qint64 before = residentKiB(server().pid());
    ASSERT_GT(before, 0);
    // A declared 100 MB: the reply comes while the client is still sending, and nothing of it is kept.
    QTcpSocket declared;
    declared.connectToHost(QStringLiteral("127.0.0.1"), server().port());
    ASSERT_TRUE(declared.waitForConnected(5000));
    declared.write("POST /tarnWell/_api/common/getAll HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                   "Content-Length: 100000000\r\n\r\n");
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < 32 && declared.state() == QAbstractSocket::ConnectedState; ++i) {
        declared.write(block);
        declared.waitForBytesWritten(200);
    }
    const RawReply refused = readReply(declared);
    EXPECT_EQ(refused.status, 413);
    EXPECT_TRUE(refused.closed);
    const qint64 after = residentKiB(server().pid());
    EXPECT_LT(after - before, (16 + kKeptFreedMiB) * 1024)
        << "resident memory grew from " << before << " to " << after << " KiB";

    // A chunked body is cut off once it passes the operation's limit.
    QTcpSocket chunked;
    chunked.connectToHost(QStringLiteral("127.0.0.1"), server().port());
    ASSERT_TRUE(chunked.waitForConnected(5000));
    chunked.write("POST /tarnWell/_api/common/getAll HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                  "Authorization: Bearer "
        + QByteArray::fromStdString(token()) + "\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray chunk(64 * 1024, ' ');
    for (int i = 0; i < 40 && chunked.state() == QAbstractSocket::ConnectedState; ++i) {
        chunked.write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        chunked.waitForBytesWritten(200);
    }
    const RawReply cut = readReply(chunked);
    EXPECT_EQ(cut.status, 413);
    EXPECT_TRUE(cut.closed);

    // A chunked body within the limit is read whole.
    QTcpSocket small;
    small.connectToHost(QStringLiteral("127.0.0.1"), server().port());
    ASSERT_TRUE(small.waitForConnected(5000));
    const QByteArray json = R"({"useModel":"PatientCategory"})";
    small.write("POST /tarnWell/_api/common/getAll HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                "Authorization: Bearer "
        + QByteArray::fromStdString(token()) + "\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(10, 16)
        + "\r\n" + json.left(10) + "\r\n" + QByteArray::number(json.size() - 10, 16) + "\r\n" + json.mid(10)
        + "\r\n0\r\n\r\n");
    EXPECT_EQ(readReply(small, 0).status, 200);
}

// The body limit holds at its byte, from the head or the chunk's size line alone: one byte past an operation's
// limit is answered 413 while none of the body has been sent, and a body of the limit itself is read and answered.
TEST_F(HttpLimitsTest, TheBodyLimitHoldsAtItsByte)
{
    const QByteArray auth = "Authorization: Bearer " + QByteArray::fromStdString(token()) + "\r\n";
    const QByteArray json = "Content-Type: application/json\r\n" + auth;
    const QByteArray form = "Content-Type: multipart/form-data; boundary=b\r\n" + auth;
    constexpr qint64 kMiB = 1 << 20;
    struct Row {
        const char* what;
        QByteArray head; // sent alone: nothing of the body follows
    };
    const std::vector<Row> rows{
        {"a declared length one past 1 MiB",
            "POST /tarnWell/_api/common/getAll HTTP/1.1\r\nHost: x\r\n" + json
                + "Content-Length: " + QByteArray::number(kMiB + 1) + "\r\n\r\n"},
        {"an upload's declared length one past 6 MiB",
            "POST /tarnWell/_api/common/media/documents HTTP/1.1\r\nHost: x\r\n" + form
                + "Content-Length: " + QByteArray::number(6 * kMiB + 1) + "\r\n\r\n"},
        {"a chunk one past 1 MiB",
            "POST /tarnWell/_api/common/getAll HTTP/1.1\r\nHost: x\r\n" + json + "Transfer-Encoding: chunked\r\n\r\n"
                + QByteArray::number(kMiB + 1, 16) + "\r\n"},
        {"a second chunk that passes 1 MiB",
            "POST /tarnWell/_api/common/getAll HTTP/1.1\r\nHost: x\r\n" + json
                + "Transfer-Encoding: chunked\r\n\r\n10\r\n" + QByteArray(16, ' ') + "\r\n"
                + QByteArray::number(kMiB - 15, 16) + "\r\n"},
    };
    for (const Row& row : rows) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server().port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(row.head);
        const RawReply refused = readReply(socket);
        EXPECT_EQ(refused.status, 413) << row.what << ": " << refused.head.toStdString();
        EXPECT_TRUE(refused.closed) << row.what;
    }

    // A body of exactly 1 MiB, declared and chunked, is the request's own.
    QByteArray body = R"({"useModel":"PatientCategory","pad":")";
    body += QByteArray(kMiB - body.size() - 2, 'p') + "\"}";
    ASSERT_EQ(body.size(), kMiB);
    const QByteArray heads[] = {
        "POST /tarnWell/_api/common/getAll HTTP/1.1\r\nHost: x\r\n" + json
            + "Content-Length: " + QByteArray::number(kMiB) + "\r\n\r\n" + body,
        "POST /tarnWell/_api/common/getAll HTTP/1.1\r\nHost: x\r\n" + json + "Transfer-Encoding: chunked\r\n\r\n"
            + QByteArray::number(kMiB, 16) + "\r\n" + body + "\r\n0\r\n\r\n",
    };
    for (const QByteArray& request : heads) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server().port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(request);
        EXPECT_EQ(readReply(socket, 0).status, 200) << request.left(160).toStdString();
    }
}

// A request's head is at most 16 KiB and 100 headers: the ends are answered, one past either is 431 and the
// connection closed, as is a head that passes 16 KiB without ending.
TEST_F(HttpLimitsTest, TheHeadIsHeldToItsBounds)
{
    const QByteArray line = "POST /tarnWell/_api/common/getSoftwareVersion HTTP/1.1\r\n";
    const QByteArray fixed = "Host: x\r\nContent-Type: application/json\r\nContent-Length: 2";
    // A head of `headers` headers (three of them fixed) and `bytes` bytes before its blank line, with its body.
    auto head = [&](int headers, qsizetype bytes) {
        QByteArray out = line + fixed;
        for (int i = 3; i < headers - 1; ++i)
            out += "\r\nX-H" + QByteArray::number(i) + ": v";
        out += "\r\nX-Pad: ";
        out += QByteArray(std::max<qsizetype>(1, bytes - out.size()), 'p');
        return out;
    };
    struct Row {
        const char* what;
        QByteArray head;
        int status;
    };
    const std::vector<Row> rows{
        {"100 headers", head(100, 0), 200},
        {"101 headers", head(101, 0), 431},
        {"a head of 16 KiB", head(4, 16 * 1024), 200},
        {"a head one byte past 16 KiB", head(4, 16 * 1024 + 1), 431},
    };
    for (const Row& row : rows) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server().port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(row.head + "\r\n\r\n{}");
        const RawReply reply = readReply(socket, row.status == 200 ? 0 : 1500);
        EXPECT_EQ(reply.status, row.status) << row.what << ": " << reply.head.toStdString();
        if (row.status != 200) {
            EXPECT_TRUE(reply.closed) << row.what;
        }
    }
    // A head of 16 KiB whose blank line comes in two pieces: the first piece passes 16 KiB, yet the head may still
    // end within the bound, so nothing is refused until the rest is there.
    QTcpSocket split;
    split.connectToHost(QStringLiteral("127.0.0.1"), server().port());
    ASSERT_TRUE(split.waitForConnected(5000));
    split.write(head(4, 16 * 1024) + "\r\n\r");
    ASSERT_TRUE(split.waitForBytesWritten(5000));
    EXPECT_FALSE(split.waitForReadyRead(300)) << split.readAll().toStdString();
    split.write("\n{}");
    EXPECT_EQ(readReply(split, 0).status, 200);

    // A head that does not end: refused once it passes the bound, whatever may follow.
    QTcpSocket endless;
    endless.connectToHost(QStringLiteral("127.0.0.1"), server().port());
    ASSERT_TRUE(endless.waitForConnected(5000));
    endless.write(line + "X-Pad: " + QByteArray(16 * 1024, 'p'));
    EXPECT_EQ(readReply(endless).status, 431);
}

// A body larger than a socket buffer (an upload above all) is read only for a token that may pass: without one the
// answer comes from the head, while none of the body has been sent, and the connection closes.
TEST_F(HttpLimitsTest, LargeBodiesAreReadOnlyForATokenThatMayPass)
{
    // With the token of a sign-in, a large body is read and the request runs.
    const Json note = {{"useModel", "GeneralNote"},
        {"useData", {{"noteTitle", "Long note"}, {"noteBody", std::string(300 * 1024, 'n')}}}};
    const HttpReply stored = call("common/insertOne", note);
    EXPECT_EQ(stored.status, 200) << stored.body.left(300).toStdString();

    HttpClient other(server().baseUrl());
    const std::string ended = other.signIn(kOwnerContact, kOwnerPassword);
    ASSERT_EQ(other.api("entry/logOut", Json::object(), ended).status, 200);
    const std::string owner = call("common/getOne", {{"useModel", "AdminStaff"}}).data()["_id"].get<std::string>();
    const std::string expired
        = makeToken({{"_id", owner}, {"newDbName", kClinicDb}, {"exp", QDateTime::currentSecsSinceEpoch() - 10}});
    std::string forged = token();
    forged.back() = forged.back() == 'A' ? 'B' : 'A';

    struct Token {
        const char* name;
        std::string value; // empty: no Authorization header
        const char* message;
    };
    const std::vector<Token> tokens = {
        {"none", "", "UnauthorizedError: Invalid Token"},
        {"not a token", "x.y.z", "UnauthorizedError: Invalid Token"},
        {"forged", forged, "UnauthorizedError: Invalid Token"},
        {"expired", expired, "UnauthorizedError: Token Expired"},
        {"of a sign-in that ended", ended, "UnauthorizedError: Invalid Token"},
    };
    struct Head {
        const char* name;
        QByteArray lines;
    };
    const std::vector<Head> heads = {
        {"an upload of 6 MB",
            "POST /tarnWell/_api/common/media/documents HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 6000000\r\n"},
        {"a chunked upload",
            "POST /tarnWell/_api/common/media/documents HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: multipart/form-data; boundary=b\r\nTransfer-Encoding: chunked\r\n"},
        {"a write of 500 kB",
            "POST /tarnWell/_api/common/insertOne HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: application/json\r\nContent-Length: 500000\r\n"},
    };
    for (const Head& head : heads) {
        for (const Token& token : tokens) {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), server().port());
            ASSERT_TRUE(socket.waitForConnected(5000));
            const QByteArray authorization = token.value.empty()
                ? QByteArray()
                : "Authorization: Bearer " + QByteArray::fromStdString(token.value) + "\r\n";
            socket.write(head.lines + authorization + "\r\n");
            const RawReply refused = readReply(socket);
            EXPECT_EQ(refused.status, 401) << head.name << ", token " << token.name;
            EXPECT_TRUE(refused.body.contains(token.message))
                << head.name << ", token " << token.name << ": " << refused.body.toStdString();
            EXPECT_TRUE(refused.closed) << head.name << ", token " << token.name;
        }
    }
    // The client's own upload, sent whole as it goes, gets the answer it got once its body was read.
    const QByteArray image = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(5 * 1024 * 1024, 'j');
    for (const Token& token : tokens) {
        HttpClient client(server().baseUrl());
        const HttpReply refused = client.upload("documents", image, token.value);
        EXPECT_EQ(refused.status, 401) << "token " << token.name;
        EXPECT_EQ(refused.message(), token.message) << "token " << token.name;
    }
}

// A head whose method its path does not take is answered 405 from the head, whatever body it says follows, and the
// connection closed: the body is never read or held, however many such requests one address keeps open.
TEST_F(HttpLimitsTest, HeadsOfAMethodThePathDoesNotTakeAreAnsweredFromTheHead)
{
    const QByteArray upload = "/tarnWell/_api/common/media/documents";
    const QByteArray bearer = "Authorization: Bearer " + QByteArray::fromStdString(token()) + "\r\n";
    struct Head {
        const char* name;
        QByteArray method;
        QByteArray path;
        QByteArray lines; // after the request line
    };
    const QByteArray upload6MiB = "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 6291392\r\n";
    const std::vector<Head> heads = {
        {"PUT of an upload", "PUT", upload, upload6MiB},
        {"GET of an upload", "GET", upload, upload6MiB},
        {"PATCH of an upload", "PATCH", upload, upload6MiB},
        {"DELETE of an upload", "DELETE", upload, upload6MiB},
        {"a lower-case post of an upload", "post", upload, upload6MiB},
        {"PUT of an upload with a token", "PUT", upload, upload6MiB + bearer},
        {"a chunked PUT of an upload", "PUT", upload,
            "Content-Type: multipart/form-data; boundary=b\r\nTransfer-Encoding: chunked\r\n"},
        {"POST of an update", "POST", "/tarnWell/_api/common/updateOne",
            "Content-Type: application/json\r\nContent-Length: 1000000\r\n"},
        {"GET of a list read with a body", "GET", "/tarnWell/_api/common/getAll",
            "Content-Type: application/json\r\nContent-Length: 1000000\r\n"},
        {"PUT of a media file", "PUT", "/tarnWell/_media/testclinic/documents/x.png", "Content-Length: 1000000\r\n"},
        {"GET of the controls", "GET", "/tarnWell/_test/control", "Content-Length: 1000000\r\n"},
    };
    for (const Head& head : heads) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server().port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(head.method + ' ' + head.path + " HTTP/1.1\r\nHost: x\r\n" + head.lines + "\r\n");
        const RawReply refused = readReply(socket);
        EXPECT_EQ(refused.status, 405) << head.name;
        EXPECT_TRUE(refused.body.contains("MethodError: Method Not Allowed"))
            << head.name << ": " << refused.body.toStdString();
        EXPECT_TRUE(refused.closed) << head.name;
    }
    // The operation's own method still gets the operation's answer.
    const HttpReply right
        = client().raw(QStringLiteral("tarnWell/_api/common/updateOne"), "PUT", "{}", "application/json", token());
    EXPECT_EQ(right.status, 400) << right.body.toStdString();
    EXPECT_NE(right.message(), "MethodError: Method Not Allowed");

    // Many such heads from one address, each with all but the last byte of its 6 MiB body sent: none is held.
    const qint64 before = residentKiB(server().pid());
    ASSERT_GT(before, 0);
    constexpr int kHeld = 32;
    const QByteArray body(6291392 - 1, 'b');
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < kHeld; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), server().port());
        ASSERT_TRUE(socket->waitForConnected(5000));
        socket->write("PUT " + upload + " HTTP/1.1\r\nHost: x\r\n" + upload6MiB + "\r\n");
        socket->write(body);
        QElapsedTimer sending;
        sending.start();
        while (socket->bytesToWrite() > 0 && socket->state() == QAbstractSocket::ConnectedState
            && sending.elapsed() < 5000)
            socket->waitForBytesWritten(100);
        held.push_back(std::move(socket));
    }
    const qint64 after = residentKiB(server().pid());
    EXPECT_LT(after - before, (48 + kKeptFreedMiB) * 1024)
        << kHeld << " heads of 6 MiB bodies: resident memory grew from " << before << " to " << after << " KiB";
}

// A client that sends the whole of a refused body before it reads, as a slow link does, still reads the refusal,
// however long the sending takes within a bound; one that never stops sending is cut off at that bound.
TEST_F(HttpLimitsTest, ARefusalOutlastsTheSlowSendingOfItsBody)
{
    const auto open = [&] {
        const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server().port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const std::string head = "POST /tarnWell/_api/common/getAll HTTP/1.1\r\nHost: x\r\n"
                                 "Content-Type: application/json\r\nContent-Length: 9437184\r\n\r\n";
        EXPECT_EQ(::send(descriptor, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
        return descriptor;
    };
    // Sends 64 KiB every 100 ms for `ms`, or until the server cuts the connection: how long it sent.
    const auto trickle = [](int descriptor, int ms) {
        const std::string piece(64 * 1024, ' ');
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && ::send(descriptor, piece.data(), piece.size(), MSG_NOSIGNAL) > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return timer.elapsed();
    };

    // Five seconds of sending, more than twice the pause the server allows between reads.
    const int slow = open();
    EXPECT_GE(trickle(slow, 5000), 5000);
    std::string reply;
    char buffer[4096];
    for (ssize_t got; (got = ::recv(slow, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(got));
    ::close(slow);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 413")) << reply;
    EXPECT_NE(reply.find("LimitError: Request Too Large"), std::string::npos) << reply;

    // Sending without end is cut off after at most 10 s.
    const int endless = open();
    const qint64 sent = trickle(endless, scaledWait(20000));
    ::close(endless);
    EXPECT_LT(sent, scaledWait(10000) + 3000);
}

// Right after a start, before the clinic's tables are open, a large body is still read only with the token of a
// signed-in member: the head's token is checked against the clinic's database.
TEST(HttpLimitsAfterAStart, LargeBodiesAreReadOnlyForATokenThatMayPass)
{
    QTemporaryDir keep;
    std::string live, ended, owner;
    {
        ServerProcess first(ServerProcess::Options{false, true, {}, keep.path()});
        HttpClient client(first.baseUrl());
        live = client.signIn(kOwnerContact, kOwnerPassword);
        ended = client.signIn(kOwnerContact, kOwnerPassword);
        ASSERT_EQ(client.api("entry/logOut", Json::object(), ended).status, 200);
        owner = client.api("common/getOne", {{"useModel", "AdminStaff"}}, live).data()["_id"].get<std::string>();
    }
    ServerProcess server(ServerProcess::Options{false, false, {}, keep.path()}.keepingLittleFreed());
    const qint64 future = QDateTime::currentSecsSinceEpoch() + 3600;
    struct Token {
        const char* name;
        std::string value;
    };
    const std::vector<Token> tokens = {
        {"of a sign-in that ended", ended},
        {"of a member not there",
            makeToken({{"_id", "0123456789abcdef01234567"}, {"newDbName", kClinicDb}, {"exp", future}})},
        {"of a clinic not there", makeToken({{"_id", owner}, {"newDbName", "noclinic"}, {"exp", future}})},
    };
    const qint64 before = residentKiB(server.pid());
    ASSERT_GT(before, 0);
    for (const Token& token : tokens) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("POST /tarnWell/_api/common/media/documents HTTP/1.1\r\nHost: x\r\n"
                     "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 6291392\r\n"
                     "Authorization: Bearer "
            + QByteArray::fromStdString(token.value) + "\r\n\r\n");
        const RawReply refused = readReply(socket);
        EXPECT_EQ(refused.status, 401) << "token " << token.name;
        EXPECT_TRUE(refused.body.contains("UnauthorizedError: Invalid Token"))
            << "token " << token.name << ": " << refused.body.toStdString();
        EXPECT_TRUE(refused.closed) << "token " << token.name;
    }
    EXPECT_LT(residentKiB(server.pid()) - before, (16 + kKeptFreedMiB) * 1024);
    // The live sign-in's upload is read and stored.
    HttpClient client(server.baseUrl());
    const QByteArray image = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(2 * 1024 * 1024, 'j');
    const HttpReply stored = client.upload("documents", image, live);
    EXPECT_EQ(stored.status, 200) << stored.body.left(300).toStdString();
}

TEST_F(HttpLimitsTest, ConnectionsCloseWhenTheClientAsks)
{
    struct Case {
        const char* name;
        QByteArray version;
        QByteArray connection;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 keep-alive", "HTTP/1.1", "", false},
        {"HTTP/1.1 Connection: close", "HTTP/1.1", "Connection: close\r\n", true},
        {"HTTP/1.0", "HTTP/1.0", "", true},
    };
    const QByteArray body = R"({})";
    for (const auto& c : cases) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server().port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        const QByteArray request = "POST /tarnWell/_api/common/getSoftwareVersion " + c.version
            + "\r\nHost: x\r\nContent-Type: application/json\r\n" + c.connection
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket.write(request);
        const RawReply first = readReply(socket);
        EXPECT_EQ(first.status, 200) << c.name;
        EXPECT_EQ(first.closed, c.closes) << c.name;
        EXPECT_EQ(first.head.contains("Connection: close"), c.closes) << c.name;
        if (!c.closes) {
            socket.write(request);
            EXPECT_EQ(readReply(socket, 0).status, 200) << c.name << ": second request on the same connection";
        }
    }
}

// A request must arrive whole within its deadline from its first byte, however its bytes are spread: a head or a
// body trickled in slower than that is answered 408 and its connection closed, while one sent in time is served.
TEST(SlowClientTest, ARequestTrickledInPastItsDeadlineIsRefused)
{
    ServerProcess server({true, false, {QStringLiteral("--request-seconds"), QStringLiteral("1")}, {}});
    auto requestWith = [](const QByteArray& body) -> QByteArray {
        return "POST /tarnWell/_api/common/getSoftwareVersion HTTP/1.1\r\nHost: x\r\n"
               "Content-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    // At one byte in 100 ms, a body of 50 bytes takes 5 s.
    const QByteArray longBody = "{\"pad\":\"" + QByteArray(40, 'p') + "\"}";
    const QByteArray trickled = requestWith(longBody);
    struct Case {
        const char* name;
        QByteArray request;
        qsizetype atOnce; // bytes sent at once, the rest one every 100 ms
        int status;
    };
    const std::vector<Case> cases{
        {"head trickled", trickled, 1, 408},
        {"body trickled", trickled, trickled.size() - longBody.size(), 408},
        {"sent at once", trickled, trickled.size(), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray& sent = c.request;
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        QElapsedTimer timer;
        timer.start();
        socket.write(sent.left(c.atOnce));
        socket.waitForBytesWritten(1000);
        qsizetype at = c.atOnce;
        QByteArray reply;
        while (timer.elapsed() < 6000 && !reply.contains("\r\n\r\n")) {
            if (at < sent.size() && socket.state() == QAbstractSocket::ConnectedState) {
                socket.write(sent.mid(at, 1));
                socket.flush();
                ++at;
            }
            socket.waitForReadyRead(100);
            reply += socket.readAll();
        }
        const qint64 elapsed = timer.elapsed();
        EXPECT_TRUE(reply.startsWith(QByteArray("HTTP/1.1 " + QByteArray::number(c.status)))) << reply.toStdString();
        if (c.status == 408) {
            EXPECT_TRUE(reply.contains("ValidationError: Request Timeout")) << reply.toStdString();
            EXPECT_GE(elapsed, 900);
            EXPECT_LT(elapsed, 2500);
            EXPECT_LT(at, sent.size()) << "the whole request went out before the refusal";
            EXPECT_TRUE(readReply(socket).closed);
        }
    }
    EXPECT_TRUE(server.running());
}

// One client address holds a bounded number of connections: past it a new connection is closed at once, while
// another address is served; a connection let go makes room again.
TEST(SlowClientTest, ConnectionsAreBoundedPerClientAddress)
{
    ServerProcess server({true, false, {QStringLiteral("--connections-per-address"), QStringLiteral("4")}, {}});
    const QByteArray request = "POST /tarnWell/_api/common/getSoftwareVersion HTTP/1.1\r\nHost: x\r\n"
                               "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    auto connectFrom = [&](const QString& address, QTcpSocket& socket) {
        if (!socket.bind(QHostAddress(address)))
            return false;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        return socket.waitForConnected(5000);
    };
    // Four idle connections: each is accepted and kept.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(connectFrom(QStringLiteral("127.0.0.1"), *idle.back()));
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        idle.back()->waitForReadyRead(50);
    for (const auto& socket : idle)
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);

    // The fifth from that address is closed without an answer.
    QTcpSocket fifth;
    ASSERT_TRUE(connectFrom(QStringLiteral("127.0.0.1"), fifth));
    fifth.write(request);
    const RawReply refused = readReply(fifth, 1000);
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(refused.closed);

    // Another address is served.
    QTcpSocket other;
    if (connectFrom(QStringLiteral("127.0.0.2"), other)) {
        other.write(request);
        EXPECT_EQ(readReply(other, 0).status, 200);
    } else {
        ADD_FAILURE() << "no second loopback address to connect from";
    }

    // One let go makes room for the next.
    idle.front()->disconnectFromHost();
    idle.erase(idle.begin());
    timer.restart();
    while (timer.elapsed() < 300)
        idle.back()->waitForReadyRead(50);
    QTcpSocket again;
    ASSERT_TRUE(connectFrom(QStringLiteral("127.0.0.1"), again));
    again.write(request);
    EXPECT_EQ(readReply(again, 0).status, 200);
}

// Idle connections cannot hold every place: at the server's bound a new client is let in in place of the
// connection that waited longest, and near the bound connections with no request under way are closed after a
// short while, but for one whose request is still arriving. Below it they are kept.
TEST(SlowClientTest, IdleConnectionsAreClosedNearTheBound)
{
    // A short while of two seconds (more on a slower build's run).
    const int shortWhileMs = scaledWait(2000);
    ServerProcess server({true, false,
        {QStringLiteral("--connections"), QStringLiteral("24"), QStringLiteral("--connections-per-address"),
            QStringLiteral("8"), QStringLiteral("--idle-seconds-near-bound"), QString::number(shortWhileMs / 1000)},
        {}});
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    auto openFrom = [&](const char* address, int count) {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            if (!socket->bind(QHostAddress(QString::fromLatin1(address))))
                return false;
            socket->connectToHost(QStringLiteral("127.0.0.1"), server.port());
            if (!socket->waitForConnected(5000))
                return false;
            idle.push_back(std::move(socket));
        }
        return true;
    };
    auto openCount = [&] {
        for (const auto& socket : idle)
            socket->waitForReadyRead(1);
        return std::count_if(idle.begin(), idle.end(),
            [](const auto& socket) { return socket->state() == QAbstractSocket::ConnectedState; });
    };
    auto wait = [&](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            openCount();
    };

    // Eight of 24: kept past the short while.
    ASSERT_TRUE(openFrom("127.0.0.2", 8));
    wait(shortWhileMs + 1000);
    EXPECT_EQ(openCount(), 8);
    idle.clear();
    wait(200);

    // A request under way, its head half sent.
    QTcpSocket arriving;
    ASSERT_TRUE(arriving.bind(QHostAddress(QStringLiteral("127.0.0.3"))));
    arriving.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(arriving.waitForConnected(5000));
    arriving.write("POST /tarnWell/_api/common/getSoftwareVersion HTTP/1.1\r\nHost: x\r\n");
    arriving.waitForBytesWritten(1000);

    // Every place taken, from three addresses.
    ASSERT_TRUE(openFrom("127.0.0.3", 7));
    ASSERT_TRUE(openFrom("127.0.0.4", 8));
    ASSERT_TRUE(openFrom("127.0.0.5", 8));
    wait(200);
    ASSERT_EQ(openCount(), 23);

    // A fresh client is answered at once.
    HttpClient fresh(server.baseUrl());
    const HttpReply answered = fresh.api("common/getSoftwareVersion", Json::object());
    EXPECT_EQ(answered.status, 200);
    EXPECT_LT(answered.elapsedMs, 3000);
    // One of those that waited longest made room for it.
    EXPECT_EQ(openCount(), 22);

    // Near the bound the idle ones go after the short while, until the bound is near no more (connections opened
    // a sweep apart may go in two); the arriving request is read and answered.
    const auto nearBound = 24 - 24 / 4;
    wait(shortWhileMs + 1500);
    EXPECT_LT(openCount() + 1, nearBound);
    EXPECT_EQ(arriving.state(), QAbstractSocket::ConnectedState);
    arriving.write("Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(readReply(arriving, 0).status, 200);
}

// Documents take a bounded share of the workers: while many slow ones are drawn, a sign-in is answered at once.
TEST(DocumentWorkersTest, ASignInAnswersWhileManyDocumentsAreDrawn)
{
    ServerProcess server({true, true, {QStringLiteral("--document-workers"), QStringLiteral("2")}, {}});
    HttpClient client(server.baseUrl());
    const std::string token = client.signIn(kOwnerContact, kOwnerPassword);
    const std::string category
        = client.api("common/getOne", {{"useModel", "PatientCategory"}}, token).data()["_id"].get<std::string>();
    // Texts of many words on the document: it wraps every one of them, which takes a while to draw.
    std::string words;
    for (int i = 0; words.size() < kSlowDocumentTextBytes; ++i)
        words += "Word" + std::to_string(i) + " ";
    const HttpReply patient = client.api("common/insertOne",
        {{"useModel", "MemberInfo"}, {"useData", {{"memberName", words}, {"patientCategory", category}}}}, token);
    ASSERT_EQ(patient.status, 200) << patient.body.toStdString();
    const Json patientId = patient.data()["_id"];
    for (const char* key : {"memberFavourOf", "memberFavourName"}) {
        ASSERT_EQ(client
                      .api("common/updateOne",
                          {{"useModel", "MemberInfo"}, {"useUpdateWhere", patientId}, {"useData", {{key, words}}}},
                          token, "PUT")
                      .status,
            200);
    }
    const HttpReply visit = client.insertVisit(
        {{"patient", patientId}, {"patientCategory", category}, {"appStatus", "CHECKOUT"}, {"appNote", words}}, token);
    ASSERT_EQ(visit.status, 200) << visit.body.toStdString();
    const Json document{{"selectedId", patientId}, {"selectedType", "medicineSlip"}, {"appId", visit.data()["_id"]}};
    const HttpReply one = client.api("share/getPdf", document, token);
    ASSERT_EQ(one.status, 200) << one.body.toStdString();
    ASSERT_GE(one.elapsedMs, 1000) << "the document is drawn too fast to hold a worker";

    // Sixteen at once, each on a connection of its own: more than there are workers.
    std::vector<std::unique_ptr<QNetworkAccessManager>> networks;
    std::vector<QNetworkReply*> documents;
    int running = 0;
    for (int i = 0; i < 16; ++i) {
        networks.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkRequest request(QUrl(server.baseUrl() + QStringLiteral("tarnWell/_api/share/getPdf")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token));
        documents.push_back(networks.back()->post(request, QByteArray::fromStdString(document.dump())));
        ++running;
        QObject::connect(documents.back(), &QNetworkReply::finished, [&running] { --running; });
    }
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();

    HttpClient other(server.baseUrl());
    const HttpReply signIn = other.api("entry/signIn",
        {{"countryCode", kCountryCode}, {"regContact", kMasterContact}, {"loginUserName", kOwnerContact},
            {"loginPassword", kOwnerPassword}});
    EXPECT_EQ(signIn.status, 200);
    EXPECT_GT(running, 0) << "the documents were drawn before the sign-in was sent";
    EXPECT_LT(signIn.elapsedMs, std::max<qint64>(500, one.elapsedMs / 2))
        << "the sign-in waited for a worker; one document takes " << one.elapsedMs << " ms";
    for (QNetworkReply* reply : documents)
        reply->abort();
}

} // namespace
} // namespace server_test
