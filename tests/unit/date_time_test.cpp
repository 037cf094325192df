#include "date_time.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <ostream>

namespace mivora {

// Readable failure messages.
static void PrintTo(const DateTime& value, std::ostream* out)
{
    *out << value.toIso();
}

namespace {

struct Written {
    const char* text;
    const char* iso; // what toIso writes after parsing `text`
};

class DateTimeParse : public testing::TestWithParam<Written> {};

TEST_P(DateTimeParse, WritesBack)
{
    const auto parsed = DateTime::parseIso(GetParam().text);
    ASSERT_TRUE(parsed) << GetParam().text;
    EXPECT_EQ(parsed->toIso(), GetParam().iso);
    // What is written reads back as the same value.
    EXPECT_EQ(DateTime::parseIso(parsed->toIso()), parsed);
}

INSTANTIATE_TEST_SUITE_P(
    Iso, DateTimeParse,
    testing::Values(
        // The server's own form survives unchanged.
        Written{"2026-03-07T09:30:00.000Z", "2026-03-07T09:30:00.000Z"},
        Written{"2026-03-07T09:30:00.123456Z", "2026-03-07T09:30:00.123456Z"},
        Written{"2026-03-07T09:30:00.000001z", "2026-03-07T09:30:00.000001Z"},
        // Fractions beyond microseconds are cut, not rounded.
        Written{"2026-03-07T09:30:00.9999999Z", "2026-03-07T09:30:00.999999Z"},
        Written{"2026-03-07T09:30:00,5Z", "2026-03-07T09:30:00.500Z"},
        // No zone: local wall-clock time, written without "Z".
        Written{"2026-03-07", "2026-03-07T00:00:00.000"}, Written{"2026-03-07T09:30", "2026-03-07T09:30:00.000"},
        Written{"2026-03-07 09", "2026-03-07T09:00:00.000"},
        // Offsets are converted to UTC, across the day, month and year where they fall.
        Written{"2026-03-07T09:30:00+05:30", "2026-03-07T04:00:00.000Z"},
        Written{"2026-03-07T03:00:00+0530", "2026-03-06T21:30:00.000Z"},
        Written{"2026-12-31T22:00:00-03", "2027-01-01T01:00:00.000Z"},
        Written{"2024-03-01T01:15:00.250+02:00", "2024-02-29T23:15:00.250Z"},
        Written{"2026-03-07T09:30:00 Z", "2026-03-07T09:30:00.000Z"},
        // Without separators.
        Written{"20260307", "2026-03-07T00:00:00.000"}, Written{"20260307T093015Z", "2026-03-07T09:30:15.000Z"},
        Written{"20260307T0930+0530", "2026-03-07T04:00:00.000Z"},
        // Years: padded to four digits, signed six digits outside -9999..9999.
        Written{"0987-03-05T10:00:00.000Z", "0987-03-05T10:00:00.000Z"},
        Written{"+0987-03-05", "0987-03-05T00:00:00.000"}, Written{"-0044-03-15", "-0044-03-15T00:00:00.000"},
        Written{"+012345-06-07T08:09:10Z", "+012345-06-07T08:09:10.000Z"},
        Written{"-012345-06-07", "-012345-06-07T00:00:00.000"},
        Written{"+999999-12-31T23:59:59.999999Z", "+999999-12-31T23:59:59.999999Z"},
        Written{"2000-02-29", "2000-02-29T00:00:00.000"}, Written{"2024-02-29T12:00Z", "2024-02-29T12:00:00.000Z"},
        // The server's form at the edges of its fields.
        Written{"2024-02-29T23:59:59.999Z", "2024-02-29T23:59:59.999Z"},
        Written{"0000-01-01T00:00:00.000Z", "0000-01-01T00:00:00.000Z"},
        Written{"9999-12-31T00:00:00.001Z", "9999-12-31T00:00:00.001Z"}));

class DateTimeRefused : public testing::TestWithParam<const char*> {};

TEST_P(DateTimeRefused, GivesNothing)
{
    EXPECT_FALSE(DateTime::parseIso(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Iso, DateTimeRefused,
    testing::Values("", "2023-02-29", "1900-02-29", "2026-04-31", "2026-13-01", "2026-00-10", "2026-03-00",
                    "2026-03-07T24:00", "2026-03-07T10:60", "2026-03-07T10:00:60", "2026-03-07T10:00+24:00",
                    "2026-03-07T10:00+05:60", "07-03-2026", "2026/03/07", "26-03-07", "2026-3-7", "2026-03-07T",
                    "2026-03-07Z", "2026-03-07T9:30", "2026-03-07T09:30:", "2026-03-07T09:30:00.",
                    "2026-03-07T09:30:00.000Zjunk", "2026-03-07T09:30:00+5", "2026-03-07T09:30:00 ",
                    "1234567-01-01", "2026-03-07x", "now", "202603-07",
                    // The server's form with a field out of range or a stray character.
                    "2023-02-29T10:00:00.000Z", "2026-04-31T10:00:00.000Z", "2026-13-07T10:00:00.000Z",
                    "2026-00-07T10:00:00.000Z", "2026-03-00T10:00:00.000Z", "2026-03-07T24:00:00.000Z",
                    "2026-03-07T10:60:00.000Z", "2026-03-07T10:00:60.000Z", "2026-03-0xT10:00:00.000Z",
                    "2026-03-07T10:00:00.0a0Z", "2026-03-07T10:0/:00.000Z", "2026-03-07T10:00:00.000X",
                    // Shifted past the writable years by the offset.
                    "+999999-12-31T23:00:00-02:00", "-999999-01-01T00:30:00+01:00"));

TEST(DateTime, UtcAndLocalValuesDiffer)
{
    const auto utc = DateTime::parseIso("2026-03-07T09:30:00.000Z");
    const auto local = DateTime::parseIso("2026-03-07T09:30:00.000");
    ASSERT_TRUE(utc && local);
    EXPECT_TRUE(utc->isUtc());
    EXPECT_FALSE(local->isUtc());
    EXPECT_NE(*utc, *local);
    EXPECT_EQ(*utc, DateTime::utc(2026, 3, 7, 9, 30));
}

TEST(DateTime, DateTextInOwnZone)
{
    EXPECT_EQ(DateTime::utc(987, 3, 5, 23, 59).toDateText(), "0987-03-05");
    EXPECT_EQ(DateTime::utc(2024, 3, 4, 22, 30).toDateText(), "2024-03-04");
    EXPECT_EQ(DateTime::local(-44, 3, 15).toDateText(), "-0044-03-15");
    EXPECT_EQ(DateTime::local(12345, 1, 2).toDateText(), "+012345-01-02");
}

TEST(DateTime, FromUnixMicros)
{
    EXPECT_EQ(DateTime::fromUnixMicros(0).toIso(), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(DateTime::fromUnixMicros(-1).toIso(), "1969-12-31T23:59:59.999999Z");
    EXPECT_EQ(DateTime::fromUnixMicros(1'772'875'800'000'000).toIso(), "2026-03-07T09:30:00.000Z");
}

TEST(DateTime, QtValuesKeepTheirZoneAndYear)
{
    const QDateTime utc = DateTime::utc(2026, 3, 7, 9, 30, 15, 250'999).toQDateTime();
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    EXPECT_EQ(utc, QDateTime(QDate(2026, 3, 7), QTime(9, 30, 15, 250), QTimeZone::utc()));

    const QDateTime local = DateTime::local(2026, 3, 7, 9, 30).toQDateTime();
    EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local.time(), QTime(9, 30));

    EXPECT_EQ(DateTime::fromQDateTime(utc), DateTime::utc(2026, 3, 7, 9, 30, 15, 250'000));
    EXPECT_EQ(DateTime::fromQDateTime(local), DateTime::local(2026, 3, 7, 9, 30));
    // A UTC value is UTC however Qt was told so; another zone becomes its UTC instant.
    EXPECT_EQ(DateTime::fromQDateTime(QDateTime(QDate(2026, 3, 7), QTime(9, 30), QTimeZone::utc())),
              DateTime::utc(2026, 3, 7, 9, 30));
    EXPECT_EQ(DateTime::fromQDateTime(QDateTime(QDate(2026, 3, 7), QTime(3, 0), QTimeZone(5 * 3600 + 1800))),
              DateTime::utc(2026, 3, 6, 21, 30));

    // Qt has no year 0: ISO year 0 is 1 BC, Qt's year -1.
    EXPECT_EQ(DateTime::local(0, 6, 1).date(), QDate(-1, 6, 1));
    EXPECT_EQ(DateTime::local(-44, 3, 15).date(), QDate(-45, 3, 15));
    EXPECT_EQ(DateTime::fromQDateTime(QDateTime(QDate(-1, 6, 1), QTime(0, 0), QTimeZone::utc())),
              DateTime::utc(0, 6, 1));
}

} // namespace
} // namespace mivora
