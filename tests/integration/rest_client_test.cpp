// The REST client over real HTTP on loopback, against a peer that misbehaves on purpose.

#include "raw_http_peer.h"

#include "app_config.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "dialog_service.h"
#include "json_store.h"
#include "project_constants.h"
#include "session_utils.h"
#include "storage_utils.h"
#include "timer_source.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using mivora::Json;
using namespace std::chrono_literals;

namespace {

const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJfaWQiOiJhIn0.c2lnbmF0dXJl";

struct Outcome {
    bool done = false;
    std::optional<Json> reply;
    std::optional<api_utils::ApiError> error;
    std::string otherError;
};

QCoro::Task<> capture(QCoro::Task<Json> task, std::shared_ptr<Outcome> out)
{
    try {
        out->reply = co_await std::move(task);
    } catch (const api_utils::ApiError& error) {
        out->error = error;
    } catch (const std::exception& error) {
        out->otherError = error.what();
    }
    out->done = true;
}

std::shared_ptr<Outcome> start(QCoro::Task<Json> task)
{
    auto out = std::make_shared<Outcome>();
    capture(std::move(task), out);
    return out;
}

// Runs the event loop until the request has ended (the manual clock does not move by itself).
std::shared_ptr<Outcome> finish(std::shared_ptr<Outcome> out)
{
    if (!QTest::qWaitFor([&] { return out->done; }, 10000))
        ADD_FAILURE() << "the request did not end";
    return out;
}

std::shared_ptr<Outcome> run(QCoro::Task<Json> task)
{
    return finish(start(std::move(task)));
}

QCoro::Task<Json> post(const char* path, Json body = Json::object(), bool useToken = true)
{
    return BasicApiProvider::jsonApi(QString::fromUtf8(path), QStringLiteral("POST"), std::move(body), useToken);
}

bool tokenKept()
{
    return common_utils::getMyStorage("token").has_value();
}

class RestClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        mivora::TimerSource::install(&clock_);
        BannerService::instance().reset();
        mivora::JsonStore::container(project_constants::mainStore).erase();
        common_utils::setMyStorage("token", token);
        app_config::setApiBase(peer_.base());
    }
    void TearDown() override
    {
        BannerService::instance().reset();
        mivora::TimerSource::install(nullptr);
    }

    // The banner that the failure raised, once its 500 ms have passed.
    QString bannerShown()
    {
        clock_.advance(BannerService::showDelay);
        auto& banners = BannerService::instance();
        return banners.visible() ? banners.message() : QString();
    }

    mivora::ManualTimerSource clock_;
    RawHttpPeer peer_;
};

TEST_F(RestClientTest, JsonRequestsCarryTheContentTypeTheBodyAndTheTokenOnlyWhenAsked)
{
    struct Case {
        const char* method;
        bool useToken;
    };
    for (const Case& c : {Case{"POST", true}, Case{"POST", false}, Case{"PUT", true}}) {
        SCOPED_TRACE(std::string(c.method) + (c.useToken ? " with token" : " without token"));
        peer_.handler = [](const RawRequest&) {
            return PeerAction{PeerAction::Send, jsonResponse(200, R"({"data":{"docs":[],"hasNextPage":false}})")};
        };
        const Json body = Json::parse(R"({"useModel":"AdminStaff","useWhere":{"status":1},"useLimit":30.0,"a":2})");
        const auto out = run(BasicApiProvider::jsonApi(
            QStringLiteral("common/getAll"), QString::fromLatin1(c.method), body, c.useToken));
        ASSERT_TRUE(out->reply) << out->otherError;
        EXPECT_EQ(*out->reply, Json::parse(R"({"data":{"docs":[],"hasNextPage":false}})"));

        const RawRequest& sent = peer_.requests().back();
        EXPECT_EQ(sent.method, QByteArray(c.method));
        EXPECT_EQ(sent.target, QByteArray("/tarnWell/_api/common/getAll"));
        EXPECT_EQ(sent.header("content-type"), QByteArray("application/json"));
        // Keys in the order written, reals as written.
        EXPECT_EQ(sent.body, QByteArray(R"({"useModel":"AdminStaff","useWhere":{"status":1},"useLimit":30.0,"a":2})"));
        EXPECT_EQ(sent.header("content-length").toInt(), sent.body.size());
        if (c.useToken)
            EXPECT_EQ(sent.header("authorization"), QByteArray("Bearer ") + QByteArray::fromStdString(token));
        else
            EXPECT_FALSE(sent.hasHeader("authorization"));
    }
}

