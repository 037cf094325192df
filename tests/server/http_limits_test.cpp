// The server under pressure: a search that runs out its budget leaves sign-ins and list reads answering,
// oversized bodies are refused before they are read, and connections close when the client asks.

#include "clinic_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>

namespace server_test {
namespace {

struct RawReply {
    int status = 0;
    bool closed = false; // the server closed the connection after the reply
    QByteArray head;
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
    if (out.head.startsWith("HTTP/1.1 "))
        out.status = out.head.mid(9, 3).toInt();
    timer.restart();
    while (timer.elapsed() < closeWaitMs && socket.state() == QAbstractSocket::ConnectedState)
        socket.waitForReadyRead(100);
    out.closed = socket.state() != QAbstractSocket::ConnectedState;
    return out;
}

class HttpLimitsTest : public ClinicTest { };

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
    EXPECT_LT(signIn.elapsedMs, 1000) << "sign-in waited for the search";
    EXPECT_LT(list.elapsedMs, 500) << "list read waited for the search";

    if (searchMs < 0) {
        QEventLoop done;
        QObject::connect(slow, &QNetworkReply::finished, &done, &QEventLoop::quit);
        QTimer::singleShot(15000, &done, &QEventLoop::quit);
        done.exec();
    }
    const QByteArray body = slow->readAll();
    EXPECT_EQ(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    EXPECT_TRUE(body.contains("LimitError: Search Too Complex")) << body.toStdString();
    EXPECT_GE(searchMs, 1900);
    EXPECT_LT(searchMs, 4000);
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
    EXPECT_LT(after - before, 16 * 1024) << "resident memory grew from " << before << " to " << after << " KiB";

    // A chunked body is cut off once it passes the operation's limit.
    QTcpSocket chunked;
    chunked.connectToHost(QStringLiteral("127.0.0.1"), server().port());
    ASSERT_TRUE(chunked.waitForConnected(5000));
    chunked.write("POST /tarnWell/_api/common/getAll HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                  "Transfer-Encoding: chunked\r\n\r\n");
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

} // namespace
} // namespace server_test
