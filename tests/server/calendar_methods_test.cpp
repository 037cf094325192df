// The clinic calendar and the payment methods on the server: a year made from a weekly pattern, what a malformed
// year request leaves (nothing), what the generic writes may change of a day, and a method's name.

#include "clinic_fixture.h"

#include "../scoped_time_zone.h"

#include <QDate>
#include <QDateTime>

#include <set>

namespace server_test {
namespace {

// Creates calendar years, single days and payment methods through the server's operations and
// reads the stored records back to see what was kept. The tests of this class share one server
// whose records stay from test to test, so each works in a year of its own (2032, 2040, 2034,
// 2036) and its row counts do not mix with the others'. Requests go through the fixture's call
// with the owner's token. The time zone test at the end stands outside the class and starts its
// own server, because the zone has to be set first.
class CalendarMethodsTest : public ClinicTest {
protected:
    // A useLimit of 0 asks for the rows without a page limit; a whole year of 365 or 366 days has
    // to come back in one reply.
    static Json rows(const std::string& model, const Json& where)
    {
        return call("common/getAll", {{"useModel", model}, {"useWhere", where}, {"useLimit", 0}}).data()["docs"];
    }
    // A complete request with the same type on all seven weekdays, from which a test changes or
    // erases single keys. The year is taken as JSON so that text, numbers, null and objects can be
    // sent as they are.
    static Json week(const Json& year, const char* kind = "FULL")
    {
        Json body{{"entryYear", year}};
        for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
            body[day] = kind;
        return body;
    }
    static HttpReply update(const std::string& model, const std::string& id, const Json& data, bool remove = false)
    {
        Json body{{"useModel", model}, {"useUpdateWhere", id}, {"useData", data}};
        // The key is left out, not sent as false, when the record is not to be deleted.
        if (remove)
            body["isDelete"] = true;
        return call("common/updateOne", body);
    }
};

// Every date of the year must be there once, with the type its weekday has in the pattern. For
// example, 2032-02-29 is a Sunday and so must be "OFF".
TEST_F(CalendarMethodsTest, AYearGetsOneDayPerDateWithItsWeekdaysType)
{
    Json body = week("2032");
    body["Wednesday"] = "HALF";
    body["Sunday"] = "OFF";
    const HttpReply reply = call("custom/saveCalendar", body);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.message(), "Calendar Saved Successfully");

    // The year was sent as the text "2032" and is looked up as a number: it is stored as a number
    // whichever way it comes.
    const Json days = rows("ClinicCalendar", {{"entryYear", 2032}});
    ASSERT_EQ(days.size(), 366u); // a leap year
    std::set<std::string> dates;
    for (const Json& day : days) {
        const QDate date = QDate::fromString(QString::fromStdString(day["entryDate"].get<std::string>()), Qt::ISODate);
        ASSERT_TRUE(date.isValid()) << day.dump();
        EXPECT_EQ(date.year(), 2032);
        // QDate counts weekdays from 1 for Monday to 7 for Sunday, so 3 is Wednesday and 7 is
        // Sunday, the two days changed above.
        const char* expected = date.dayOfWeek() == 3 ? "HALF" : date.dayOfWeek() == 7 ? "OFF" : "FULL";
        EXPECT_EQ(day["entryStatus"], expected) << day["entryDate"];
        EXPECT_EQ(day["status"], 1);
        dates.insert(day["entryDate"].get<std::string>());
    }
    // The set drops repeated dates. With 366 rows, all valid dates in 2032, 366 different ones
    // means that no date is missing or doubled.
    EXPECT_EQ(dates.size(), 366u);
    EXPECT_TRUE(dates.count("2032-02-29"));