TEST_F(RestClientTest, AnyTwoHundredStatusIsSuccess)
{
    struct Case {
        QByteArray raw;
        Json expected;
    };
    const std::vector<Case> cases{
        {jsonResponse(200, R"({"data":"x"})"), Json{{"data", "x"}}},
        {jsonResponse(201, R"({"message":"Saved"})"), Json{{"message", "Saved"}}},
        {httpResponse(204, {}, {}), Json::object()},
        {jsonResponse(299, R"({"data":1})"), Json{{"data", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.left(12).toStdString());
        peer_.handler = [&](const RawRequest&) { return PeerAction{PeerAction::Send, c.raw}; };
        const auto out = run(post("common/getOne"));
        ASSERT_TRUE(out->reply);
        EXPECT_EQ(*out->reply, c.expected);
        EXPECT_EQ(bannerShown(), QString());
        EXPECT_TRUE(tokenKept());
    }
}

TEST_F(RestClientTest, FailureRepliesShowTheirTextAndSignOutOnlyForInvalidLoginOrToken)
{
    struct Case {
        int status;
        QByteArray contentType;
        QByteArray body;
        const char* shown;
        bool signsOut;
        QByteArray extraHeaders = {};
    };
    const QByteArray json = "application/json";
    const std::vector<Case> cases{
        {400, json, R"({"message":"ValidationError: Name is required"})", "Name is required", false},
        {401, json, R"({"message":"UnauthorizedError: jwt expired"})", "Invalid Login!", true,
            "WWW-Authenticate: Bearer\r\n"},
        {403, json, R"({"message":"UnauthorizedError: "})", "Invalid Login!", true},
        {401, json, R"({"message":"JsonWebTokenError: Invalid Token"})", "Invalid Token", true},
        {500, json, R"({"message":"TokenError: Invalid Token: expired"})", "Invalid Token", true},
        {500, json, R"({"message":"ServerError: first: second"})", "first", false},
        {400, json, R"({"message":"UnauthorizedError"})", "UnauthorizedError", false},
        {400, json, R"({"message":"Plain words"})", "Plain words", false},
        {400, json, R"({"message":"<b>Not bold</b>"})", "<b>Not bold</b>", false},
        {500, json, R"({"error":"no message key"})", "Server Error (500)", false},
        {500, json, R"({"message":42})", "Server Error (500)", false},
        {400, json, R"({"message":"ValidationError: "})", "Server Error (400)", false},
        {404, "text/html", "<html><body><h1>404 Not Found</h1></body></html>", "Server Error (404)", false},
        {502, "text/html", "<html><body>Bad Gateway</body></html>", "Server Not Available!", false},
        // A field named by its key reaches a person in words.
        {400, json, R"({"message":"ValidationError: Invalid transAmount"})", "Invalid Amount", false},
        {400, json, R"({"message":"ValidationError: Invalid caseAdvanceAmt"})",
            "Invalid Case Appointment Advance Amount", false},
        {400, json, R"({"message":"ValidationError: Invalid discount"})", "Invalid Medicine Discount Percent (%)",
            false},
        {400, json, R"({"message":"ValidationError: Invalid nowEntryType"})", "Invalid Now Entry Type", false},
        // A whole number's key is named as its field is labelled, a patient type's with the type.
        {400, json, R"({"message":"ValidationError: Invalid vialDays"})", "Invalid Vial No Of Days", false},
        {400, json, R"({"message":"ValidationError: Invalid advanceReactivationDays"})",
            "Invalid Advance Chronic Re-Activation Days", false},
        {400, json, R"({"message":"ValidationError: Invalid entryYear"})", "Invalid Calendar Year", false},
        {400, json, R"({"message":"ValidationError: Invalid Model"})", "Invalid Model", false},
        {400, json, R"({"message":"ValidationError: staffContact Already Exists"})", "Staff Contact Already Exists",
            false},
        {400, json, R"({"message":"ValidationError: valueName Required"})", "Value Name Required", false},
        {400, json, R"({"message":"ValidationError: Staff Contact Already Exists"})", "Staff Contact Already Exists",
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.toStdString());
        common_utils::setMyStorage("token", token);
        peer_.handler = [&](const RawRequest&) {
            return PeerAction{PeerAction::Send, httpResponse(c.status, c.contentType, c.body, c.extraHeaders)};
        };
        const auto out = run(post("common/getOne"));
        ASSERT_TRUE(out->error) << out->otherError;
        EXPECT_EQ(out->error->shownText(), QString::fromUtf8(c.shown));
        EXPECT_STRNE(out->error->what(), "");
        EXPECT_EQ(std::string(out->error->what()).find(token), std::string::npos);
        EXPECT_EQ(bannerShown(), QString::fromUtf8(c.shown));
        EXPECT_EQ(BannerService::instance().kindName(), QStringLiteral("error"));
        EXPECT_EQ(tokenKept(), !c.signsOut);
        BannerService::instance().reset();
    }
}

TEST_F(RestClientTest, SuccessRepliesThatAreNotJsonObjectsFailWithoutSigningOut)
{
    for (const QByteArray& raw :
        {httpResponse(200, "text/html", "<html><body>Welcome</body></html>"), httpResponse(200, "text/plain", "OK"),
            jsonResponse(200, "[1,2]"), jsonResponse(200, R"({"data":)"), jsonResponse(200, R"("text")")}) {
        SCOPED_TRACE(raw.toStdString());
        peer_.handler = [&](const RawRequest&) { return PeerAction{PeerAction::Send, raw}; };
        const auto out = run(post("common/getOne"));
        ASSERT_TRUE(out->error) << out->otherError;
        EXPECT_EQ(out->error->shownText(), QStringLiteral("Invalid Server Reply!"));
        EXPECT_EQ(bannerShown(), QStringLiteral("Invalid Server Reply!"));
        EXPECT_TRUE(tokenKept());
        BannerService::instance().reset();
    }
}

// Every request fails on its own; the banner they raise together shows once (an outage is one failure).
TEST_F(RestClientTest, UnreachableServerFailsEveryRequestAndShowsServerNotAvailableOnce)
{
    RawHttpPeer closed;
    const QString base = closed.base();
    closed.close();
    app_config::setApiBase(base);

    const auto first = start(post("common/getAll"));
    const auto second = start(post("common/getAll"));
    finish(first);
    finish(second);
    ASSERT_TRUE(first->error);
    ASSERT_TRUE(second->error);
    EXPECT_EQ(first->error->shownText(), QStringLiteral("Server Not Available!"));
    EXPECT_EQ(second->error->shownText(), QStringLiteral("Server Not Available!"));
    EXPECT_EQ(bannerShown(), QStringLiteral("Server Not Available!"));
    EXPECT_EQ(BannerService::instance().waitingCount(), 0);
    clock_.advance(BannerService::hideDelay);
    EXPECT_FALSE(BannerService::instance().visible());
    EXPECT_TRUE(tokenKept());
}

TEST_F(RestClientTest, DroppedConnectionsFailAsServerNotAvailable)
{
    const std::vector<PeerAction> actions{
        {PeerAction::Drop, {}},
        // Headers promise more body than arrives.
        {PeerAction::Send, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"data\""},
    };
    for (const PeerAction& action : actions) {
        peer_.handler = [&](const RawRequest&) { return action; };
        const auto out = run(post("common/getAll"));
        ASSERT_TRUE(out->error);
        EXPECT_EQ(out->error->shownText(), QStringLiteral("Server Not Available!"));
        EXPECT_EQ(bannerShown(), QStringLiteral("Server Not Available!"));
        BannerService::instance().reset();
    }
}

// Qt's HTTP layer sends a request again by itself when the connection breaks before the reply. A request whose
// reply is lost after it reached the server has an unknown outcome (a write may have been stored): it fails,
// and the server sees it once.
TEST_F(RestClientTest, RequestCutOffAfterItWasSentReachesThePeerOnceAndFails)
{
    struct Request {
        const char* name;
        std::function<QCoro::Task<Json>()> send;
    };
    const std::vector<Request> requests{
        {"insert",
            [] {
                return post("common/insertOne", Json{{"useModel", "GeneralNote"}});
            }},
        {"update",
            [] {
                return BasicApiProvider::jsonApi(
                    QStringLiteral("common/updateOne"), QStringLiteral("PUT"), Json{{"useUpdateWhere", "a"}}, true);
            }},
        {"upload",
            [] {
                return BasicApiProvider::formApi(QStringLiteral("common/media/documents"), QByteArray(200'000, 'x'));
            }},
    };
    for (const PeerAction::Kind cut : {PeerAction::Drop, PeerAction::Close}) {
        for (const Request& request : requests) {
            SCOPED_TRACE(std::string(request.name) + (cut == PeerAction::Drop ? " reset" : " closed"));
            const auto before = peer_.requests().size();
            const int connectionsBefore = peer_.connections();
            peer_.handler = [cut](const RawRequest&) { return PeerAction{cut, {}}; };
            const auto out = run(request.send());
            QTest::qWait(100); // room for a second attempt, were there one
            EXPECT_EQ(peer_.requests().size() - before, 1);
            EXPECT_EQ(peer_.connections() - connectionsBefore, 1);
            ASSERT_TRUE(out->error) << out->otherError;
            EXPECT_EQ(out->error->shownText(), QStringLiteral("Server Not Available!"));
            EXPECT_EQ(bannerShown(), QStringLiteral("Server Not Available!"));
            EXPECT_TRUE(tokenKept());
            BannerService::instance().reset();
        }
    }
}

// Replies longer than the limit end as soon as they are known to be: by their announced length, or once that
// many bytes have come of a reply that never ends.
TEST_F(RestClientTest, RepliesOverTheSizeLimitFailWithoutBeingReadToTheEnd)
{
    const QByteArray tooLong = QByteArray::number(BasicApiProvider::replyLimit + 1);
    struct Case {
        const char* name;
        PeerAction action;
    };
    const std::vector<Case> cases{
        {"announced",
            {PeerAction::Hold,
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + tooLong
                    + "\r\n\r\n{\"data\":\""}},
        {"endless", {PeerAction::Flood, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"data\":\""}},
        {"endless failure",
            {PeerAction::Flood,
                "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n\r\n"
                "{\"message\":\"ServerError: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 floodedBefore = peer_.floodedBytes();
        peer_.handler = [&](const RawRequest&) { return c.action; };
        const auto out = run(post("common/getAll"));
        ASSERT_TRUE(out->error) << out->otherError;
        EXPECT_EQ(out->error->shownText(), QStringLiteral("Invalid Server Reply!"));
        EXPECT_EQ(bannerShown(), QStringLiteral("Invalid Server Reply!"));
        EXPECT_LT(peer_.floodedBytes() - floodedBefore, BasicApiProvider::replyLimit + 16 * 1024 * 1024);
        EXPECT_TRUE(tokenKept());
        BannerService::instance().reset();
        peer_.releaseHeld({});
    }
}

// Each byte comes just before the wait for data would run out: the request still ends at its time limit.
TEST_F(RestClientTest, ReplyTricklingInIsAbandonedAtTheRequestTimeLimit)
{
    constexpr auto step = BasicApiProvider::transferTimeout - 1s;
    static_assert(2 * step < BasicApiProvider::requestTimeout);
    peer_.handler = [](const RawRequest&) {
        return PeerAction{
            PeerAction::Hold, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{"};
    };
    const auto out = start(post("common/getAll"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer_.heldCount() == 1; }, 5000));
    QTest::qWait(250);
    for (int i = 0; i < 2; ++i) {
        clock_.advance(step);
        peer_.writeHeld(" ");
        QTest::qWait(250);
        ASSERT_FALSE(out->done);
    }
    clock_.advance(BasicApiProvider::requestTimeout - 2 * step - 1ms);
    QTest::qWait(50);
    EXPECT_FALSE(out->done);

    clock_.advance(1ms);
    finish(out);
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->shownText(), QStringLiteral("Server Not Available!"));
    EXPECT_EQ(bannerShown(), QStringLiteral("Server Not Available!"));
    peer_.releaseHeld({});
}

// A long reply is read while the event loop keeps turning: the longest pause between the ticks of a 5 ms timer
// stays well under the time the same text takes to parse on this thread.
TEST_F(RestClientTest, LongReplyIsParsedWhileTheWindowKeepsDrawing)
{
    const QByteArray row = R"({"_id":"64b7f0c2a1b2c3d4e5f60718","noteTitle":"A title of some length",)"
                           R"("noteBody":"A body long enough to stand for a row of a real page","status":1,)"
                           R"("createdAt":"2026-03-07T09:00:00.000Z","tags":[1,2,3,4.5,true,null]},)";
    QByteArray body = R"({"data":{"docs":[)";
    int rows = 0;
    while (body.size() < 6 * 1024 * 1024) {
        body += row;
        ++rows;
    }
    body.chop(1);
    body += R"(],"hasNextPage":false}})";
    ASSERT_LT(body.size(), BasicApiProvider::replyLimit);
    const QByteArray raw = jsonResponse(200, body);
    peer_.handler = [&](const RawRequest&) { return PeerAction{PeerAction::Send, raw}; };

    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
    sinceTick.start();
    ticker.start();
    const auto out = start(post("common/getAll"));
    if (!QTest::qWaitFor([&] { return out->done; }, 60000))
        ADD_FAILURE() << "the request did not end";
    ticker.stop();
    ASSERT_TRUE(out->reply) << (out->error ? std::string(out->error->what()) : out->otherError);
    EXPECT_EQ(out->reply->at("data").at("docs").size(), static_cast<std::size_t>(rows));

    QElapsedTimer parsing;
    parsing.start();
    const Json here = mivora::parseReplyText(std::string_view(body.constData(), std::size_t(body.size())), "reply");
    const qint64 parseHere = parsing.elapsed();
    ASSERT_TRUE(here.is_object());
    EXPECT_LT(longestPause * 3, parseHere) << "longest pause " << longestPause << " ms, parse " << parseHere << " ms";
}

TEST_F(RestClientTest, RedirectsToAnotherOriginAreRefusedAndNeverSeeTheToken)
{
    RawHttpPeer other;
    const std::vector<QByteArray> locations{
        other.base().toLatin1() + "steal",
        QStringLiteral("http://localhost:%1/tarnWell/_api/common/getAll").arg(peer_.port()).toLatin1(),
    };
    for (const int status : {302, 307}) {
        for (const QByteArray& location : locations) {
            SCOPED_TRACE(std::to_string(status) + " to " + location.toStdString());
            const int before = peer_.connections();
            peer_.handler = [&](const RawRequest&) {
                return PeerAction{PeerAction::Send, httpResponse(status, {}, {}, "Location: " + location + "\r\n")};
            };
            const auto out = run(post("common/getAll"));
            ASSERT_TRUE(out->error);
            EXPECT_EQ(out->error->shownText(), QStringLiteral("Server Error (%1)").arg(status));
            EXPECT_EQ(bannerShown(), QStringLiteral("Server Error (%1)").arg(status));
            EXPECT_EQ(peer_.connections(), before + 1);
            BannerService::instance().reset();
        }
    }
    EXPECT_EQ(other.connections(), 0);
}

TEST_F(RestClientTest, RedirectsWithinTheSameOriginAreFollowed)
{
    peer_.handler = [](const RawRequest& request) {
        if (request.target.endsWith("/moved"))
            return PeerAction{PeerAction::Send, jsonResponse(200, R"({"data":"here"})")};
        return PeerAction{PeerAction::Send, httpResponse(307, {}, {}, "Location: /tarnWell/_api/moved\r\n")};
    };
    const auto out = run(post("common/getAll", Json{{"a", 1}}));
    ASSERT_TRUE(out->reply) << (out->error ? std::string(out->error->what()) : out->otherError);
    EXPECT_EQ(*out->reply, Json::parse(R"({"data":"here"})"));
    ASSERT_EQ(peer_.requests().size(), 2);
    EXPECT_EQ(peer_.requests()[1].method, QByteArray("POST"));
    EXPECT_EQ(peer_.requests()[1].body, QByteArray(R"({"a":1})"));
}

// Redirects on the same server are followed as browsers follow them, at most five times in a row.
TEST_F(RestClientTest, SameOriginRedirectsKeepOrDropTheBodyByTheirStatus)
{
    struct Case {
        int status;
        const char* method;
        const char* followedWith; // the method of the second request
        bool bodyKept;
    };
    const std::vector<Case> cases{
        {307, "POST", "POST", true},
        {308, "PUT", "PUT", true},
        {301, "POST", "GET", false},
        {302, "POST", "GET", false},
        {302, "PUT", "PUT", true},
        {303, "PUT", "GET", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " after " + c.method);
        const auto before = peer_.requests().size();
        peer_.handler = [&](const RawRequest& request) {
            if (request.target.endsWith("/moved"))
                return PeerAction{PeerAction::Send, jsonResponse(200, R"({"data":"here"})")};
            return PeerAction{PeerAction::Send, httpResponse(c.status, {}, {}, "Location: moved\r\n")};
        };
        const auto out = run(BasicApiProvider::jsonApi(
            QStringLiteral("common/getAll"), QString::fromLatin1(c.method), Json{{"a", 1}}, true));
        ASSERT_TRUE(out->reply) << (out->error ? std::string(out->error->what()) : out->otherError);
        ASSERT_EQ(peer_.requests().size(), before + 2);
        const RawRequest& second = peer_.requests().back();
        EXPECT_EQ(second.target, QByteArray("/tarnWell/_api/common/moved"));
        EXPECT_EQ(second.method, QByteArray(c.followedWith));
        EXPECT_EQ(second.body, c.bodyKept ? QByteArray(R"({"a":1})") : QByteArray());
        EXPECT_EQ(second.header("authorization"), QByteArray("Bearer ") + QByteArray::fromStdString(token));
    }

    const auto before = peer_.requests().size();
    peer_.handler = [](const RawRequest&) {
        return PeerAction{PeerAction::Send, httpResponse(307, {}, {}, "Location: /tarnWell/_api/again\r\n")};
    };
    const auto out = run(post("common/getAll"));
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->shownText(), QStringLiteral("Server Error (307)"));
    EXPECT_EQ(peer_.requests().size(), before + 6);
}

TEST_F(RestClientTest, SilentServerIsAbandonedAfterSixtySecondsWithoutData)
{
    peer_.handler = [](const RawRequest&) { return PeerAction{PeerAction::Hold, {}}; };
    const auto out = start(post("common/getAll"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer_.heldCount() == 1; }, 5000));

    clock_.advance(BasicApiProvider::transferTimeout - 1ms);
    QTest::qWait(50);
    EXPECT_FALSE(out->done);

    clock_.advance(1ms);
    finish(out);
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->shownText(), QStringLiteral("Server Not Available!"));
    EXPECT_EQ(bannerShown(), QStringLiteral("Server Not Available!"));
}

TEST_F(RestClientTest, TlsFailureIsAFailedRequest)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    peer_.answerOnFirstBytes = jsonResponse(200, "{}");
    app_config::setApiBase(QStringLiteral("https://127.0.0.1:%1/").arg(peer_.port()));
    const auto out = run(post("common/getAll"));
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->shownText(), QStringLiteral("Server Not Available!"));
}

// Splits a multipart body into its parts (headers, body).
std::vector<std::pair<QByteArray, QByteArray>> multipartParts(const QByteArray& body, const QByteArray& boundary)
{
    std::vector<std::pair<QByteArray, QByteArray>> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype from = at + delimiter.size();
        if (body.mid(from, 2) == "--")
            break;
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), from);
        if (next < 0)
            break;
        const QByteArray part = body.mid(from + 2, next - from - 2);
        const qsizetype split = part.indexOf("\r\n\r\n");
        parts.emplace_back(part.left(split), part.mid(split + 4));
        at = next + 2;
    }
    return parts;
}

