// The OPD list and the cabin queue: the where-clauses of their pages (cabin filter and date range), the rows the
// OPD list shows for a search, what a tap on an OPD row does, the token read from the look-up, and what a cabin
// row opens.

#include "cabin_controller.h"
#include "clinic_opd_controller.h"
#include "date_time_handler.h"
#include "list_filters.h"

#include <QFile>

#include <gtest/gtest.h>

using mivora::Appointment;
using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Wraps the conditions in one "$and" list and keeps their order, which matters because two JSON
// arrays are equal only when their elements match position by position. The list starts as an
// explicit array so that even a single condition ends up inside a list.
Json all(std::initializer_list<Json> conditions)
{
    Json list = Json::array();
    for (const Json& condition : conditions)
        list.push_back(condition);
    return {{"$and", list}};
}

// The states of a visit that is not checked out yet. The order of the three alternatives is part
// of what the comparisons below check.
const Json openStates
    = {{"$or", Json::array({{{"appStatus", "PENDING"}}, {{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}};

// Builds a visit from the fixture and overrides only what these tests look at. The id comes from
// the name, so visit("P", ...) is expected as "id-P" further down. The day must be valid ISO text,
// since the parse result is dereferenced without a check.
Appointment visit(const std::string& name, const std::string& favour, const std::string& regNo, std::int64_t token,
    const std::string& state = "PENDING", const std::string& day = "2026-03-07")
{
    // The fixture is read and parsed on the first call only, and later calls copy the finished
    // object. EXPECT is used because ASSERT cannot stand in a lambda that returns a value, so
    // after a failed open the parse of the empty text throws.
    static const Appointment base = [] {
        QFile file(QStringLiteral(MIVORA_FIXTURES_DIR "/appointment.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return Appointment::fromJson(Json::parse(file.readAll().toStdString()));
    }();
    Appointment out = base;
    out.id = "id-" + name;
    out.patient.memberName = name;
    out.patient.memberFavourName = favour;
    out.patient.regNo = regNo;
    out.checkInNumber = token;
    out.appStatus = state;
    out.appointDate = *mivora::DateTime::parseIso(day);
    return out;
}

class OpdAndCabin : public testing::Test {
protected:
    // Pins the clock to noon local time, so the local date is 7 March 2026 in whatever zone the
    // tests run. The default dates expected from the controllers depend on it.
    void SetUp() override
    {
        const QDateTime noon(QDate(2026, 3, 7), QTime(12, 0));
        date_time_handler::setClock([noon] { return noon.toUTC(); });
    }
    // Hands over an empty function so that the pinned noon does not outlive the test.
    void TearDown() override { date_time_handler::setClock({}); }
};

TEST_F(OpdAndCabin, OpdWhereClausesFollowTheRangeAndTheCabin)
{
    DateRangeFilter range;
    range.setRange(u"2026-03-01"_s, u"2026-03-07"_s);
    const Json week = all({{{"appointDate", {{"$gte", "2026-03-01"}}}}, {{"appointDate", {{"$lte", "2026-03-07"}}}}});
    struct Case {
        const char* name;
        std::optional<Json> dates;
        QString cabin;
        std::vector<Json> expected;
    };
    // The expected order is dates, cabin, states. A missing range or an empty cabin leaves its
    // condition out altogether instead of adding an empty one, so with neither only the states
    // remain.
    const std::vector<Case> cases = {
        {"all cabins over a week", week, {}, {week, openStates}},
        {"one cabin over a week", week, u"d1"_s, {week, {{"cabin", "d1"}}, openStates}},
        {"no range, one cabin", std::nullopt, u"d2"_s, {{{"cabin", "d2"}}, openStates}},
        {"no range, all cabins", std::nullopt, {}, {openStates}},
    };
    EXPECT_EQ(range.condition("appointDate"), week);
    for (const Case& c : cases)
        EXPECT_EQ(clinic_opd::opdConditions(c.dates, c.cabin), c.expected) << c.name;
}

TEST_F(OpdAndCabin, CabinWhereClausesOfTheThreeTabs)
{
    const Json today = {{"appointDate", "2026-03-07"}};
    const Json queued = {{"$or", Json::array({{{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}};
    struct Case {
        int tab;
        QString cabin;
        std::vector<Json> expected;
    };
    // Tabs 0 and 1 share the queued states and differ in the entry type, while tab 2 asks for
    // checked-out visits of either type. The day is matched exactly here, not as a range, and a
    // chosen cabin is appended last.
    const std::vector<Case> cases = {
        {0, {}, {today, queued, {{"entryType", "en"}}}},
        {0, u"d1"_s, {today, queued, {{"entryType", "en"}}, {{"cabin", "d1"}}}},
        {1, {}, {today, queued, {{"entryType", "case"}}}},
        {1, u"d1"_s, {today, queued, {{"entryType", "case"}}, {{"cabin", "d1"}}}},
        {2, {}, {today, {{"appStatus", "CHECKOUT"}}}},
        {2, u"d2"_s, {today, {{"appStatus", "CHECKOUT"}}, {{"cabin", "d2"}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cabin_queue::tabConditions(c.tab, u"2026-03-07"_s, c.cabin), c.expected)
            << "tab " << c.tab << " cabin " << c.cabin.toStdString();
}

TEST_F(OpdAndCabin, PageBodiesCarryTheTemplatesAndTheStatus)
{
    ClinicOpdController opd;
    opd.onInit();
    opd.onClose();
    // No range was chosen, so both bounds are the pinned day. The bodies are compared as dumped
    // text, which is stricter than comparing JSON values: 1 and 1.0 are equal as values but differ
    // as text.
    const Json body = opd.pageRequest();
    EXPECT_EQ(body.dump(),
        Json({{"useModel", "Appointment"}, {"useSort", "checkInNumber"}, {"useMessage", "Appointment Info"},
                 {"useWhere",
                     all({all({{{"appointDate", {{"$gte", "2026-03-07"}}}},
                              {{"appointDate", {{"$lte", "2026-03-07"}}}}}),
                         openStates, {{"status", 1}}})},
                 {"useLimit", 1000}, {"usePage", 1}})
            .dump());

    CabinController cabin;
    cabin.onInit();
    cabin.onClose();
    EXPECT_EQ(cabin.pageRequest(2)["useSort"], "cabinOut");
    EXPECT_EQ(cabin.pageRequest(1)["useSort"], "checkInNumber");
    // The status condition has to be the last one, after those of the tab.
    EXPECT_EQ(cabin.pageRequest(1)["useWhere"]["$and"].back(), Json({{"status", 1}}));
    EXPECT_EQ(cabin.tab1Title() + cabin.tab2Title() + cabin.tab3Title(), u"AppointmentsCase AppointmentsPrescribed"_s);
}

TEST_F(OpdAndCabin, OpdRowsAreSearchedOnTheClientAndTokensComeFirst)
{
    const std::vector<Appointment> rows = {visit("Asha Rani", "Mohan Lal", "A-1", 0), visit("Balbir", "Ram", "A-22", 3),
        visit("Chetan", "Asha Devi", "B-7", 0), visit("Dev", "Kartar", "C-(9)", 1)};
    struct Case {
        const char* name;
        QString search;
        std::vector<std::string> expected;
    };
    // Tokens split the rows into two groups but do not sort them: Balbir with token 3 stays ahead
    // of Dev with token 1. "lala-1" is found where "Lal" meets "A-1" once case and spaces are
    // ignored. "c-(9" would be a broken pattern if it were read as a regular expression, so it
    // must be matched as plain text.
    const std::vector<Case> cases = {
        {"no search: tokens first, each group in order", {}, {"Balbir", "Dev", "Asha Rani", "Chetan"}},
        {"any case, across the name and the relation", u"ASHA"_s, {"Asha Rani", "Chetan"}},
        {"name, relation and file number joined without spaces", u"lala-1"_s, {"Asha Rani"}},
        {"the file number alone, taken literally", u"c-(9"_s, {"Dev"}},
        {"nothing matches", u"zzz"_s, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        // arrangeRows filters and reorders the list it is given, so each case needs a fresh copy.
        // On a shared list the "ASHA" case would already have removed Dev, whom a later case
        // expects.
        std::vector<Appointment> arranged = rows;
        clinic_opd::arrangeRows(arranged, c.search);
        for (const Appointment& row : arranged)
            names.push_back(row.patient.memberName);
        EXPECT_EQ(names, c.expected) << c.name;
    }

    // In the server's order (by token, the waiting ones first) every row moves.
    std::vector<Appointment> served = {visit("W1", "", "1", 0), visit("W2", "", "2", 0), visit("W3", "", "3", 0),
        visit("T1", "", "4", 1), visit("T2", "", "5", 2), visit("T3", "", "6", 3), visit("T4", "", "7", 4)};
    clinic_opd::arrangeRows(served, {});
    std::vector<std::string> names;
    // The name is paired with the file number to show that whole rows were moved: "T1/4" fails if
    // a name ends up with another row's number.
    for (const Appointment& row : served)
        names.push_back(row.patient.memberName + "/" + row.patient.regNo);
    EXPECT_EQ(names, (std::vector<std::string>{"T1/4", "T2/5", "T3/6", "T4/7", "W1/1", "W2/2", "W3/3"}));
}

TEST_F(OpdAndCabin, ATapActsOnlyOnTodaysWaitingOrCheckedInRows)
{
    using clinic_opd::Tap;
    struct Case {
        std::string state;
        std::string day;
        Tap expected;
    };
    // The state and the day both have to fit. A pending visit of the day before and a checked-in
    // one of the day after give no action, although the same states do on the day itself.
    const std::vector<Case> cases = {
        {"PENDING", "2026-03-07", Tap::CheckIn},
        {"CHECKIN", "2026-03-07", Tap::RemoveCheckIn},
        {"CABIN", "2026-03-07", Tap::None}, // with the doctor: no fall back to a token-less check-in
        {"CHECKOUT", "2026-03-07", Tap::None},
        {"PENDING", "2026-03-06", Tap::None},
        {"CHECKIN", "2026-03-08", Tap::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clinic_opd::tapOf(visit("P", "F", "R", 0, c.state, c.day), u"2026-03-07"_s), c.expected)
            << c.state << " on " << c.day;
}

TEST_F(OpdAndCabin, TheTokenIsTheDaysHighestPlusOne)
{
    struct Case {
        const char* name;
        Json reply;
        std::int64_t token;
    };
    // 0 stands for a look-up that found no record. A record that was found gives at least 1: a
    // number that is missing, null, 4.5 or "7a" counts as 0, while the text "12" is read as 12 and
    // gives 13.
    const std::vector<Case> cases = {
        {"no record", {{"data", nullptr}}, 0},
        {"no data at all", Json::object(), 0},
        {"the day's own first visit", {{"data", {{"checkInNumber", 0}}}}, 1},
        {"highest 7", {{"data", {{"checkInNumber", 7}}}}, 8},
        {"the number as text", {{"data", {{"checkInNumber", "12"}}}}, 13},
        {"a record without the number", {{"data", {{"_id", "x"}}}}, 1},
        {"a number that is no whole number", {{"data", {{"checkInNumber", 4.5}}}}, 1},
        {"text that is no number", {{"data", {{"checkInNumber", "7a"}}}}, 1},
        {"null number", {{"data", {{"checkInNumber", nullptr}}}}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clinic_opd::tokenAfter(c.reply), c.token) << c.name;

    // The descending sort puts the highest token of the day first, and that is the one record
    // tokenAfter needs.
    EXPECT_EQ(clinic_opd::tokenLookupBody(u"2026-03-07"_s).dump(),
        Json({{"useModel", "Appointment"}, {"useWhere", all({{{"appointDate", "2026-03-07"}}, {{"status", 1}}})},
                 {"useSort", {{"checkInNumber", -1}}}})
            .dump());
    // State and token are written together: checking in sets CHECKIN with token 8, and removing it
    // sets PENDING with the token back at 0, which places the row among the waiting ones again.
    const Json checkIn = clinic_opd::checkInUpdateBody(visit("P", "F", "R", 0, "PENDING"), 8);
    EXPECT_EQ(checkIn["useData"], Json({{"appStatus", "CHECKIN"}, {"checkInNumber", 8}}));
    EXPECT_EQ(checkIn["useUpdateWhere"], "id-P");
    const Json removed = clinic_opd::checkInUpdateBody(visit("P", "F", "R", 8, "CHECKIN"), 0);
    EXPECT_EQ(removed["useData"], Json({{"appStatus", "PENDING"}, {"checkInNumber", 0}}));
}

TEST_F(OpdAndCabin, ACabinRowOpensItsVisitForDoctorsOnly)
{
    // Of the four status values tried, 3 alone may open a visit.
    for (const auto& [status, allowed] :
        {std::pair{3, true}, std::pair{2, false}, std::pair{1, false}, std::pair{0, false}})
        EXPECT_EQ(cabin_queue::mayOpenVisit(status), allowed) << status;
    Appointment row = visit("P", "F", "R", 2, "CHECKIN");
    row.entryType = "case";
    // The profile id is the patient's and the appointment id is the visit's, so the two must not
    // be swapped. The patient's id comes from the fixture and is therefore read from the row
    // instead of being spelled out.
    EXPECT_EQ(cabin_queue::prescriptionArguments(row),
        QVariantMap({{u"useProfileId"_s, QString::fromStdString(row.patient.id)}, {u"entryType"_s, u"Cabin Case"_s},
            {u"appointId"_s, u"id-P"_s}}));
    row.entryType = "en";
    EXPECT_EQ(cabin_queue::prescriptionArguments(row)[u"entryType"_s], u"Cabin"_s);
    // Each empty time is shown as NA on its own side of the "to".
    row.cabinIn = "";
    row.cabinOut = "";
    EXPECT_EQ(cabin_queue::cabinTimes(row), u"Cabin : NA to NA"_s);
    row.cabinIn = "10:05";
    row.cabinOut = "10:20";
    EXPECT_EQ(cabin_queue::cabinTimes(row), u"Cabin : 10:05 to 10:20"_s);
}

} // namespace
