// The numbers the server gives: a day's token is held by one live visit on every road (a visit moved to another
// day, a deleted visit brought back), a file number given at registration is never blanked by an edit nor given
// again, and the server's own lookups (a year of calendar days) are not held to a request's search budget.

#include "clinic_fixture.h"

#include <QDate>

#include <set>
#include <vector>

namespace server_test {
namespace {

class GivenNumbersTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        categoryId_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        doctorId_ = call("common/getOne", {{"useModel", "AdminStaff"}}).data()["_id"].get<std::string>();
    }
    void TearDown() override { client().control({{"action", "searchBudget"}, {"ms", 2000}}); }

    static std::string day(int offset)
    {
        return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
    }
    static std::string newPatient()
    {
        static int count = 0;
        return insertId("MemberInfo",
            {{"memberName", "Numbered"}, {"patientCategory", categoryId_}, {"cabin", doctorId_},
                {"regNo", "GN-" + std::to_string(++count)}});
    }
    // A new patient checked in on `date`: the day's next token.
    static Json checkedIn(const std::string& date)
    {
        return insert("Appointment",
            {{"patient", newPatient()}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"appointDate", date},
                {"appStatus", "CHECKIN"}});
    }
    static HttpReply update(const std::string& model, const std::string& id, const Json& data, bool remove = false)
    {
        Json body{{"useModel", model}, {"useUpdateWhere", id}, {"useData", data}};
        if (remove)
            body["isDelete"] = true;
        return call("common/updateOne", body);
    }
    static Json rows(const std::string& model, const Json& where)
    {
        return call("common/getAll", {{"useModel", model}, {"useWhere", where}, {"useLimit", 0}}).data()["docs"];
    }
    static std::int64_t tokenOf(const Json& visit) { return visit["checkInNumber"].get<std::int64_t>(); }
    // Every live visit of the day holds a token of its own.
    static void expectDistinctTokens(const std::string& date)
    {
        std::multiset<std::int64_t> tokens;
        for (const Json& visit : rows("Appointment", {{"appointDate", date}, {"status", 1}}))
            tokens.insert(tokenOf(visit));
        for (const std::int64_t token : tokens) {
            if (token > 0) {
                EXPECT_EQ(tokens.count(token), 1u) << "token " << token << " on " << date;
            }
        }
    }
    static Json registration(const std::string& name)
    {
        return {{"skipMiddleWare", true}, {"profileImage", ""}, {"memberName", name}, {"memberFavourOf", "S/O"},
            {"memberFavourName", "Father"}, {"memberContact", "9811100000"}, {"patientCategory", categoryId_},
            {"cabin", doctorId_}, {"giveAppointment", false}, {"registrationType", "NEW"}, {"regNo", ""},
            {"patientType", "ACUTE"}, {"memberTehsil", "Khanna"}, {"memberDistrict", "Ludhiana"},
            {"appointDate", day(0)}, {"memberDob", "1990-01-01"}};
    }
    static Json registered(const std::string& name)
    {
        const HttpReply reply = call("custom/saveNewMember", registration(name));
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.data();
    }

    static inline std::string categoryId_, doctorId_;
};

// A checked-in visit moved to a day where its token is held gets that day's next token; one moved to a day where
// its token is free keeps it. Refusing the move would leave the desk no way on: the server draws tokens.
TEST_F(GivenNumbersTest, AVisitMovedToAnotherDayHoldsATokenOfItsOwnThere)
{
    const std::string from = day(11);
    const std::string to = day(12);
    const Json first = checkedIn(from);
    const Json second = checkedIn(from);
    const Json there = checkedIn(to);
    ASSERT_EQ(tokenOf(first), 1);
    ASSERT_EQ(tokenOf(second), 2);
    ASSERT_EQ(tokenOf(there), 1);

    // Token 2 is free on the other day: kept.
    const HttpReply free = update("Appointment", second["_id"], {{"appointDate", to}});
    ASSERT_EQ(free.status, 200) << free.body.toStdString();
    EXPECT_EQ(tokenOf(free.data()), 2);
    // Token 1 is held there: the day's next.
    const HttpReply taken = update("Appointment", first["_id"], {{"appointDate", to}});
    ASSERT_EQ(taken.status, 200) << taken.body.toStdString();
    EXPECT_EQ(tokenOf(taken.data()), 3);
    // Moved with its token sent back, as a form sends the whole record.
    const Json moved = update("Appointment", there["_id"], {{"appointDate", from}, {"checkInNumber", 1}}).data();
    EXPECT_EQ(tokenOf(moved), 1); // the first day's token 1 left with its visit
    const Json back = update("Appointment", moved["_id"], {{"appointDate", to}, {"checkInNumber", 1}}).data();
    EXPECT_EQ(tokenOf(back), 1); // and is free again on the second day once its holder left
    const Json onceMore = update("Appointment", second["_id"], {{"appointDate", from}, {"checkInNumber", 2}}).data();
    EXPECT_EQ(tokenOf(onceMore), 1); // past the first day's next (1): the day's next
    expectDistinctTokens(from);
    expectDistinctTokens(to);

    // A booking moved keeps no token.
    const Json booking = insert("Appointment",
        {{"patient", newPatient()}, {"patientCategory", categoryId_}, {"appointDate", from}, {"appStatus", "PENDING"}});
    EXPECT_EQ(tokenOf(update("Appointment", booking["_id"], {{"appointDate", to}}).data()), 0);
}