TEST_F(RestClientTest, UploadSendsOneNamelessMediaFilePartAndReportsProgressBeforeTheReply)
{
    QByteArray bytes(300'000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 13) % 256);
    bytes.replace(0, 4, "\r\n--");

    std::vector<double> percents;
    QObject context;
    peer_.handler = [](const RawRequest&) { return PeerAction{PeerAction::Hold, {}}; };
    const auto out = start(BasicApiProvider::formApi(QStringLiteral("common/media/documents"), bytes, &context,
        [&](double percent) { percents.push_back(percent); }));

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return peer_.heldCount() == 1 && !percents.empty() && percents.back() == 100; }, 5000));
    EXPECT_FALSE(out->done);
    peer_.releaseHeld(jsonResponse(200, R"({"data":"1690000000000.webp"})"));
    finish(out);
    ASSERT_TRUE(out->reply);
    EXPECT_EQ(out->reply->at("data"), Json("1690000000000.webp"));

    EXPECT_EQ(percents.front(), 0);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    for (double percent : percents)
        EXPECT_EQ(percent, std::round(percent));

    const RawRequest& sent = peer_.requests().back();
    EXPECT_EQ(sent.method, QByteArray("POST"));
    EXPECT_EQ(sent.target, QByteArray("/tarnWell/_api/common/media/documents"));
    EXPECT_EQ(sent.header("authorization"), QByteArray("Bearer ") + QByteArray::fromStdString(token));
    const QByteArray contentType = sent.header("content-type");
    ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary=")) << contentType.toStdString();
    QByteArray boundary = contentType.mid(contentType.indexOf("boundary=") + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const auto parts = multipartParts(sent.body, boundary);
    ASSERT_EQ(parts.size(), 1u);
    const QByteArray headers = parts[0].first.toLower();
    EXPECT_TRUE(headers.contains("content-disposition: form-data; name=\"mediafile\"")) << headers.toStdString();
    EXPECT_FALSE(headers.contains("filename"));
    EXPECT_EQ(parts[0].second, bytes);
}

