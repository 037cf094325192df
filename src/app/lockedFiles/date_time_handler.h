#pragma once

#include "date_time.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// Dates between the server's texts, the forms and the lists. Every text uses English (United States) month and
// weekday names, whatever the interface language. Functions taking a `mivora::DateTime` read it in its own zone,
// as it was written, unless they say otherwise.
namespace date_time_handler {

// The date and time texts of the app, in the CLDR pattern letters the rest of the app names them by. They are
// not Qt patterns (Qt has no single "y" and no "EEE"): the writers below build these texts themselves.
inline constexpr QStringView serverDatePattern = u"y-MM-dd"; // 2026-03-07
inline constexpr QStringView serverDateTimePattern = u"yyyy-MM-dd HH:mm:ss"; // 2026-03-07 14:05:00
inline constexpr QStringView peopleDatePattern = u"dd-MMM-y"; // 07-Mar-2026
inline constexpr QStringView formDatePattern = u"EEE, dd-MM-yyyy"; // Sat, 07-03-2026
inline constexpr QStringView timePattern = u"HH:mm"; // 09:05
inline constexpr QStringView timeNumberPattern = u"HHmmss"; // 140500

// The source of "now", as a UTC instant. Tests set a fixed one; an empty function restores the system clock.
using Clock = std::function<QDateTime()>;
void setClock(Clock clock);
// The current local date-time.
QDateTime now();

// English (United States), the locale of every date text.
QLocale dateLocale();

// "2026-03-07": year without padding, month and day two digits.
QString serverDateText(QDate date);
// "07-Mar-2026".
QString peopleDateText(QDate date);
// "Sat, 07-03-2026".
QString formDateText(QDate date);
// Reads "Sat, 07-03-2026" (weekday optional, any letter case; the digits decide the day). Nothing for other text.
std::optional<QDate> parseFormDate(QStringView text);

// Today's local date as "y-MM-dd".
QString myTodayDate();
QString myDateForInput(const mivora::DateTime& value);
QString myDateForDisplay(const mivora::DateTime& value);

// The following read a server text. A date with a time (and an optional zone) is a UTC instant shown in local
// time; a text without a zone counts as UTC. A date alone is that calendar day. Unreadable text gives "" or
// nothing.
QString myNowDateForUser(QStringView text); // "07-Mar-2026"
QString myNowOnlyDayForUser(QStringView text); // "Saturday"
QString myNowOnlyDateForUser(QStringView text); // "07"
QString myNowOnlyMonthForUser(QStringView text); // "Mar"
QString myNowOnlyYearForUser(QStringView text); // "2026"
// As a local date-time; a date alone gives local midnight of that day.
std::optional<mivora::DateTime> myNowDateForFilter(QStringView text);
std::optional<mivora::DateTime> myNowDateTimeForInput(QStringView text);

// The current local time as "HHmmss".
QString myTodayNowTimeNumber();

// "09:05" from the value's hour and minute.
QString customGetOnlyTime(const mivora::DateTime& value);
// "09:05" (or "9:05") to 1 January 1991 at that time, UTC. Nothing for other text.
std::optional<mivora::DateTime> customSetOnlyTime(QStringView text);

// The calendar day of a date field, which the app sends as "y-MM-dd" and the server keeps as that day's UTC
// midnight: that same day in every time zone. Any other UTC instant is its local day; a local value is its own.
QDate calendarDayOf(const mivora::DateTime& value);

// Whole calendar days from `from` to `to` in local time (UTC values are converted first); negative when `to` is
// earlier.
int daysBetween(const mivora::DateTime& from, const mivora::DateTime& to);

// The text of a date-range field: "2026-03-01 00:00:00.000 - 2026-03-07 00:00:00.000" for 1 to 7 March 2026;
// "" when either day is invalid.
QString dateRangeText(QDate first, QDate last);
// "2026-03-01 00:00:00.000 - 2026-03-07 00:00:00.000" to {"2026-03-01", "2026-03-07"}. Always two texts: a text
// without " - " is a one-day range, an empty text gives two empty ones.
QStringList dateFromRangePicker(QStringView text);

// The creation time held in the first eight hex digits of a record id, as local "2:05:09 PM". "" when the id
// does not start with eight hex digits.
QString mongoIdTime(QStringView id);

} // namespace date_time_handler
