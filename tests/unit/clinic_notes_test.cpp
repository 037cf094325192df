// "Notes": the page request with its literal search, the body a note's save sends, and the date badge, which
// shows the local day of a note's last change in any time zone.

#include "general_notes_controller.h"

#include "date_time.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// A controller with its query template, closed at once so that its ready hook (the first fetch) never runs.
struct ClosedNotes {
    GeneralNotesController controller;
    ClosedNotes()
    {
        // Both steps run in the constructor, so a test can call pageRequest() or the badge methods
        // as soon as the object is declared.
        controller.onInit();
        controller.onClose();
    }
};

// Dumps the value to text and parses it again as nlohmann::json, whose comparison ignores the
// order in which an object's keys were written. The order of array elements still counts.
nlohmann::json unordered(const Json& value)
{
    return nlohmann::json::parse(value.dump());
}

TEST(ClinicNotesRequests, AnEmptySearchAsksForTheLiveNotesByTitle)
{
    ClosedNotes c;
    const Json expected = {{"useModel", "GeneralNote"}, {"useWhere", {{"$and", Json::array({Json{{"status", 1}}})}}},
        {"useSort", "noteTitle"}, {"useLimit", 50}, {"usePage", 1}, {"useMessage", "Note Info"}};
    EXPECT_EQ(unordered(c.controller.pageRequest()), unordered(expected));
}

TEST(ClinicNotesRequests, ASearchMatchesTitleOrDescriptionLiterallyAndWithoutCase)
{
    struct Case {
        QString search;
        QStringList matching; // texts the search finds
        QStringList missing; // texts it must not find
    };
    // Most searches hold characters with a meaning in regular expressions, and the texts tell an
    // escaped pattern from a raw one. A raw "a+b" would find "aab" and miss "A+B", a raw "c.d"
    // would find "cxd", and a raw "50%*" would find "5000", because its star also allows no
    // percent sign.
    const std::vector<Case> cases{
        {u"stock"_s, {u"Stock reorder"_s, u"low STOCK"_s}, {u"stoke"_s}},
        {u"a+b"_s, {u"mix A+B now"_s}, {u"aab"_s, u"ab"_s}},
        {u"(2)"_s, {u"vials (2)"_s}, {u"vials 2"_s}},
        {u"c.d"_s, {u"c.d"_s}, {u"cxd"_s}},
        {u"50%*"_s, {u"50%* off"_s}, {u"50% off"_s, u"5000"_s}},
        {u"[x]|y"_s, {u"box [x]|y"_s}, {u"x"_s, u"y"_s}},
        {u"back\\slash"_s, {u"a back\\slash b"_s}, {u"backslash"_s}},
        {u"^$"_s, {u"price ^$ sign"_s}, {u""_s, u"price"_s}},
    };
    ClosedNotes c;
    for (const Case& test : cases) {
        c.controller.setTab1SearchText(test.search);
        // Copied rather than bound by reference, so the conditions stay valid whatever becomes of
        // the request they were looked up in.
        const Json where = c.controller.pageRequest()["useWhere"]["$and"];
        // A search puts its text condition first and moves the status condition to index 1. Both
        // are indexed below, so a wrong size ends the test here.
        ASSERT_EQ(where.size(), 2u) << test.search.toStdString();
        EXPECT_EQ(where[1], Json({{"status", 1}}));
        const Json& any = where[0]["$or"];
        ASSERT_EQ(any.size(), 2u);
        EXPECT_TRUE(any[0].contains("noteTitle"));
        EXPECT_TRUE(any[1].contains("noteBody"));
        for (const Json& condition : any) {
            // Each condition has a single key, the field name, so the first value is its rule.
            const Json& rule = condition.begin().value();
            EXPECT_EQ(rule["$options"], "i");
            // The request carries case-insensitivity in "$options", beside the pattern and not
            // inside it, so the local expression has to be given the same option.
            const QRegularExpression pattern(
                QString::fromStdString(rule["$regex"].get<std::string>()), QRegularExpression::CaseInsensitiveOption);
            ASSERT_TRUE(pattern.isValid()) << rule.dump();
            for (const QString& text : test.matching)
                EXPECT_TRUE(pattern.match(text).hasMatch()) << rule.dump() << " on " << text.toStdString();
            for (const QString& text : test.missing)
                EXPECT_FALSE(pattern.match(text).hasMatch()) << rule.dump() << " on " << text.toStdString();
        }
    }
}

