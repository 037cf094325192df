// A clinic's writes wait for one another, never for a search: check-ins answer while pharmacy clears with patterns
// that run out of their time are still searching.

#include "clinic_fixture.h"

#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <vector>

namespace server_test {
namespace {

class WriteLockTest : public ClinicTest { };

TEST_F(WriteLockTest, CheckInsAnswerWhileSlowPharmacyClearsSearch)
{
    const std::string category
        = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
    const std::string doctor = call("common/getOne", {{"useModel", "AdminStaff"}}).data()["_id"].get<std::string>();
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    std::vector<std::string> patients;
    for (int i = 0; i < 80; ++i) {
        patients.push_back(insertId("MemberInfo",
            {{"memberName", "Waiting " + std::to_string(i)}, {"patientCategory", category}, {"cabin", doctor},
                {"regNo", "W-" + std::to_string(i)}}));
        insertId("Appointment",
            {{"patient", patients.back()}, {"patientCategory", category}, {"cabin", doctor}, {"appointDate", today},
                {"appStatus", "CHECKOUT"}, {"visitDetails", std::string(3000, 'a') + "cd"}});
    }
    // Each value runs every pattern to the engine's match limit: far more work than a request's time allows.
    Json any = Json::array();
    for (int i = 0; i < 100; ++i)
        any.push_back(Json::parse(R"({"visitDetails": {"$regex": "a*a*a*a*a*d"}})"));
    Json clear = Json::object();
    clear["useModel"] = "Appointment";
    clear["useWhere"]["$or"] = any;

    QNetworkAccessManager network;
    std::vector<QNetworkReply*> clears;
    int running = 0;
    for (int i = 0; i < 4; ++i) {
        QNetworkRequest request(QUrl(server().baseUrl() + QStringLiteral("tarnWell/_api/custom/clearPharmacy")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token()));
        clears.push_back(network.post(request, QByteArray::fromStdString(clear.dump())));
        ++running;
        QObject::connect(clears.back(), &QNetworkReply::finished, [&running] { --running; });
    }
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    ASSERT_EQ(running, 4) << "a clear ended before the check-ins were sent";

    HttpClient desk(server().baseUrl());
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < 6; ++i) {
        const HttpReply checkIn = desk.api("custom/patientCheckIn",
            {{"memberId", patients[static_cast<std::size_t>(i)]}, {"patientCategory", category},
                {"patientCategoryName", "General"}, {"useDayLimit", 0}, {"patientCabin", doctor},
                {"appointDate", today}, {"appointTime", "09:00"}, {"checkIn", "10:15"}, {"appStatus", "CHECKIN"}},
            token());
        EXPECT_EQ(checkIn.status, 200) << checkIn.body.toStdString();
        EXPECT_LT(checkIn.elapsedMs, 400) << "check-in " << i << " waited for a clear's search";
    }
    const qint64 checkInsMs = all.elapsed();
    EXPECT_GT(running, 0) << "the clears ended before the check-ins did (" << checkInsMs << " ms)";

    QEventLoop done;
    QTimer::singleShot(20000, &done, &QEventLoop::quit);
    for (QNetworkReply* reply : clears)
        QObject::connect(reply, &QNetworkReply::finished, &done, [&] {
            if (running == 0)
                done.quit();
        });
    if (running > 0)
        done.exec();
    for (QNetworkReply* reply : clears) {
        const QByteArray body = reply->readAll();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400) << body.toStdString();
        EXPECT_TRUE(body.contains("LimitError: Search Too Complex")) << body.toStdString();
        reply->deleteLater();
    }
    // A clear that ran out of time marked nothing.
    const HttpReply marked = call("common/getAll",
        {{"useModel", "Appointment"}, {"useWhere", {{"isPharmacyDone", true}}}, {"useLimit", 1}});
    EXPECT_EQ(marked.data()["totalDocs"], 0);
}

} // namespace
} // namespace server_test
