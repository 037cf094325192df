/*
 * Checks the date_time_handler functions that turn dates, server texts and record ids into the
 * texts and values shown or sent. The results depend on the process's time zone and sometimes on
 * the current instant, so the fixture can replace the TZ variable and the handler's clock for one
 * test. A test that depends on the zone calls useZone before the conversions it checks, and
 * TearDown undoes both settings so that no test inherits them. Case tables run under SCOPED_TRACE,
 * which names the failing row.
 */
#include "date_time_handler.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace mivora {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// DateTime. Failures then show the ISO text.
void PrintTo(const DateTime& value, std::ostream* out)
{
    *out << value.toIso();
}
} // namespace mivora

using mivora::DateTime;
namespace dth = date_time_handler;

namespace {

constexpr const char* kolkata = "Asia/Kolkata"; // UTC+05:30
constexpr const char* losAngeles = "America/Los_Angeles"; // UTC-08:00, -07:00 from 8 March 2026

// Pins the process's zone and clock for one test and puts both back afterwards.
class DateTimeHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied because the pointer from getenv may no longer hold after setenv
        // changes the variable.
        if (const char* tz = std::getenv("TZ"))
            savedTz_ = tz;
    }

    void TearDown() override
    {
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library may go on using the earlier zone until tzset reads TZ again.
        tzset();
        // An empty function puts the system clock back.
        dth::setClock({});
    }

    static void useZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

    // The lambda holds its own copy of the instant, because the handler keeps calling it after
    // this method has returned.
    static void useClock(const DateTime& utcInstant)
    {
        const QDateTime instant = utcInstant.toQDateTime();
        dth::setClock([instant] { return instant; });
    }

private:
    // Empty when TZ was not set at all, which TearDown must tell apart from a TZ that is set to an
    // empty text.
    std::optional<std::string> savedTz_;
};

// With std::string on one side, EXPECT_EQ compares characters with a literal and prints them
// readably. Null and empty QStrings both become "".
std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

TEST_F(DateTimeHandlerTest, WritesEachDateFormWithEnglishNamesWhateverTheDefaultLocale)
{
    // A default-constructed QLocale is a copy of the current default, so it has to be taken before
    // setDefault.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        QDate date;
        const char* server;
        const char* people;
        const char* form;
    };
    // The year 987 shows where the forms differ: the server and people texts leave it at three
    // digits, while the form text pads it to 0987.
    const Case cases[] = {
        {QDate(2026, 3, 7), "2026-03-07", "07-Mar-2026", "Sat, 07-03-2026"},
        {QDate(2025, 9, 1), "2025-09-01", "01-Sep-2025", "Mon, 01-09-2025"},
        {QDate(2024, 12, 31), "2024-12-31", "31-Dec-2024", "Tue, 31-12-2024"},
        {QDate(987, 5, 4), "987-05-04", "04-May-987", "Fri, 04-05-0987"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(text(dth::serverDateText(c.date)), c.server);
        EXPECT_EQ(text(dth::peopleDateText(c.date)), c.people);
        EXPECT_EQ(text(dth::formDateText(c.date)), c.form);
        // The form text has to read back as the same date, which covers the padded year too.
        EXPECT_EQ(dth::parseFormDate(dth::formDateText(c.date)), c.date);
    }
    // The checks above are EXPECTs, which carry on after a failure, so the default locale is
    // restored even when a row fails.
    QLocale::setDefault(saved);
}

TEST_F(DateTimeHandlerTest, ReadsFormDatesAndRejectsOtherText)
{
    // The weekday may be in any letter case or absent, outer spaces are ignored, and day and month
    // may have one digit.
    EXPECT_EQ(dth::parseFormDate(u"Sat, 07-03-2026"), QDate(2026, 3, 7));
    EXPECT_EQ(dth::parseFormDate(u"  sat,7-3-2026 "), QDate(2026, 3, 7));
    EXPECT_EQ(dth::parseFormDate(u"07-03-2026"), QDate(2026, 3, 7));
    // In turn: no text, an unknown weekday name, 31 February, month 13, the server's order, a
    // two-digit year, and a weekday without its comma.
    for (const QStringView bad : {u"", u"Sam, 07-03-2026", u"Sat, 31-02-2026", u"Sat, 07-13-2026", u"2026-03-07",
             u"Sat, 07-03-26", u"Sat 07-03-2026"}) {
        SCOPED_TRACE(bad.toString().toStdString());
        EXPECT_EQ(dth::parseFormDate(bad), std::nullopt);
    }
}