    // The highest year's day, as the new-calendar form looks it up.
    const HttpReply last = call("common/getOne",
        {{"useModel", "ClinicCalendar"}, {"useWhere", Json::object()}, {"useSort", {{"entryYear", -1}}}});
    ASSERT_EQ(last.status, 200);
    // The sort is descending, so the first row has the highest year. That is 2032 only while this
    // test runs before those that add 2034 and 2036, which is their order in the file.
    EXPECT_EQ(last.data()["entryYear"], 2032);
}

// One malformed part per request, each refused with 400, followed by reads that find no trace of
// the year.
TEST_F(CalendarMethodsTest, AMalformedYearRequestIsRefusedWithNothingWritten)
{
    struct Case {
        const char* what;
        Json body;
    };
    Json noMonday = week("2040");
    noMonday.erase("Monday");
    Json numberDay = week("2040");
    numberDay["Friday"] = 1;
    // The types are matched exactly: "full" is not "FULL".
    Json lowerCase = week("2040");
    lowerCase["Tuesday"] = "full";
    Json noYear = week("2040");
    noYear.erase("entryYear");
    // The years 1999 and 2101 lie just outside the accepted range of 2000 to 2100. A fraction is
    // refused both as text and as a number, so 2040.5 is not cut down to 2040.
    const std::vector<Case> cases{
        {"an empty year", week("")},
        {"no year", noYear},
        {"a null year", week(nullptr)},
        {"a year with a fraction", week("2040.5")},
        {"a year with letters", week("20x0")},
        {"a year as a real", week(2040.5)},
        {"a year as an object", week(Json{{"$gt", 0}})},
        {"a year before 2000", week("1999")},
        {"a year after 2100", week(2101)},
        {"a weekday left out", noMonday},
        {"a weekday as a number", numberDay},
        {"a weekday in another case", lowerCase},
        {"an unknown type", week("2040", "MAYBE")},
    };
    for (const Case& c : cases) {
        const HttpReply reply = call("custom/saveCalendar", c.body);
        EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.body.toStdString();
        // Searching from position 0 and expecting 0 tests for a prefix; the words after "Invalid "
        // differ with the part that was wrong.
        EXPECT_EQ(reply.message().rfind("ValidationError: Invalid ", 0), 0u) << c.what << ": " << reply.message();
    }
    EXPECT_TRUE(rows("ClinicCalendar", {{"entryYear", 2040}}).empty());
    // Looks by date text as well, which would find days written without their year, and below by
    // year 0, where unreadable text would land if it were converted without a check.
    EXPECT_TRUE(rows("ClinicCalendar", {{"entryDate", {{"$regex", "^2040-"}}}}).empty());
    EXPECT_TRUE(rows("ClinicCalendar", {{"entryYear", 0}}).empty());
}

// The generic update may change a day's type and nothing else. The day is set to HALF first, so
// that a refused request which still wrote something would show in the reads afterwards.
TEST_F(CalendarMethodsTest, ADayChangesItsTypeOnlyAndIsNeverDeleted)
{
    ASSERT_EQ(call("custom/saveCalendar", week(2034)).status, 200);
    const Json day = rows("ClinicCalendar", {{"entryDate", "2034-03-01"}})[0];
    const std::string id = day["_id"].get<std::string>();

    const HttpReply changed = update("ClinicCalendar", id, {{"entryStatus", "HALF"}});
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    EXPECT_EQ(changed.data()["entryStatus"], "HALF");

    struct Case {
        const char* what;
        Json data;
        bool remove;
    };
    // An update is refused as a whole: the third case has a valid type next to a forbidden date,
    // and the type must not become "OFF". A status of 0 is refused with and without the delete
    // flag, so the flag cannot be bypassed by writing the status directly.
    const std::vector<Case> refused{
        {"another date", {{"entryDate", "2034-03-02"}}, false},
        {"another year", {{"entryYear", 2035}}, false},
        {"the type with another date", {{"entryStatus", "OFF"}, {"entryDate", "2035-03-01"}}, false},
        {"an unknown type", {{"entryStatus", "HOLIDAY"}}, false},
        {"a type that is not text", {{"entryStatus", 3}}, false},
        {"a delete", {{"status", 0}}, true},
        {"a status of 0", {{"status", 0}}, false},
    };
    for (const Case& c : refused) {
        const HttpReply reply = update("ClinicCalendar", id, c.data, c.remove);
        EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.body.toStdString();
    }
    const Json after = rows("ClinicCalendar", {{"_id", id}});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["entryDate"], "2034-03-01");
    EXPECT_EQ(after[0]["entryYear"], 2034);
    EXPECT_EQ(after[0]["entryStatus"], "HALF");
    EXPECT_EQ(after[0]["status"], 1);
    EXPECT_EQ(rows("ClinicCalendar", {{"entryYear", 2034}}).size(), 365u);

