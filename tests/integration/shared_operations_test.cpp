// Shared server operations against the stand-in clinic server: type-ahead, check-in and booking.

#include "server_suite.h"

#include "../time_scale.h"
#include "app_config.h"
#include "banner_service.h"
#include "form_model.h"
#include "search_helpers.h"
#include "shared_operations.h"
#include "storage_utils.h"
#include "timer_source.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

using server_test::Json;
using namespace std::chrono_literals;

namespace {

// Each test here signs in, makes its patients through the API directly, awaits one shared
// operation with QCoro::waitFor, then checks the banner or the records the server holds. Banners
// run on the manual clock, so one appears when the test moves time on and not by waiting.
class SharedOperationsTest : public ServerSuite {
protected:
    void SetUp() override
    {
        // A fatal failure inside the call would end only that call; the wrapper ends SetUp too,
        // before client_ and token_ are used.
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        mivora::TimerSource::install(&clock_);
        // Patients need a category, so the first stored one is taken; the server must hold at
        // least one.
        categoryId_ = client_->api("common/getAll", {{"useModel", "PatientCategory"}}, token_)
                          .data()["docs"][0]["_id"].get<std::string>();
    }
    void TearDown() override
    {
        // The installed pointer is to a member of this fixture, so it is withdrawn before the
        // fixture is destroyed.
        mivora::TimerSource::install(nullptr);
        BannerService::instance().reset();
    }

    // Inserts the patient, then reads it back by the new id, so the result holds what the server
    // stored and not just what was sent. The file number comes from the name: "Asha" gets
    // "R-Asha".
    mivora::MemberInfo newPatient(const std::string& name)
    {
        const auto reply = client_->api("common/insertOne",
            {{"useModel", "MemberInfo"},
             {"useData", {{"memberName", name}, {"patientCategory", categoryId_}, {"regNo", "R-" + name}}}},
            token_);
        const std::string id = reply.data()["_id"].get<std::string>();
        const auto one = client_->api("common/getOne", {{"useModel", "MemberInfo"}, {"useWhere", {{"_id", id}}}}, token_);
        return mivora::MemberInfo::fromJson(one.data());
    }
    // Builds a calendar day in memory only; the server never sees it. The date must be ISO text,
    // since its first four characters become the year: "2026-01-05" gives id "c-2026-01-05" and
    // year 2026.
    static mivora::ClinicCalendar calendarDay(const QString& date, const char* status)
    {
        mivora::ClinicCalendar day;
        day.id = "c-" + date.toStdString();
        day.entryDate = date.toStdString();
        day.entryYear = date.left(4).toLongLong();
        day.entryStatus = status;
        return day;
    }
    // Reading the banner also moves the clock by 600 ms, enough for a just-raised banner to get
    // past its show delay.
    QString shownBanner()
    {
        clock_.advance(600ms);
        return BannerService::instance().message();
    }

    mivora::ManualTimerSource clock_;
    std::string categoryId_;
};

TEST_F(SharedOperationsTest, TypeAheadOffersDistinctValuesAndTakesTheTypedTextLiterally)
{
    for (const char* name : {"Meera (Kaur)", "Meera Devi", "Mohan"})
        newPatient(name);
    const QStringList meera =
        QCoro::waitFor(api_utils::searchTypeaHead(QStringLiteral("memberName"),
                                                  api_utils::typeAheadWhere(QStringLiteral("memberName"), QStringLiteral("MEERA"))));
    // The capitals of "MEERA" still find "Meera (Kaur)" and "Meera Devi", while "Mohan" is left
    // out.
    EXPECT_EQ(meera.size(), 2);
    // Pattern characters in what was typed are matched as themselves.
    const QStringList bracket = QCoro::waitFor(api_utils::searchTypeaHead(
        QStringLiteral("memberName"), api_utils::typeAheadWhere(QStringLiteral("memberName"), QStringLiteral("a (k"))));
    // As a raw pattern, "a (k" would open a group that never closes.
    EXPECT_EQ(bracket, QStringList{QStringLiteral("Meera (Kaur)")});
}

// A type-ahead asks the server only for a text it takes as a pattern: a text past its bytes asks nothing (the
// server would refuse it with an error), and the next text that fits is asked for as usual.
TEST_F(SharedOperationsTest, TypeAheadAsksNothingForATextPastThePatternBound)
{
    newPatient("Zubeda Khan");
    client_->control({{"action", "requestLog"}, {"clear", true}});
    FormModel form;
    FormField& name = form.add(QStringLiteral("memberNameHelp"), FormField::Kind::TypeAhead)
                          .typeAheadOver(QStringLiteral("memberName"));
    // The letter takes one byte in UTF-8, so this text is exactly one byte over the bound.
    name.edit(QString(common_utils::kMaxPatternBytes + 1, u'm'));
    name.edit(QStringLiteral("Zubeda"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !name.suggestions().isEmpty(); }, scaledWait(5000)));
    EXPECT_EQ(name.suggestions(), QStringList{QStringLiteral("Zubeda Khan")});
    const Json asked = requests("common/typeData");
    // Two edits but one request: the long text sent none. It must be an ASSERT because asked[0] is
    // read next.
    ASSERT_EQ(asked.size(), 1u) << asked.dump();
    EXPECT_EQ(asked[0]["body"]["useWhere"]["memberName"]["$regex"], "zubeda");
    EXPECT_TRUE(shownBanner().isEmpty());
}

TEST_F(SharedOperationsTest, CheckInFollowsTheCalendarAndRefreshesTheListOnce)
{
    const mivora::MemberInfo patient = newPatient("Asha");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    int refreshed = 0;
    // Counts its calls, which tells no refresh, one refresh and a repeated refresh apart.
    std::function<void()> refresh = [&refreshed] { ++refreshed; };

    // A day the calendar lacks, and a holiday: nothing is sent.
    EXPECT_FALSE(QCoro::waitFor(dynamic_utils::saveAppData({calendarDay(today, "FULL")}, patient, tomorrow,
                                                           QStringLiteral("PENDING"), QStringLiteral("09:00"), refresh)));
    EXPECT_EQ(shownBanner(), QStringLiteral("No Calendar Record Found"));
    // Hidden so that the next check reads the second refusal's banner and not this one.
    BannerService::instance().hideVisible();
    EXPECT_FALSE(QCoro::waitFor(dynamic_utils::saveAppData({calendarDay(today, "OFF")}, patient, today,
                                                           QStringLiteral("CHECKIN"), QStringLiteral("09:00"), refresh)));
    EXPECT_EQ(shownBanner(), QStringLiteral("Selected Date is a HOLIDAY"));
    BannerService::instance().hideVisible();
    EXPECT_EQ(refreshed, 0);

    EXPECT_TRUE(QCoro::waitFor(dynamic_utils::saveAppData({calendarDay(today, "FULL")}, patient, today,
                                                          QStringLiteral("CHECKIN"), QStringLiteral("09:00"), refresh)));
    EXPECT_EQ(refreshed, 1);
    const auto visits = client_->api("common/getAll",
        {{"useModel", "Appointment"}, {"useWhere", {{"patient", patient.id}}}}, token_).data()["docs"];
    // The search is by patient, so a single visit also shows that the two refused calls stored
    // nothing.
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0]["appStatus"], "CHECKIN");
    // Only the lower bound is checked; the exact number is left to the server.
    EXPECT_GE(visits[0]["checkInNumber"].get<int>(), 1);
}

} // namespace