// A deleted visit brought back after its token was handed out again gets the day's next token, as a check-in
// would; brought back while its token is free, it keeps it.
TEST_F(GivenNumbersTest, AVisitBroughtBackHoldsATokenOfItsOwn)
{
    const std::string date = day(13);
    const Json gone = checkedIn(date);
    ASSERT_EQ(tokenOf(gone), 1);
    ASSERT_EQ(update("Appointment", gone["_id"], {{"status", 0}}, true).status, 200);
    const Json reissued = checkedIn(date);
    ASSERT_EQ(tokenOf(reissued), 1);

    const HttpReply back = update("Appointment", gone["_id"], {{"status", 1}});
    ASSERT_EQ(back.status, 200) << back.body.toStdString();
    EXPECT_EQ(tokenOf(back.data()), 2);
    EXPECT_EQ(tokenOf(rows("Appointment", {{"_id", reissued["_id"]}})[0]), 1);
    expectDistinctTokens(date);

    ASSERT_EQ(update("Appointment", gone["_id"], {{"status", 0}}, true).status, 200);
    const HttpReply again = update("Appointment", gone["_id"], {{"status", 1}, {"checkInNumber", 2}});
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(tokenOf(again.data()), 2);
    expectDistinctTokens(date);
}

// An edit that sends the File Number blank (a form that never showed the number the registration gave) keeps the
// stored number and applies the rest; the number can still be changed to another.
TEST_F(GivenNumbersTest, AnEditNeverBlanksAGivenFileNumber)
{
    const Json patient = registered("Kept Number");
    const std::string given = patient["regNo"].get<std::string>();
    ASSERT_FALSE(given.empty());
    for (const Json& blank : {Json(""), Json("   "), Json(nullptr)}) {
        Json data = registration("Kept Number");
        data["regNo"] = blank;
        data["memberAddress"] = "Street " + blank.dump();
        const HttpReply reply = update("MemberInfo", patient["_id"], data);
        ASSERT_EQ(reply.status, 200) << blank.dump() << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.data()["regNo"], given) << blank.dump();
        EXPECT_EQ(reply.data()["memberAddress"], "Street " + blank.dump());
    }
    const HttpReply changed = update("MemberInfo", patient["_id"], {{"regNo", "K-" + given}});
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    EXPECT_EQ(changed.data()["regNo"], "K-" + given);
}

// The draw never gives a number it gave before: not one changed since, nor one a deleted patient freed.
TEST_F(GivenNumbersTest, AFileNumberIsNeverGivenTwice)
{
    const Json first = registered("Drawn One");
    const std::int64_t given = std::stoll(first["regNo"].get<std::string>());
    // Its number changed: the highest number held is now below it.
    ASSERT_EQ(update("MemberInfo", first["_id"], {{"regNo", "OLD-7"}}).status, 200);
    const Json second = registered("Drawn Two");
    EXPECT_EQ(second["regNo"], std::to_string(given + 1));
    // Its number freed by a delete.
    ASSERT_EQ(update("MemberInfo", second["_id"], {{"status", 0}}, true).status, 200);
    const Json third = registered("Drawn Three");
    EXPECT_EQ(third["regNo"], std::to_string(given + 2));
    // A number typed for an old file above the draw is passed over while it is held.
    ASSERT_EQ(update("MemberInfo", third["_id"], {{"regNo", std::to_string(given + 10)}}).status, 200);
    EXPECT_EQ(registered("Drawn Four")["regNo"], std::to_string(given + 11));
}

// The calendar save reads the year once and the server's own lookups are its bookkeeping: with no time left for
// a request's searches, a year is saved, a patient registered and checked in, while a search is refused.
TEST_F(GivenNumbersTest, TheServersOwnLookupsAreNotHeldToTheSearchBudget)
{
    ASSERT_EQ(client().control({{"action", "searchBudget"}, {"ms", 0}})["ms"], 0);
    Json week{{"entryYear", "2045"}};
    for (const char* weekday : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
        week[weekday] = "FULL";
    for (int round = 0; round < 2; ++round) { // a new year, then the same year over the days it holds
        const HttpReply saved = call("custom/saveCalendar", week);
        ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
        EXPECT_EQ(saved.data()["days"], 365);
        week["Sunday"] = "OFF";
    }
    const Json patient = registered("Tight Budget");
    EXPECT_FALSE(patient["regNo"].get<std::string>().empty());
    const Json visit = checkedIn(day(14));
    EXPECT_GT(tokenOf(visit), 0);

    const HttpReply search
        = call("common/getAll", {{"useModel", "ClinicCalendar"}, {"useWhere", {{"entryYear", 2045}}}, {"useLimit", 0}});
    EXPECT_EQ(search.status, 400);
    EXPECT_EQ(search.message(), "LimitError: Search Too Complex");

    client().control({{"action", "searchBudget"}, {"ms", 2000}});
    const Json days = rows("ClinicCalendar", {{"entryYear", 2045}});
    ASSERT_EQ(days.size(), 365u);
    for (const Json& entry : days) {
        const QDate date
            = QDate::fromString(QString::fromStdString(entry["entryDate"].get<std::string>()), Qt::ISODate);
        EXPECT_EQ(entry["entryStatus"], date.dayOfWeek() == 7 ? "OFF" : "FULL") << entry["entryDate"];
    }
}

} // namespace
} // namespace server_test