TEST_F(DateTimeHandlerTest, TodayAndTimeNumberFollowTheLocalZone)
{
    // 20:00 UTC on 6 March is already 01:30 on 7 March in India, still 12:00 on 6 March in California.
    useClock(DateTime::utc(2026, 3, 6, 20, 0, 0));
    useZone(kolkata);
    EXPECT_EQ(text(dth::myTodayDate()), "2026-03-07");
    EXPECT_EQ(text(dth::myTodayNowTimeNumber()), "013000");
    // Only the zone changes here while the clock stands still, so the handler has to look up the
    // zone on each call instead of keeping the first one.
    useZone(losAngeles);
    EXPECT_EQ(text(dth::myTodayDate()), "2026-03-06");
    EXPECT_EQ(text(dth::myTodayNowTimeNumber()), "120000");
}

TEST_F(DateTimeHandlerTest, TheSystemClockComesBackWhenTheClockIsCleared)
{
    // An instant in 2001 is so far from the present that a clock left in place could not pass the
    // five-second check below.
    useClock(DateTime::utc(2001, 1, 1));
    dth::setClock({});
    EXPECT_LT(std::llabs(dth::now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(DateTimeHandlerTest, DateTimeValuesAreWrittenInTheirOwnZone)
{
    // In this zone 20:00 UTC on 6 March is 01:30 on 7 March, so the UTC checks below would read
    // the 7th if the value were converted.
    useZone(kolkata);
    EXPECT_EQ(text(dth::myDateForInput(DateTime::local(2026, 3, 7, 23, 59))), "2026-03-07");
    EXPECT_EQ(text(dth::myDateForDisplay(DateTime::local(2026, 3, 7))), "07-Mar-2026");
    // A UTC value from the server is not moved into the local zone.
    EXPECT_EQ(text(dth::myDateForInput(DateTime::utc(2026, 3, 6, 20, 0))), "2026-03-06");
    EXPECT_EQ(text(dth::myDateForDisplay(DateTime::utc(2026, 3, 6, 20, 0))), "06-Mar-2026");
}

// A bare date must not be taken as midnight UTC: in Los Angeles that instant is 16:00 on the day
// before, and 7 March would show as the 6th.
TEST_F(DateTimeHandlerTest, ADateWithoutTimeIsThatCalendarDayInEveryZone)
{
    // The zones reach from UTC+14 at Kiritimati to UTC-11 at Pago Pago, so a shift in either
    // direction would show.
    for (const char* zone : {kolkata, losAngeles, "UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(zone);
        useZone(zone);
        EXPECT_EQ(text(dth::myNowDateForUser(u"2026-03-07")), "07-Mar-2026");
        EXPECT_EQ(text(dth::myNowOnlyDayForUser(u"2026-03-07")), "Saturday");
        EXPECT_EQ(text(dth::myNowOnlyDateForUser(u"2026-03-07")), "07");
        EXPECT_EQ(text(dth::myNowOnlyMonthForUser(u"2026-03-07")), "Mar");
        EXPECT_EQ(text(dth::myNowOnlyYearForUser(u"2026-03-07")), "2026");
        EXPECT_EQ(dth::myNowDateForFilter(u"2026-03-07"), DateTime::local(2026, 3, 7));
        // On the first of January a slip of one day would change the month and the year as well.
        EXPECT_EQ(text(dth::myNowDateForUser(u"2026-01-01")), "01-Jan-2026");
    }
}

TEST_F(DateTimeHandlerTest, ATextWithATimeIsAUtcInstantShownInLocalTime)
{
    struct Case {
        const char* zone;
        QStringView text;
        const char* forUser;
        DateTime local;
    };
    // These values are built before useZone runs, so the rows rely on DateTime::local keeping
    // wall-clock fields and not an instant. For the row with an offset, 00:00+05:30 is 18:30 UTC
    // on 6 March, which is 10:30 that day in Los Angeles.
    const Case cases[] = {
        {kolkata, u"2026-03-06T20:00:00.000Z", "07-Mar-2026", DateTime::local(2026, 3, 7, 1, 30)},
        {losAngeles, u"2026-03-07T05:00:00.000Z", "06-Mar-2026", DateTime::local(2026, 3, 6, 21, 0)},
        // Without a zone the text still counts as UTC.
        {losAngeles, u"2026-03-07 14:05:00", "07-Mar-2026", DateTime::local(2026, 3, 7, 6, 5)},
        {kolkata, u"2026-03-07 20:00:00", "08-Mar-2026", DateTime::local(2026, 3, 8, 1, 30)},
        {losAngeles, u"2026-03-07T00:00:00+05:30", "06-Mar-2026", DateTime::local(2026, 3, 6, 10, 30)},
        // Daylight saving time has begun in California by 9 March.
        {losAngeles, u"2026-03-09T12:00:00Z", "09-Mar-2026", DateTime::local(2026, 3, 9, 5, 0)},
        {kolkata, u"2026-03-07T10:00:00.123456Z", "07-Mar-2026", DateTime::local(2026, 3, 7, 15, 30, 0, 123456)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text.toString().toStdString());
        useZone(c.zone);
        EXPECT_EQ(text(dth::myNowDateForUser(c.text)), c.forUser);
        EXPECT_EQ(dth::myNowDateTimeForInput(c.text), c.local);
        // Unlike a bare date, which gives local midnight, a text with a time keeps its time of day
        // in the filter value.
        EXPECT_EQ(dth::myNowDateForFilter(c.text), c.local);
    }
}

TEST_F(DateTimeHandlerTest, UnreadableServerTextsGiveNothing)
{
    useZone(kolkata);
    // An impossible day or hour is refused, not carried over: 30 February does not become 2 March,
    // nor 25:00 the next day's 01:00.
    for (const QStringView bad : {u"", u"null", u"07-03-2026", u"2026-02-30", u"2026-03-07T25:00:00Z", u"Sat"}) {
        SCOPED_TRACE(bad.toString().toStdString());
        EXPECT_TRUE(dth::myNowDateForUser(bad).isEmpty());
        EXPECT_TRUE(dth::myNowOnlyDayForUser(bad).isEmpty());
        EXPECT_TRUE(dth::myNowOnlyYearForUser(bad).isEmpty());
        EXPECT_EQ(dth::myNowDateForFilter(bad), std::nullopt);
        EXPECT_EQ(dth::myNowDateTimeForInput(bad), std::nullopt);
    }
}

TEST_F(DateTimeHandlerTest, TimeOfDayRoundTripsThroughFirstJanuary1991)
{
    // A zone away from UTC proves that the UTC values below are written without conversion: 09:05
    // UTC would otherwise come out as 01:05.
    useZone(losAngeles);
    EXPECT_EQ(text(dth::customGetOnlyTime(DateTime::local(2026, 3, 7, 9, 5))), "09:05");
    for (const char* time : {"09:05", "00:00", "23:59", "12:30"}) {
        SCOPED_TRACE(time);
        const auto value = dth::customSetOnlyTime(QString::fromLatin1(time));
        // A fatal check, because the lines below dereference the optional.
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(value->isUtc());
        EXPECT_EQ(value->date(), QDate(1991, 1, 1));
        EXPECT_EQ(text(dth::customGetOnlyTime(*value)), time);
    }
    // The hour may have one digit, but the minutes need two and the colon is required, as the
    // refused texts below show.
    EXPECT_EQ(dth::customSetOnlyTime(u"9:05"), DateTime::utc(1991, 1, 1, 9, 5));
    for (const QStringView bad : {u"", u"24:00", u"12:60", u"9:5", u"0905", u"ab:cd"}) {
        SCOPED_TRACE(bad.toString().toStdString());
        EXPECT_EQ(dth::customSetOnlyTime(bad), std::nullopt);
    }
}

TEST_F(DateTimeHandlerTest, DaysBetweenCountsLocalCalendarDays)
{
    useZone(losAngeles);
    struct Case {
        const char* what;
        DateTime from;
        DateTime to;
        int days;
    };
    // Counting elapsed hours would go wrong here. From noon on 7 March to noon on 9 March is 47
    // hours because the clocks go forward, yet it counts as 2 days; two hours across the year end
    // count as 1, and 15 hours within one day as 0.
    const Case cases[] = {
        {"same day", DateTime::local(2026, 3, 7, 8, 0), DateTime::local(2026, 3, 7, 23, 0), 0},
        {"year end", DateTime::local(2025, 12, 31, 23, 0), DateTime::local(2026, 1, 1, 1, 0), 1},
        {"year end swapped", DateTime::local(2026, 1, 1, 1, 0), DateTime::local(2025, 12, 31, 23, 0), -1},
        {"clocks forward", DateTime::local(2026, 3, 7, 12, 0), DateTime::local(2026, 3, 9, 12, 0), 2},
        {"clocks back", DateTime::local(2026, 10, 31, 0, 30), DateTime::local(2026, 11, 2, 0, 30), 2},
        {"leap day", DateTime::local(2024, 2, 28), DateTime::local(2024, 3, 1), 2},
        {"a year", DateTime::local(2026, 3, 7), DateTime::local(2027, 3, 7), 365},
        // 05:00 UTC on 7 March is still the evening of 6 March in California.
        {"utc instant", DateTime::utc(2026, 3, 7, 5, 0), DateTime::local(2026, 3, 7, 0, 0), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dth::daysBetween(c.from, c.to), c.days);
    }
}

TEST_F(DateTimeHandlerTest, RangePickerTextGivesStartAndEndDates)
{
    const auto range = [](QStringView t) { return dth::dateFromRangePicker(t); };
    EXPECT_EQ(
        range(u"2026-03-01 00:00:00.000 - 2026-03-07 23:59:59.000"), (QStringList{u"2026-03-01"_s, u"2026-03-07"_s}));
    EXPECT_EQ(range(u"2026-03-01 - 2026-03-07"), (QStringList{u"2026-03-01"_s, u"2026-03-07"_s}));
    // A single date serves as both start and end, and an empty text still gives two entries, both
    // empty.
    EXPECT_EQ(range(u"2026-03-07 00:00:00.000"), (QStringList{u"2026-03-07"_s, u"2026-03-07"_s}));
    EXPECT_EQ(range(u""), (QStringList{QString(), QString()}));
}

TEST_F(DateTimeHandlerTest, RangeTextOfAFieldSplitsBackIntoItsDays)
{
    struct Case {
        QDate first;
        QDate last;
        const char* text;
    };
    const Case cases[] = {
        {{2026, 3, 1}, {2026, 3, 7}, "2026-03-01 00:00:00.000 - 2026-03-07 00:00:00.000"},
        {{1970, 1, 1}, {2030, 1, 1}, "1970-01-01 00:00:00.000 - 2030-01-01 00:00:00.000"},
        {{2026, 12, 31}, {2026, 12, 31}, "2026-12-31 00:00:00.000 - 2026-12-31 00:00:00.000"},
    };
    for (const Case& c : cases) {
        const QString written = dth::dateRangeText(c.first, c.last);
        EXPECT_EQ(text(written), c.text);
        EXPECT_EQ(dth::dateFromRangePicker(written),
            (QStringList{dth::serverDateText(c.first), dth::serverDateText(c.last)}));
    }
    // One missing end is enough to give an empty text, so half a range is never written.
    EXPECT_EQ(dth::dateRangeText(QDate(), QDate(2026, 3, 7)), QString());
    EXPECT_EQ(dth::dateRangeText(QDate(2026, 3, 7), QDate()), QString());
}

TEST_F(DateTimeHandlerTest, IdTimeIsTheLocalTimeOfDayOfItsFirstEightHexDigits)
{
    struct Case {
        const char* zone;
        QStringView id;
        const char* time;
    };
    // The digits count seconds since 1970 in UTC: 69ac3095 is 1772892309, or 14:05:09 UTC on 7
    // March 2026, hence 2:05:09 PM. Either letter case is read. Fewer than eight digits, a
    // character that is not hexadecimal, or a leading sign, which number parsers often accept,
    // gives an empty text.
    const Case cases[] = {
        {"UTC", u"000000000000000000000000", "12:00:00 AM"},
        {kolkata, u"000000000000000000000000", "5:30:00 AM"},
        {losAngeles, u"000000000000000000000000", "4:00:00 PM"},
        {"UTC", u"69ac3095a1b2c3d4e5f60718", "2:05:09 PM"},
        {kolkata, u"69AC3095A1B2C3D4E5F60718", "7:35:09 PM"},
        {losAngeles, u"69ac3095a1b2c3d4e5f60718", "6:05:09 AM"},
        {"UTC", u"", ""},
        {"UTC", u"69ac309", ""},
        {"UTC", u"69ac3g95a1b2c3d4e5f60718", ""},
        {"UTC", u"+9ac3095a1b2c3d4e5f60718", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.id.toString().toStdString());
        useZone(c.zone);
        EXPECT_EQ(text(dth::mongoIdTime(c.id)), c.time);
    }
}