    // Creating the year again puts the weekly pattern back on every day.
    ASSERT_EQ(call("custom/saveCalendar", week("2034")).status, 200);
    // The day is found under its old "_id", so saving a year again rewrites the existing rows. The
    // count below stays at 365, which shows that no second set was added.
    EXPECT_EQ(rows("ClinicCalendar", {{"_id", id}})[0]["entryStatus"], "FULL");
    EXPECT_EQ(rows("ClinicCalendar", {{"entryYear", 2034}}).size(), 365u);
}

// A day inserted singly must have a real, plain date that is not taken yet, and a year that agrees
// with it.
TEST_F(CalendarMethodsTest, ASingleDayAddedHasARealDateAndItsYear)
{
    struct Case {
        const char* what;
        Json data;
        int status;
    };
    // The order counts: the last case is refused because the first one stored 2036-05-04. A
    // missing year is filled in from the date, while a different one is refused. 2036 is a leap
    // year, but February still has no 30th.
    const std::vector<Case> cases{
        {"a day with its year", {{"entryDate", "2036-05-04"}, {"entryYear", 2036}, {"entryStatus", "OFF"}}, 200},
        {"a day without a year", {{"entryDate", "2036-05-05"}, {"entryStatus", "HALF"}}, 200},
        {"a day of another year", {{"entryDate", "2036-05-06"}, {"entryYear", 2037}}, 400},
        {"a date that does not exist", {{"entryDate", "2036-02-30"}}, 400},
        {"a date with a time", {{"entryDate", "2036-05-07T00:00:00"}}, 400},
        {"no date", {{"entryStatus", "FULL"}}, 400},
        {"an unknown type", {{"entryDate", "2036-05-08"}, {"entryStatus", "SOMETIMES"}}, 400},
        {"a date already held", {{"entryDate", "2036-05-04"}, {"entryStatus", "FULL"}}, 400},
    };
    for (const Case& c : cases) {
        const HttpReply reply = call("common/insertOne", {{"useModel", "ClinicCalendar"}, {"useData", c.data}});
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
    }
    EXPECT_EQ(rows("ClinicCalendar", {{"entryDate", "2036-05-05"}})[0]["entryYear"], 2036);
    // Still the first insert's type: the refused duplicate with "FULL" did not overwrite it.
    EXPECT_EQ(rows("ClinicCalendar", {{"entryDate", "2036-05-04"}})[0]["entryStatus"], "OFF");
    // Two rows for the two accepted cases, and below none for the year the third case claimed.
    EXPECT_EQ(rows("ClinicCalendar", {{"entryYear", 2036}}).size(), 2u);
    EXPECT_EQ(rows("ClinicCalendar", {{"entryYear", 2037}}).size(), 0u);
}

