// A clinic's writes wait for one another, never for a search: check-ins answer while pharmacy clears with patterns
// that run out of their time are still searching.

#include "clinic_fixture.h"

#include "../time_scale.h"

#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace server_test {
namespace {

// Overlap is shown by timing. A test posts slow requests without waiting for them, runs the event
// loop so that they reach the server, then makes quick desk writes one after another and looks at
// how long they took. The count of unanswered requests is read once more after the writes, because
// short times prove nothing if the slow requests had already ended. The slow replies are collected
// and checked last.
class WriteLockTest : public ClinicTest {
protected:
    // Fills the clinic once for the whole suite: 80 patients with one visit apiece, so that a
    // search of the visits has 80 long texts to go through.
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        category_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        doctor_ = call("common/getOne", {{"useModel", "AdminStaff"}}).data()["_id"].get<std::string>();
        for (int i = 0; i < 80; ++i) {
            patients_.push_back(insertId("MemberInfo",
                {{"memberName", "Waiting " + std::to_string(i)}, {"patientCategory", category_}, {"cabin", doctor_},
                    {"regNo", "W-" + std::to_string(i)}}));
            // The text is made for the pattern in slowSearch: the c stands between the run of 3000
            // a's and the d, so a match begun inside the run fails only after trying very many
            // ways to share the a's among the five stars.
            insertId("Appointment",
                {{"patient", patients_.back()}, {"patientCategory", category_}, {"cabin", doctor_},
                    {"appointDate", today()}, {"appStatus", "CHECKOUT"},
                    {"visitDetails", std::string(3000, 'a') + "cd"}});
        }
    }

    static std::string today() { return QDate::currentDate().toString(Qt::ISODate).toStdString(); }

    // A search of the visits that runs each value to the engine's match limit, with every pattern: far more
    // work than a request's time allows.
    static Json slowSearch(const char* model)
    {
        // The same pattern stands 100 times under $or. With the 80 visits of the set-up, one
        // request can cost up to 8000 pattern runs.
        Json any = Json::array();
        for (int i = 0; i < 100; ++i)
            any.push_back(Json::parse(R"({"visitDetails": {"$regex": "a*a*a*a*a*d"}})"));
        Json body = Json::object();
        body["useModel"] = model;
        body["useWhere"]["$or"] = any;
        return body;
    }

    // Sends the requests at once; `running` counts those without a reply yet.
    static std::vector<QNetworkReply*> sendAll(QNetworkAccessManager& network, const std::string& operation,
        const std::vector<Json>& bodies, int& running, const std::vector<QByteArray>& keys = {})
    {
        // The replies belong to `network` and live no longer than it does. `running` is captured
        // by reference, so the caller's variable has to outlive the replies' signals.
        std::vector<QNetworkReply*> replies;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            QNetworkRequest request(
                QUrl(server().baseUrl() + QStringLiteral("tarnWell/_api/") + QString::fromStdString(operation)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token()));
            // `keys` may be shorter than `bodies` or hold empty entries; those requests go out
            // without the header, so one call can mix keyed and unkeyed requests.
            if (i < keys.size() && !keys[i].isEmpty())
                request.setRawHeader("Idempotency-Key", keys[i]);
            replies.push_back(network.post(request, QByteArray::fromStdString(bodies[i].dump())));
            ++running;
            // The finished signal arrives through the event loop, so connecting after the post
            // misses nothing, and the count falls only while some loop runs.
            QObject::connect(replies.back(), &QNetworkReply::finished, [&running] { --running; });
        }
        return replies;
    }

    // Runs the event loop until the count is zero or the scaled 30 seconds are over. A timeout is
    // not reported here; it shows in the callers' checks of the replies.
    static void waitFor(const std::vector<QNetworkReply*>& replies, const int& running)
    {
        QEventLoop done;
        QTimer::singleShot(scaledWait(30000), &done, &QEventLoop::quit);
        // These handlers are connected after the ones in sendAll, and Qt calls them in the order
        // of connection: on the last reply the count goes from 1 to 0 first, then this handler
        // sees 0 and quits. With `done` as context, the connections end with this function.
        for (QNetworkReply* reply : replies)
            QObject::connect(reply, &QNetworkReply::finished, &done, [&] {
                if (running == 0)
                    done.quit();
            });
        // If nothing is running any more, no further signal would come and the loop would stand
        // until the timer.
        if (running > 0)
            done.exec();
    }

    // Waits in an event loop instead of sleeping, since the posted requests and their replies make
    // progress only through the loop.
    static void settle(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Filled once by SetUpTestSuite; the tests only read them.
    static inline std::string category_, doctor_;
    static inline std::vector<std::string> patients_;
};

