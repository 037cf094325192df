/*
 * Converts date-times between ISO text, Unix microseconds, Qt values and DateTime, which holds
 * separate calendar fields and a UTC flag. Text goes through parseIso, which tries the server's
 * fixed form first and then a Scanner that accepts the looser ISO spellings. Offsets and Unix
 * times are worked out on day numbers from the civil functions, so no time zone data is needed for
 * them. The utc and local builders store fields as given, without range checks, so callers must
 * check them first.
 */
#include "date_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cstdio>

namespace mivora {

namespace civil {

// Counts days from 1970-01-01 in the Gregorian calendar. Years are taken to start in March, which
// puts the leap day last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080,
// and 584388 + 135080 - 719468 gives 0.
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    // Rounds down for negative years too: -1 gives era -1 and yoe 399, where plain division would
    // give era 0 and a negative yoe.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // The 153-based term gives the days before a month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil, using the same 400-year eras of 146097 days.
void civilFromDays(std::int64_t z, std::int64_t& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: 146096 gives 145999 / 365 = 399, and without it the result would be 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the previous March-based year, so they get one year
    // back.
    year = yoe + era * 400 + (month <= 2);
}

// Month must be 1 to 12, as it indexes the array; callers test the month first.
int daysInMonth(std::int64_t year, int month)
{
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return days[static_cast<std::size_t>(month - 1)];
}

} // namespace civil

namespace {

constexpr std::int64_t microsPerDay = 86'400'000'000LL;
constexpr std::int64_t minutesPerDay = 1440;
// Largest year of six digits, the widest that parseIso reads.
constexpr std::int64_t maxYear = 999'999;

// A forward cursor over text it does not own, so the text must outlive it. A failed digits call
// may already have moved the position; parseIso gives up at that point.
class Scanner {
public:
    explicit Scanner(std::string_view text)
        : text_(text)
    {
    }