TEST_F(CalendarMethodsTest, APaymentMethodAlwaysHasAName)
{
    const std::string cheque = insertId("PaymentMethod", {{"methodName", "Cheque"}, {"remarks", "Local Bank"}});
    ASSERT_FALSE(cheque.empty());
    struct Case {
        const char* what;
        Json data;
        int status;
    };
    const std::vector<Case> inserts{
        {"no name", {{"remarks", "x"}}, 400},
        {"an empty name", {{"methodName", ""}}, 400},
        {"a blank name", {{"methodName", "   "}}, 400},
    };
    for (const Case& c : inserts) {
        const HttpReply reply = call("common/insertOne", {{"useModel", "PaymentMethod"}, {"useData", c.data}});
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.message(), "ValidationError: Payment Method Required") << c.what;
    }
    EXPECT_EQ(update("PaymentMethod", cheque, {{"methodName", ""}}).status, 400);
    // An update that does not mention the name is accepted and leaves it as it was; only a name
    // sent empty is refused.
    const HttpReply remarks = update("PaymentMethod", cheque, {{"remarks", "Any Bank"}});
    ASSERT_EQ(remarks.status, 200) << remarks.body.toStdString();
    EXPECT_EQ(remarks.data()["methodName"], "Cheque");
    // Unlike a calendar day, a payment method can be deleted. It is then no longer among the
    // records with status 1.
    EXPECT_EQ(update("PaymentMethod", cheque, {{"status", 0}}, true).status, 200);
    EXPECT_TRUE(rows("PaymentMethod", {{"_id", cheque}, {"status", 1}}).empty());
}

// "Today" of the server's own rules is the server's local day, in a zone whose day is not the UTC day now: a
// repeat visit and its ledger entry sent without a day, and the home chart's last day, are that day.
TEST(ServerLocalDay, TodayIsTheServersLocalDayInAnyZone)
{
    const int hour = QDateTime::currentDateTimeUtc().time().hour();
    const bool behind = hour < 12; // twelve hours behind UTC is the day before until noon, fourteen ahead after it
    // The sign in these zone names is reversed: Etc/GMT+12 is twelve hours behind UTC and
    // Etc/GMT-14 fourteen ahead. The zone must be in place before the server below is started.
    const ScopedTimeZone zone(behind ? "Etc/GMT+12" : "Etc/GMT-14");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Works out the day from UTC by hand, apart from the zone under test. At 08:00 UTC on the
    // 10th, twelve hours less is 20:00 on the 9th; at 15:00, fourteen more is 05:00 on the 11th.
    const std::string local = now.addSecs(behind ? -12 * 3600 : 14 * 3600).date().toString(Qt::ISODate).toStdString();
    ASSERT_NE(local, now.date().toString(Qt::ISODate).toStdString());
    ServerProcess server;
    HttpClient client(server.baseUrl());
    const std::string token = client.signIn(kOwnerContact, kOwnerPassword);
    const std::string category
        = client.api("common/getOne", {{"useModel", "PatientCategory"}}, token).data()["_id"].get<std::string>();
    const std::string patient
        = client
              .api("common/insertOne",
                  {{"useModel", "MemberInfo"}, {"useData", {{"memberName", "Zoned"}, {"patientCategory", category}}}},
                  token)
              .data()["_id"]
              .get<std::string>();
    // Neither the visit nor the ledger entry carries a date, which leaves the server to fill in
    // its own day.
    const HttpReply repeat = client.api("custom/repeatPrescription",
        {{"repeatApp", {{"patient", patient}, {"patientCategory", category}}},
            {"debitData", {{"transAmount", 10}, {"transDescription", "REPEAT"}}}},
        token);
    const Json graph = client.api("custom/dashboardData", Json::object(), token).data()["visitGraph"];
    // A day is stored as that date at midnight with a "Z". It is the local calendar date in UTC
    // form, not the instant of local midnight.
    const std::string midnight = local + "T00:00:00.000Z";
    const Json entries
        = client.api("common/getAll", {{"useModel", "MemberTransaction"}, {"useWhere", {{"memberId", patient}}}}, token)
              .data()["docs"];
    ASSERT_EQ(entries.size(), 1u) << entries.dump();
    EXPECT_EQ(entries[0]["transDate"], midnight);
    EXPECT_EQ(repeat.data()["appointDate"], midnight) << repeat.body.toStdString();
    ASSERT_FALSE(graph.empty());
    EXPECT_EQ(graph.back()["date"], midnight);
    EXPECT_EQ(graph.back()["count"], 1);
}

} // namespace
} // namespace server_test