TEST(ClinicNotesRequests, ASaveSendsTitleAndDescriptionBesideTheLastListRequest)
{
    // A list request as it looks with a search active and page 2 open. Its values differ from
    // those of a first page, which shows that the save copies them and does not build its own.
    const Json listQuery = {{"useModel", "GeneralNote"},
        {"useWhere", {{"$and", Json::array({Json{{"$or", Json::array()}}, Json{{"status", 1}}})}}},
        {"useSort", "noteTitle"}, {"useLimit", 50}, {"usePage", 2}, {"useMessage", "Note Info"}};

    // The id "0" selects an insert. The null QString given as the description must arrive as an
    // empty string, not as a JSON null.
    const FormRequest added = general_notes_list::noteSaveRequest(listQuery, u"Stock"_s, QString(), u"0"_s);
    EXPECT_EQ(added.operation, u"common/insertOne"_s);
    EXPECT_EQ(added.method, u"POST"_s);
    EXPECT_EQ(added.body["useData"], Json({{"noteTitle", "Stock"}, {"noteBody", ""}}));
    EXPECT_FALSE(added.body.contains("useUpdateWhere"));
    for (const char* key : {"useModel", "useWhere", "useSort", "useLimit", "usePage", "useMessage"})
        EXPECT_EQ(added.body[key], listQuery[key]) << key;

    // With a real id the same call becomes an update. The id travels in "useUpdateWhere", and the
    // line break in the description is kept.
    const FormRequest changed = general_notes_list::noteSaveRequest(
        listQuery, u"Stock"_s, u"Order vials\nand corks"_s, u"69a578bd64b2f0c19e000528"_s);
    EXPECT_EQ(changed.operation, u"common/updateOne"_s);
    EXPECT_EQ(changed.method, u"PUT"_s);
    EXPECT_EQ(changed.body["useUpdateWhere"], "69a578bd64b2f0c19e000528");
    EXPECT_EQ(changed.body["useData"], Json({{"noteTitle", "Stock"}, {"noteBody", "Order vials\nand corks"}}));
}

// The badge in several zones: the day is the local one of the instant, never the UTC date's prefix.
class NoteBadgeTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library takes up a changed TZ when tzset() runs, so each change of the variable is
        // followed by it.
        tzset();
    }
    void zone(const char* name)
    {
        // Only the first call saves the outer zone, since a later one would save a zone set by the
        // test itself. The text is copied because setenv() may invalidate the pointer from
        // getenv().
        if (!saved_) {
            if (const char* tz = std::getenv("TZ"))
                savedTz_ = tz;
            saved_ = true;
        }
        setenv("TZ", name, 1);
        tzset();
    }

private:
    bool saved_ = false;
    std::optional<std::string> savedTz_;
};

TEST_F(NoteBadgeTest, TheBadgeShowsTheLocalDayOfTheLastChange)
{
    struct Case {
        const char* zone;
        const char* updatedAt;
        const char* day;
        const char* monthYear;
    };
    // Each row after the first crosses midnight. 20:00 UTC on the 6th is 01:30 on the 7th in
    // Kolkata (+5:30), and 02:00 UTC on the 7th is 21:00 on the 6th in New York (-5). The last two
    // rows also change month and year, one forwards and one backwards.
    const std::vector<Case> cases{
        {"UTC", "2026-03-07T23:59:59.000Z", "07", "Mar - 2026"},
        {"Asia/Kolkata", "2026-03-06T20:00:00.000Z", "07", "Mar - 2026"},
        {"America/New_York", "2026-03-07T02:00:00.000Z", "06", "Mar - 2026"},
        {"Pacific/Kiritimati", "2026-12-31T12:00:00.000Z", "01", "Jan - 2027"},
        {"America/Los_Angeles", "2027-01-01T05:30:00.000Z", "31", "Dec - 2026"},
    };
    ClosedNotes c;
    for (const Case& test : cases) {
        zone(test.zone);
        const auto updatedAt = mivora::DateTime::parseIso(test.updatedAt);
        ASSERT_TRUE(updatedAt) << test.updatedAt;
        const QDate day = general_notes_list::changeDay(*updatedAt);
        EXPECT_EQ(general_notes_list::badgeDayText(day).toStdString(), test.day) << test.zone << " " << test.updatedAt;
        EXPECT_EQ(general_notes_list::badgeMonthYearText(day).toStdString(), test.monthYear) << test.zone;
        // As the rows hand "updatedAt" to the cell.
        const QDateTime role = updatedAt->toQDateTime();
        EXPECT_EQ(c.controller.badgeDay(role).toStdString(), test.day) << test.zone;
        // The same instant expressed in local time must give the same day, so the badge may not
        // depend on how the QDateTime is expressed.
        EXPECT_EQ(c.controller.badgeDay(role.toLocalTime()).toStdString(), test.day) << test.zone;
        EXPECT_EQ(c.controller.badgeMonthYear(role).toStdString(), test.monthYear) << test.zone;
    }
    // A note without a valid date gets an empty badge.
    EXPECT_EQ(c.controller.badgeDay(QDateTime()), QString());
}

} // namespace