    bool atEnd() const { return pos_ == text_.size(); }
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    // Number of digits that stand next, without taking them.
    std::size_t digitsAhead() const
    {
        std::size_t n = 0;
        while (isDigit(peek(n)))
            ++n;
        return n;
    }
    bool accept(char c)
    {
        // Past the end peek returns '\0', so without the atEnd test accept('\0') would move beyond
        // the text.
        if (peek() != c || atEnd())
            return false;
        ++pos_;
        return true;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    // Exactly `count` digits.
    bool digits(int count, std::int64_t& out)
    {
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (atEnd() || !isDigit(text_[pos_]))
                return false;
            out = out * 10 + (text_[pos_++] - '0');
        }
        return true;
    }
    // Fraction digits: any number, the first six kept.
    bool fraction(int& micros)
    {
        int n = 0;
        std::int64_t value = 0;
        while (!atEnd() && isDigit(text_[pos_])) {
            // Further digits are consumed but cut off, not rounded: ".1234567" gives 123456.
            if (n < 6) {
                value = value * 10 + (text_[pos_] - '0');
            }
            ++pos_;
            ++n;
        }
        if (n == 0)
            return false;
        // Pads short fractions to microseconds: ".5" becomes 500000.
        for (int i = n; i < 6; ++i)
            value *= 10;
        micros = static_cast<int>(value);
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Writes 33 as "0033", -44 as "-0044" and 12024 as "+012024".
std::string fourDigitYear(std::int64_t year)
{
    char buf[32];
    const auto digits = static_cast<long long>(year < 0 ? -year : year);
    if (year >= -9999 && year <= 9999)
        std::snprintf(buf, sizeof buf, "%s%04lld", year < 0 ? "-" : "", digits);
    else
        std::snprintf(buf, sizeof buf, "%s%06lld", year < 0 ? "-" : "+", digits);
    return buf;
}

DateTime make(bool utc, std::int64_t y, int mo, int d, int h, int mi, int s, int us);

// "yyyy-MM-ddTHH:mm:ss.mmmZ", the form the server writes every date-time in, read without the scanner; false
// for any other text or a field out of range, which the general reading then judges.
bool readServerForm(std::string_view text, DateTime& out)
{
    // The length is tested first, which keeps the fixed indexes within the text.
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':'
        || text[19] != '.' || text[23] != 'Z')
        return false;
    bool digits = true;
    const auto number = [text, &digits](std::size_t at, std::size_t count) {
        int n = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            // The unsigned cast turns characters below '0' into huge values, so one comparison
            // rejects both sides.
            const auto digit = static_cast<unsigned>(text[i] - '0');
            digits = digits && digit < 10;
            n = n * 10 + static_cast<int>(digit);
        }
        return n;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    const int milli = number(20, 3);
    // Month is tested before daysInMonth is called with it.
    if (!digits || month < 1 || month > 12 || day < 1 || day > civil::daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return false;
    out = DateTime::utc(year, month, day, hour, minute, second, milli * 1000);
    return true;
}

} // namespace

// Returns nullopt for empty, malformed or out-of-range text. Text without a zone becomes local
// time, and text with "Z" or an offset becomes UTC.
std::optional<DateTime> DateTime::parseIso(std::string_view text)
{
    if (DateTime fast; readServerForm(text, fast))
        return fast;
    Scanner in(text);
    bool negative = false;
    if (in.accept('-'))
        negative = true;
    else
        in.accept('+');
    // The year takes the whole digit run when "-" follows it; without separators ("20240305") the month and
    // day are the run's last four digits.
    const std::size_t run = in.digitsAhead();
    // "2024-03-05" has a run of 4 and "20240305" a run of 8, so both give 4 year digits; "2024"
    // alone gives 0 and is refused.
    const std::size_t yearDigits = in.peek(run) == '-' ? run : run - std::min<std::size_t>(run, 4);
    if (yearDigits < 4 || yearDigits > 6)
        return std::nullopt;
    std::int64_t year = 0;
    if (!in.digits(static_cast<int>(yearDigits), year))
        return std::nullopt;
    if (negative)
        year = -year;
    std::int64_t month = 0;
    std::int64_t day = 0;
    in.accept('-');
    if (!in.digits(2, month))
        return std::nullopt;
    in.accept('-');
    if (!in.digits(2, day))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > civil::daysInMonth(year, static_cast<int>(month)))
        return std::nullopt;

    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    int micros = 0;
    bool utc = false;
    std::int64_t offsetMinutes = 0;
    // A date alone is accepted and means midnight, local.
    if (!in.atEnd()) {
        if (!in.accept('T') && !in.accept(' '))
            return std::nullopt;
        if (!in.digits(2, hour))
            return std::nullopt;
        // Remembers the colon so that "10" passes but "10:" is refused.
        const bool colonAfterHour = in.accept(':');
        if (Scanner::isDigit(in.peek())) {
            if (!in.digits(2, minute))
                return std::nullopt;
            const bool colonAfterMinute = in.accept(':');
            if (Scanner::isDigit(in.peek())) {
                if (!in.digits(2, second))
                    return std::nullopt;
                if (in.accept('.') || in.accept(',')) {
                    if (!in.fraction(micros))
                        return std::nullopt;
                }
            } else if (colonAfterMinute) {
                return std::nullopt;
            }
        } else if (colonAfterHour) {
            return std::nullopt;
        }
        if (!in.atEnd()) {
            in.accept(' ');
            if (in.accept('Z') || in.accept('z')) {
                utc = true;
            } else {
                int sign = 0;
                if (in.accept('+'))
                    sign = 1;
                else if (in.accept('-'))
                    sign = -1;
                else
                    return std::nullopt;
                std::int64_t oh = 0;
                std::int64_t om = 0;
                if (!in.digits(2, oh))
                    return std::nullopt;
                const bool colon = in.accept(':');
                if (Scanner::isDigit(in.peek())) {
                    if (!in.digits(2, om))
                        return std::nullopt;
                } else if (colon) {
                    return std::nullopt;
                }
                if (oh > 23 || om > 59)
                    return std::nullopt;
                utc = true;
                // "+05:30" gives 330 and "-05:30" gives -330.
                offsetMinutes = sign * (oh * 60 + om);
            }
        }
        if (!in.atEnd())
            return std::nullopt;
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }

