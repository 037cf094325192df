/*
 * Writes dates and times as the app's texts and reads such texts back. Server texts go through
 * readAsLocal, which settles the zone, and the myNow functions then use the local value it gives.
 * The date writers join padded numbers and names from the fixed locale instead of using Qt
 * patterns. What depends on the current time goes through now(), so the clock given to setClock
 * governs it; that clock is the one piece of state that changes between calls.
 */
#include "date_time_handler.h"

#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace date_time_handler {

namespace {

QDateTime systemClock()
{
    return QDateTime::currentDateTimeUtc();
}

// Built on first use, so setClock and now() work even when called while other static objects are
// still being initialised.
Clock& clockSlot()
{
    static Clock clock = systemClock;
    return clock;
}

QString twoDigits(int value)
{
    return u"%1"_s.arg(value, 2, 10, QLatin1Char('0'));
}

QString hourMinute(int hour, int minute)
{
    return twoDigits(hour) + u':' + twoDigits(minute);
}

// A server text read as local time. A date with a time is an instant: with a zone as given, without one as UTC.
// A date alone is a calendar day, not midnight UTC: converting that would show the day before on every computer
// west of UTC, so it stays that day at local midnight.
std::optional<mivora::DateTime> readAsLocal(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    const auto parsed = mivora::DateTime::parseIso(trimmed.toUtf8().toStdString());
    if (!parsed)
        return std::nullopt;
    const mivora::DateTime& v = *parsed;
    // Decided from the trimmed text: "2026-03-07" is a day, while "2026-03-07 00:00:00" is an
    // instant even though it is midnight. Without the trim, a stray space at either end would
    // count as the separator before a time.
    const bool dateOnly = !trimmed.contains(u'T') && !trimmed.contains(u' ');
    if (dateOnly)
        return mivora::DateTime::local(v.year(), v.month(), v.day());

    // A value without a zone keeps its digits and is only relabelled: 14:05 becomes 14:05 UTC, and
    // the step below then converts it to local time.
    const mivora::DateTime instant = v.isUtc()
        ? v
        : mivora::DateTime::utc(v.year(), v.month(), v.day(), v.hour(), v.minute(), v.second(), v.microsecond());
    const QDateTime local = instant.toQDateTime().toLocalTime();
    if (!local.isValid())
        return std::nullopt;
    const QDate d = local.date();
    // QTime stops at milliseconds: of 123456 microseconds it holds 123, and the remaining 456 are
    // added back from the instant.
    const QTime t = local.time();
    // Zone offsets are whole seconds, so the sub-millisecond part carries over unchanged.
    return mivora::DateTime::local(
        d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec() * 1000 + instant.microsecond() % 1000);
}

std::optional<QDate> readLocalDate(QStringView text)
{
    const auto local = readAsLocal(text);
    if (!local)
        return std::nullopt;
    const QDate date = local->date();
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The calendar day of a value in local time: UTC instants are converted, local values kept.
QDate localDay(const mivora::DateTime& value)
{
    if (!value.isUtc())
        return value.date();
    return value.toQDateTime().toLocalTime().date();
}

} // namespace

void setClock(Clock clock)
{
    // Calling an empty std::function throws, so the slot gets the system clock instead and now()
    // can call it unchecked.
    clockSlot() = clock ? std::move(clock) : Clock(systemClock);
}

QDateTime now()
{
    return clockSlot()().toLocalTime();
}

QLocale dateLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString serverDateText(QDate date)
{
    return QString::number(date.year()) + u'-' + twoDigits(date.month()) + u'-' + twoDigits(date.day());
}

QString peopleDateText(QDate date)
{
    return twoDigits(date.day()) + u'-' + dateLocale().monthName(date.month(), QLocale::ShortFormat) + u'-'
        + QString::number(date.year());
}

QString formDateText(QDate date)
{
    // The sign is written apart so that the four places count digits only: year -5 gives "-0005"
    // and year 33 gives "0033".
    const QString year = date.year() < 0 ? u"-"_s + u"%1"_s.arg(-date.year(), 4, 10, QLatin1Char('0'))
                                         : u"%1"_s.arg(date.year(), 4, 10, QLatin1Char('0'));
    return dateLocale().dayName(date.dayOfWeek(), QLocale::ShortFormat) + u", "_s + twoDigits(date.day()) + u'-'
        + twoDigits(date.month()) + u'-' + year;
}

std::optional<QDate> parseFormDate(QStringView text)
{
    // Day and month may have one digit, the year needs exactly four: "7-3-2026" reads as 7 March
    // 2026, "07-03-26" as nothing.
    static const QRegularExpression pattern(u"^\\s*(?:([A-Za-z]+)\\s*,\\s*)?(\\d{1,2})-(\\d{1,2})-(\\d{4})\\s*$"_s);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QStringView weekday = match.capturedView(1);
    // The name has to equal one of the seven short names, so "sat" passes and "Saturday" is
    // refused. It is not compared with the date's real weekday.
    if (!weekday.isEmpty()) {
        bool known = false;
        for (int i = 1; i <= 7 && !known; ++i)
            known = weekday.compare(dateLocale().dayName(i, QLocale::ShortFormat), Qt::CaseInsensitive) == 0;
        if (!known)
            return std::nullopt;
    }
    // The pattern lets impossible days through, such as 31-02-2026; QDate marks them invalid.
    const QDate date(match.capturedView(4).toInt(), match.capturedView(3).toInt(), match.capturedView(2).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString myTodayDate()
{
    return serverDateText(now().date());
}

QString myDateForInput(const mivora::DateTime& value)
{
    // Takes the day as the value holds it, with no conversion: a UTC value at 23:30 keeps its UTC
    // day even where the local day is already the next.
    return serverDateText(value.date());
}

QString myDateForDisplay(const mivora::DateTime& value)
{
    return peopleDateText(value.date());
}

QString myNowDateForUser(QStringView text)
{
    const auto date = readLocalDate(text);
    return date ? peopleDateText(*date) : QString();
}

QString myNowOnlyDayForUser(QStringView text)
{
    const auto date = readLocalDate(text);
    return date ? dateLocale().dayName(date->dayOfWeek(), QLocale::LongFormat) : QString();
}

QString myNowOnlyDateForUser(QStringView text)
{
    const auto date = readLocalDate(text);
    return date ? twoDigits(date->day()) : QString();
}

QString myNowOnlyMonthForUser(QStringView text)
{
    const auto date = readLocalDate(text);
    return date ? dateLocale().monthName(date->month(), QLocale::ShortFormat) : QString();
}

QString myNowOnlyYearForUser(QStringView text)
{
    const auto date = readLocalDate(text);
    return date ? QString::number(date->year()) : QString();
}

std::optional<mivora::DateTime> myNowDateForFilter(QStringView text)
{
    return readAsLocal(text);
}

std::optional<mivora::DateTime> myNowDateTimeForInput(QStringView text)
{
    return readAsLocal(text);
}

QString myTodayNowTimeNumber()
{
    // One reading of the clock serves all three parts, so they belong to the same second.
    const QTime time = now().time();
    return twoDigits(time.hour()) + twoDigits(time.minute()) + twoDigits(time.second());
}

QString customGetOnlyTime(const mivora::DateTime& value)
{
    return hourMinute(value.hour(), value.minute());
}

std::optional<mivora::DateTime> customSetOnlyTime(QStringView text)
{
    // Seconds, when a caller passes them, are dropped as the "HH:mm" reading always did.
    static const QRegularExpression pattern(u"^\\s*(\\d{1,2}):(\\d{2})(?::\\d{2})?\\s*$"_s);
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hour = match.capturedView(1).toInt();
    const int minute = match.capturedView(2).toInt();
    // The pattern checks only the number of digits: "24:00" and "09:75" match it and are turned
    // away here.
    if (hour > 23 || minute > 59)
        return std::nullopt;
    // The date only carries the time. customGetOnlyTime reads hour and minute without conversion,
    // so "9:05" comes back as "09:05" in every time zone.
    return mivora::DateTime::utc(1991, 1, 1, hour, minute);
}

QDate calendarDayOf(const mivora::DateTime& value)
{
    // Midnight UTC marks a plain date, which conversion would shift. Five hours west of UTC,
    // 2026-03-07 00:00 UTC stays 7 March, while 02:00 UTC on that day gives 6 March.
    const bool midnight = value.hour() == 0 && value.minute() == 0 && value.second() == 0 && value.microsecond() == 0;
    if (!value.isUtc() || midnight)
        return value.date();
    return localDay(value);
}

int daysBetween(const mivora::DateTime& from, const mivora::DateTime& to)
{
    // Counting calendar days rather than hours makes a day with a clock change still one day.
    const QDate a = localDay(from);
    const QDate b = localDay(to);
    // Subtracting running day numbers takes care of month and year ends: 28 February to 1 March
    // 2026 gives 1, the reverse -1.
    const auto days = mivora::civil::daysFromCivil(b.year(), b.month(), b.day())
        - mivora::civil::daysFromCivil(a.year(), a.month(), a.day());
    return static_cast<int>(days);
}

QString dateRangeText(QDate first, QDate last)
{
    if (!first.isValid() || !last.isValid())
        return {};
    const QString midnight = u" 00:00:00.000"_s;
    return serverDateText(first) + midnight + u" - "_s + serverDateText(last) + midnight;
}

QStringList dateFromRangePicker(QStringView text)
{
    // Keeps what stands before the first space, "2026-03-01" of "2026-03-01 00:00:00.000".
    // Trimming comes first, as a leading space would otherwise leave an empty piece.
    const auto firstPiece = [](QStringView half) {
        const QStringView trimmed = half.trimmed();
        const qsizetype space = trimmed.indexOf(u' ');
        return (space < 0 ? trimmed : trimmed.left(space)).toString();
    };
    // The spaces are part of the separator, so the hyphens inside the dates do not split the text.
    const qsizetype separator = text.indexOf(u" - ");
    if (separator < 0) {
        const QString only = firstPiece(text);
        return {only, only};
    }
    QStringView rest = text.mid(separator + 3);
    // A third part is dropped: "a - b - c" gives "a" and "b".
    const qsizetype next = rest.indexOf(u" - ");
    if (next >= 0)
        rest = rest.left(next);
    return {firstPiece(text.left(separator)), firstPiece(rest)};
}

QString mongoIdTime(QStringView id)
{
    if (id.size() < 8)
        return {};
    qint64 seconds = 0;
    for (qsizetype i = 0; i < 8; ++i) {
        const char16_t c = id[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return {};
        // The most significant digit comes first: "00000e10" adds up to 3600 seconds after the
        // epoch, 1:00:00 AM in UTC. Eight digits reach 4294967295, more than a 32-bit int holds,
        // hence the qint64.
        seconds = seconds * 16 + digit;
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toLocalTime();
    return dateLocale().toString(local.time(), u"h:mm:ss AP"_s);
}

} // namespace date_time_handler
