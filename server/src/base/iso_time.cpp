/*
 * Converts dates as forms send them into one fixed UTC text, and reads days back out of such
 * texts. Parsing walks the text once with a position that each recognised part moves on: day,
 * hour, minute, second, fraction, zone. Qt then checks that the day and time exist and converts
 * the moment to UTC. Failures come back as an empty optional, never as an exception.
 */
#include "base/iso_time.h"

#include <cctype>

namespace mivora::server {

namespace {

// Checks the length first, so callers may ask about a position near or past the end of the text.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// The caller must have checked the range with digitsAt; other characters would give a meaningless
// number.
int numberAt(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

} // namespace

std::string isoFromDateTime(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + "Z";
}

std::string isoNow()
{
    return isoFromDateTime(QDateTime::currentDateTimeUtc());
}

bool isDayText(std::string_view text)
{
    // Checks the shape only: "2024-13-45" passes here, and normalizeDateTime refuses it through
    // QDate.
    return text.size() == 10 && digitsAt(text, 0, 4) && text[4] == '-' && digitsAt(text, 5, 2) && text[7] == '-'
        && digitsAt(text, 8, 2);
}

std::optional<std::string_view> dayPart(std::string_view text)
{
    if (text.size() < 10 || !isDayText(text.substr(0, 10)))
        return std::nullopt;
    // After the day only a time may follow, so "2024-01-015" has no day part.
    if (text.size() > 10 && text[10] != 'T' && text[10] != ' ')
        return std::nullopt;
    return text.substr(0, 10);
}

std::optional<std::string> normalizeDateTime(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.size() < 10 || !isDayText(text.substr(0, 10)))
        return std::nullopt;
    const QDate date(numberAt(text, 0, 4), numberAt(text, 5, 2), numberAt(text, 8, 2));
    if (!date.isValid())
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, millis = 0;
    int offsetSeconds = 0;
    std::size_t at = 10;
    if (at < text.size()) {
        if (text[at] != 'T' && text[at] != 't' && text[at] != ' ')
            return std::nullopt;
        ++at;
        if (!digitsAt(text, at, 2))
            return std::nullopt;
        hour = numberAt(text, at, 2);
        at += 2;
        // Minutes, seconds and fraction are nested because each needs the one before it. "T10"
        // alone means 10:00, and a zone may follow after any of them.
        if (at < text.size() && text[at] == ':') {
            if (!digitsAt(text, at + 1, 2))
                return std::nullopt;
            minute = numberAt(text, at + 1, 2);
            at += 3;
            if (at < text.size() && text[at] == ':') {
                if (!digitsAt(text, at + 1, 2))
                    return std::nullopt;
                second = numberAt(text, at + 1, 2);
                at += 3;
                if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                    ++at;
                    std::size_t digits = 0;
                    // The first fraction digit is worth 100 ms, the next 10, then 1: ".5" gives
                    // 500 and ".1239" gives 123. Further digits are counted but cut off, not
                    // rounded.
                    int scale = 100;
                    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
                        if (digits < 3) {
                            millis += (text[at] - '0') * scale;
                            scale /= 10;
                        }
                        ++digits;
                        ++at;
                    }
                    if (digits == 0 || digits > 9)
                        return std::nullopt;
                }
            }
        }
        if (at < text.size()) {
            const char zone = text[at];
            if ((zone == 'Z' || zone == 'z') && at + 1 == text.size()) {
                ++at;
            } else if (zone == '+' || zone == '-') {
                // Three zone forms are read: "+05", "+0530" and "+05:30".
                const std::string_view rest = text.substr(at + 1);
                int hours = 0, minutes = 0;
                if (rest.size() == 2 && digitsAt(rest, 0, 2)) {
                    hours = numberAt(rest, 0, 2);
                } else if (rest.size() == 4 && digitsAt(rest, 0, 4)) {
                    hours = numberAt(rest, 0, 2);
                    minutes = numberAt(rest, 2, 2);
                } else if (rest.size() == 5 && digitsAt(rest, 0, 2) && rest[2] == ':' && digitsAt(rest, 3, 2)) {
                    hours = numberAt(rest, 0, 2);
                    minutes = numberAt(rest, 3, 2);
                } else {
                    return std::nullopt;
                }
                if (hours > 23 || minutes > 59)
                    return std::nullopt;
                // "+05:30" gives 19800 seconds east of UTC, so "2024-01-01T00:30+05:30" is stored
                // as "2023-12-31T19:00:00.000Z", a day earlier.
                offsetSeconds = (hours * 3600 + minutes * 60) * (zone == '-' ? -1 : 1);
                at = text.size();
            } else {
                return std::nullopt;
            }
        }
    }
    if (at != text.size())
        return std::nullopt;
    // QTime refuses values out of range, such as hour 24 or second 60.
    const QTime time(hour, minute, second, millis);
    if (!time.isValid())
        return std::nullopt;
    const QDateTime moment(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!moment.isValid())
        return std::nullopt;
    // A zone can move the moment out of four-digit years ("0001-01-01T00:30+01:00" is in year 0 in UTC),
    // which a stored date-time cannot hold.
    const int year = moment.toUTC().date().year();
    if (year < 1 || year > 9999)
        return std::nullopt;
    return isoFromDateTime(moment);
}

std::string localToday()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

} // namespace mivora::server