TEST_F(WriteLockTest, CheckInsAnswerWhileSlowPharmacyClearsSearch)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << kTimingsNotKept;
    const std::string& category = category_;
    const std::string& doctor = doctor_;
    const std::vector<std::string>& patients = patients_;
    const std::string day = today();
    QNetworkAccessManager network;
    int running = 0;
    // A clear chooses its visits by a useWhere as a read does, so the body of the slow search
    // serves here unchanged.
    const std::vector<QNetworkReply*> clears
        = sendAll(network, "custom/clearPharmacy", std::vector<Json>(4, slowSearch("Appointment")), running);
    settle(300);
    // Without four open clears the check-ins would have nothing to wait for, so the test stops
    // here instead of passing for the wrong reason.
    ASSERT_EQ(running, 4) << "a clear ended before the check-ins were sent";

    HttpClient desk(server().baseUrl());
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < 6; ++i) {
        const HttpReply checkIn = desk.api("custom/patientCheckIn",
            {{"memberId", patients[static_cast<std::size_t>(i)]}, {"patientCategory", category},
                {"patientCategoryName", "General"}, {"useDayLimit", 0}, {"patientCabin", doctor}, {"appointDate", day},
                {"appointTime", "09:00"}, {"checkIn", "10:15"}, {"appStatus", "CHECKIN"}},
            token());
        EXPECT_EQ(checkIn.status, 200) << checkIn.body.toStdString();
        // The limit holds for a single check-in, so one long wait cannot hide in the sum of six.
        EXPECT_LT(checkIn.elapsedMs, 400) << "check-in " << i << " waited for a clear's search";
    }
    const qint64 checkInsMs = all.elapsed();
    EXPECT_GT(running, 0) << "the clears ended before the check-ins did (" << checkInsMs << " ms)";

    waitFor(clears, running);
    for (QNetworkReply* reply : clears) {
        const QByteArray body = reply->readAll();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400) << body.toStdString();
        EXPECT_TRUE(body.contains("LimitError: Search Too Complex")) << body.toStdString();
        reply->deleteLater();
    }
    // A clear that ran out of time marked nothing.
    const HttpReply marked = call(
        "common/getAll", {{"useModel", "Appointment"}, {"useWhere", {{"isPharmacyDone", true}}}, {"useLimit", 1}});
    // The set-up stores no dispensed visit, so a count above zero could only come from a clear
    // that wrote before it was refused.
    EXPECT_EQ(marked.data()["totalDocs"], 0);
}

// A read sent with a request key is a read: it takes no write lock, so desk writes answer while keyed searches
// that run out of their time are still searching.
TEST_F(WriteLockTest, KeyedSearchesLeaveDeskWritesAnswering)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << kTimingsNotKept;
    QNetworkAccessManager network;
    int running = 0;
    // The four keys differ, so no request is a repeat of another and four searches really run.
    const std::vector<QNetworkReply*> searches = sendAll(network, "common/getAll",
        std::vector<Json>(4, slowSearch("Appointment")), running, {"search-1", "search-2", "search-3", "search-4"});
    settle(300);
    ASSERT_EQ(running, 4) << "a search ended before the desk wrote";

    HttpClient desk(server().baseUrl());
    for (int i = 0; i < 4; ++i) {
        const HttpReply note = desk.api("common/insertOne",
            {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "Desk " + std::to_string(i)}}}}, token());
        EXPECT_EQ(note.status, 200) << note.body.toStdString();
        EXPECT_LT(note.elapsedMs, 400) << "note " << i << " waited for a keyed search";
    }
    EXPECT_GT(running, 0) << "the searches ended before the desk's writes did";
    waitFor(searches, running);
    for (QNetworkReply* reply : searches) {
        EXPECT_TRUE(reply->readAll().contains("LimitError: Search Too Complex"));
        reply->deleteLater();
    }
}

// A registration with a patient's password hashes it before it takes the clinic's write lock: desk writes made
// while several such registrations (sent with request keys, as the client sends them, and without) are on their
// way do not wait for their hashing.
TEST_F(WriteLockTest, DeskWritesDoNotWaitForARegistrationsPasswordHashing)
{
    std::vector<Json> registrations;
    std::vector<QByteArray> keys;
    for (int i = 0; i < 6; ++i) {
        registrations.push_back({{"memberName", "Portal " + std::to_string(i)}, {"patientCategory", category_},
            {"cabin", doctor_}, {"registrationType", "NEW"}, {"regNo", ""}, {"giveAppointment", false},
            {"memberPassword", "portal-secret-" + std::to_string(i)}});
        // Even numbers get a key and odd ones none: portal-0, portal-2 and portal-4 are keyed, the
        // other three are not.
        keys.push_back(i % 2 == 0 ? "portal-" + QByteArray::number(i) : QByteArray());
    }
    // What one hashing costs here: a registration alone.
    const HttpReply alone = call("custom/saveNewMember",
        {{"memberName", "Portal Alone"}, {"patientCategory", category_}, {"cabin", doctor_},
            {"registrationType", "NEW"}, {"giveAppointment", false}, {"memberPassword", "portal-alone"}});
    ASSERT_EQ(alone.status, 200) << alone.body.toStdString();

    QNetworkAccessManager network;
    int running = 0;
    const std::vector<QNetworkReply*> sent = sendAll(network, "custom/saveNewMember", registrations, running, keys);
    // Long enough to send the registrations, short enough that they are still being worked on when
    // the first note is written.
    settle(20);
    HttpClient desk(server().baseUrl());
    qint64 slowest = 0;
    for (int i = 0; i < 4; ++i) {
        const HttpReply note = desk.api("common/insertOne",
            {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "Between " + std::to_string(i)}}}}, token());
        EXPECT_EQ(note.status, 200) << note.body.toStdString();
        slowest = std::max(slowest, note.elapsedMs);
    }
    // Read before waitFor, which brings the count down to zero.
    const bool registering = running > 0;
    EXPECT_TRUE(registering) << "the registrations ended before the desk's writes did";
    // The bound follows the machine: if a registration alone takes 500 ms, a desk write may take
    // less than 250 ms; if it takes 200 ms, the floor of 150 ms applies, so that ordinary jitter
    // on a fast machine does not fail the test.
    EXPECT_LT(slowest, std::max<qint64>(150, alone.elapsedMs / 2))
        << "a desk write waited for hashing; a registration alone takes " << alone.elapsedMs << " ms";
    waitFor(sent, running);
    for (QNetworkReply* reply : sent) {
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
    }
}

} // namespace
} // namespace server_test