TEST_F(RestClientTest, NoTokenPasswordOrBodyReachesTheLog)
{
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged << message; });
    for (const int status : {200, 401, 500}) {
        peer_.handler = [&](const RawRequest&) {
            return PeerAction{PeerAction::Send, jsonResponse(status, R"({"message":"X: Y"})")};
        };
        run(post("entry/changePassword", Json{{"useNewPassword", "hunter2-secret"}}));
        common_utils::setMyStorage("token", token);
    }
    qInstallMessageHandler(previous);
    for (const QString& line : logged) {
        EXPECT_FALSE(line.contains(QString::fromStdString(token))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("hunter2-secret"))) << line.toStdString();
    }
}

class ServerLogoutTest : public RestClientTest {
protected:
    // Starts the sign-out and answers its dialog.
    std::shared_ptr<bool> signOut(bool confirm)
    {
        auto finished = std::make_shared<bool>(false);
        auto& dialog = DialogService::instance();
        [](std::shared_ptr<bool> done) -> QCoro::Task<> {
            try {
                co_await api_utils::serverLogoutAction();
            } catch (const api_utils::ApiError&) {
            }
            *done = true;
        }(finished);
        EXPECT_TRUE(dialog.isOpen());
        EXPECT_EQ(dialog.title(), QStringLiteral("Are you sure?"));
        EXPECT_EQ(dialog.message(), QString());
        EXPECT_EQ(dialog.actionText(), QStringLiteral("Logout"));
        EXPECT_TRUE(dialog.destructive());
        dialog.answer(dialog.requestId(), confirm);
        EXPECT_TRUE(QTest::qWaitFor([&] { return *finished; }, 10000));
        return finished;
    }
};

