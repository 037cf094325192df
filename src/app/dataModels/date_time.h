#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QDateTime;
class QDate;

namespace mivora {

// A date-time as records carry it: calendar fields down to the microsecond, either an instant in UTC or a
// wall-clock time of the computer's zone. It is written back in its own zone, never converted, so a server
// text such as "2024-03-05T10:00:00.000Z" survives a decode and encode unchanged.
class DateTime {
public:
    DateTime() = default;

    // Reads an ISO-8601 date with an optional time and zone. A zone makes the value a UTC instant; without
    // one it is a local wall-clock time. Calendar fields out of range, or any other text, give nothing.
    static std::optional<DateTime> parseIso(std::string_view text);

    static DateTime utc(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int microsecond = 0);
    static DateTime local(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int microsecond = 0);
    // The UTC instant this many microseconds after 1970-01-01T00:00:00Z.
    static DateTime fromUnixMicros(std::int64_t micros);
    // A QDateTime in UTC stays UTC, one with another zone or offset becomes its UTC instant, a local one stays
    // local wall-clock time.
    static DateTime fromQDateTime(const QDateTime& value);

    // "yyyy-MM-ddTHH:mm:ss.mmm", three more digits when microseconds are set, "Z" for UTC.
    std::string toIso() const;
    // The calendar day in the value's own zone, year padded to four digits: "0987-03-05".
    std::string toDateText() const;

    // Millisecond precision; UTC values come back as Qt::UTC, local ones as Qt::LocalTime.
    QDateTime toQDateTime() const;
    // The calendar day in the value's own zone.
    QDate date() const;

    bool isUtc() const { return utc_; }
    std::int64_t year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    int second() const { return second_; }
    int microsecond() const { return microsecond_; }

    friend bool operator==(const DateTime&, const DateTime&) = default;

private:
    std::int64_t year_ = 1970;
    int month_ = 1;
    int day_ = 1;
    int hour_ = 0;
    int minute_ = 0;
    int second_ = 0;
    int microsecond_ = 0;
    bool utc_ = false;
};

namespace civil {
// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);
int daysInMonth(std::int64_t year, int month);
} // namespace civil

} // namespace mivora