    if (!utc)
        return make(false, year, static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour),
            static_cast<int>(minute), static_cast<int>(second), micros);
    // Shift by the offset in whole minutes and days: a six-digit year in microseconds would overflow.
    std::int64_t days = civil::daysFromCivil(year, static_cast<int>(month), static_cast<int>(day));
    // Local time minus offset is UTC: 02:00 at +05:30 gives 120 - 330 = -210, which becomes 1230,
    // or 20:30 the day before. Offsets stay below a day, so one correction is enough.
    std::int64_t minutes = hour * 60 + minute - offsetMinutes;
    if (minutes < 0) {
        minutes += minutesPerDay;
        --days;
    } else if (minutes >= minutesPerDay) {
        minutes -= minutesPerDay;
        ++days;
    }
    std::int64_t utcYear = 0;
    int utcMonth = 0;
    int utcDay = 0;
    civil::civilFromDays(days, utcYear, utcMonth, utcDay);
    // A value that the shift carries past the writable years could not be read back.
    if (utcYear < -maxYear || utcYear > maxYear)
        return std::nullopt;
    return DateTime::utc(utcYear, utcMonth, utcDay, static_cast<int>(minutes / 60), static_cast<int>(minutes % 60),
        static_cast<int>(second), micros);
}

namespace {
DateTime make(bool utc, std::int64_t y, int mo, int d, int h, int mi, int s, int us)
{
    return utc ? DateTime::utc(y, mo, d, h, mi, s, us) : DateTime::local(y, mo, d, h, mi, s, us);
}
} // namespace

DateTime DateTime::utc(std::int64_t year, int month, int day, int hour, int minute, int second, int microsecond)
{
    DateTime v = local(year, month, day, hour, minute, second, microsecond);
    // Sets the flag only; the fields are not shifted from local time.
    v.utc_ = true;
    return v;
}

DateTime DateTime::local(std::int64_t year, int month, int day, int hour, int minute, int second, int microsecond)
{
    DateTime v;
    v.year_ = year;
    v.month_ = month;
    v.day_ = day;
    v.hour_ = hour;
    v.minute_ = minute;
    v.second_ = second;
    v.microsecond_ = microsecond;
    v.utc_ = false;
    return v;
}

DateTime DateTime::fromUnixMicros(std::int64_t micros)
{
    std::int64_t days = micros / microsPerDay;
    std::int64_t rest = micros % microsPerDay;
    // Division truncates towards zero, so times before 1970 need this step: -1 becomes day -1 with
    // 86399999999 left, 23:59:59.999999 on 1969-12-31.
    if (rest < 0) {
        rest += microsPerDay;
        --days;
    }
    DateTime v;
    civil::civilFromDays(days, v.year_, v.month_, v.day_);
    v.microsecond_ = static_cast<int>(rest % 1'000'000);
    std::int64_t secs = rest / 1'000'000;
    v.second_ = static_cast<int>(secs % 60);
    v.minute_ = static_cast<int>((secs / 60) % 60);
    v.hour_ = static_cast<int>(secs / 3600);
    v.utc_ = true;
    return v;
}

DateTime DateTime::fromQDateTime(const QDateTime& value)
{
    // Qt reports UTC either as Qt::UTC or as a time zone of offset 0, depending on how the value was made.
    const bool isUtc
        = value.timeSpec() == Qt::UTC || (value.timeSpec() == Qt::TimeZone && value.timeZone() == QTimeZone::utc());
    // Values with another zone or offset are converted to UTC, as DateTime can mark only UTC or
    // local.
    const QDateTime wall = value.timeSpec() == Qt::LocalTime || isUtc ? value : value.toUTC();
    const QDate d = wall.date();
    const QTime t = wall.time();
    // Qt's year -1 is year 0 here; date() does the reverse.
    const int year = d.year() < 0 ? d.year() + 1 : d.year();
    return make(
        wall.timeSpec() != Qt::LocalTime, year, d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec() * 1000);
}

std::string DateTime::toIso() const
{
    char buf[64];
    std::snprintf(
        buf, sizeof buf, "-%02d-%02dT%02d:%02d:%02d.%03d", month_, day_, hour_, minute_, second_, microsecond_ / 1000);
    std::string out = fourDigitYear(year_) + buf;
    // Microseconds are added only when needed: 5000 gives ".005" and 123456 gives ".123456".
    if (microsecond_ % 1000 != 0) {
        std::snprintf(buf, sizeof buf, "%03d", microsecond_ % 1000);
        out += buf;
    }
    // Local values get no suffix, so parseIso reads them as local again.
    if (utc_)
        out += 'Z';
    return out;
}

// Uses the stored day without converting between UTC and local.
std::string DateTime::toDateText() const
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "-%02d-%02d", month_, day_);
    return fourDigitYear(year_) + buf;
}

QDate DateTime::date() const
{
    // Qt counts no year 0: the year before 1 is -1 there.
    return QDate(static_cast<int>(year_ <= 0 ? year_ - 1 : year_), month_, day_);
}

QDateTime DateTime::toQDateTime() const
{
    // QTime holds milliseconds, so 123456 microseconds become 123 and the rest is dropped.
    const QTime time(hour_, minute_, second_, microsecond_ / 1000);
    // Made with Qt::UTC, not a UTC time zone, so that `timeSpec()` says Qt::UTC.
    return utc_ ? QDateTime(date(), time, Qt::UTC) : QDateTime(date(), time);
}

} // namespace mivora