TEST_F(ServerLogoutTest, CancelSendsNothingAndKeepsTheSignIn)
{
    signOut(false);
    EXPECT_TRUE(peer_.requests().empty());
    EXPECT_TRUE(tokenKept());
}

TEST_F(ServerLogoutTest, ConfirmedSignOutTellsTheServerThenForgetsTheToken)
{
    peer_.handler = [](const RawRequest&) { return PeerAction{PeerAction::Send, jsonResponse(200, R"({"data":{}})")}; };
    signOut(true);
    ASSERT_EQ(peer_.requests().size(), 1);
    const RawRequest& sent = peer_.requests().front();
    EXPECT_EQ(sent.target, QByteArray("/tarnWell/_api/entry/logOut"));
    EXPECT_EQ(sent.body, QByteArray(R"({"skipMiddleWare":true})"));
    EXPECT_EQ(sent.header("authorization"), QByteArray("Bearer ") + QByteArray::fromStdString(token));
    EXPECT_EQ(mivora::JsonStore::container(project_constants::mainStore).map(), Json::object());
}

TEST_F(ServerLogoutTest, FailedSignOutKeepsTheTokenAndShowsTheBanner)
{
    peer_.handler = [](const RawRequest&) {
        return PeerAction{PeerAction::Send, jsonResponse(500, R"({"message":"ServerError: Try later"})")};
    };
    signOut(true);
    EXPECT_TRUE(tokenKept());
    EXPECT_EQ(bannerShown(), QStringLiteral("Try later"));
}

} // namespace
