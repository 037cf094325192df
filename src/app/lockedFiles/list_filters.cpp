/*
 * Turns the choices of a list screen into tab titles, drawer items and query conditions. The cabin
 * filter resolves a staff id against the doctors, while the date range keeps its ends as text,
 * converting them to date-times for the picker and to JSON for a fetch. Both signal a changed
 * value only when it differs, and followToday has to run before condition for a fetch to use the
 * new day.
 */
#include "list_filters.h"

#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "global_controller.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

using controller_utils::text;

// A "y-MM-dd" text at local noon (a whole day in any zone the view converts through).
QDateTime noonOf(const QString& day)
{
    const QDate date = QDate::fromString(day, u"yyyy-MM-dd"_s);
    return date.isValid() ? QDateTime(date, QTime(12, 0)) : QDateTime();
}

} // namespace

namespace list_filters {

QString filterTitle(const QString& title, const QString& choice)
{
    return title + u" @ "_s + (choice.isEmpty() ? u"All"_s : choice);
}

// Returns copies, so the result stays valid after the staff list changes.
std::vector<mivora::StaffInfo> doctorsOf(std::span<const mivora::StaffInfo> staff)
{
    std::vector<mivora::StaffInfo> doctors;
    for (const mivora::StaffInfo& member : staff) {
        if (member.accessLevel.status == 3)
            doctors.push_back(member);
    }
    return doctors;
}

QList<QVariantMap> cabinFilterItems(std::span<const mivora::StaffInfo> doctors)
{
    QList<QVariantMap> items{{{u"value"_s, QString()}, {u"label"_s, u"All"_s}}};
    for (const mivora::StaffInfo& doctor : doctors)
        items.append({{u"value"_s, text(doctor.id)}, {u"label"_s, text(doctor.staffName)}});
    return items;
}

} // namespace list_filters

QString CabinFilter::apply(const QString& title, const QString& staffId, std::span<const mivora::StaffInfo> doctors)
{
    const std::string wanted = staffId.toStdString();
    const mivora::StaffInfo* found = nullptr;
    for (const mivora::StaffInfo& doctor : doctors) {
        // The empty id means all cabins, so it is kept from matching any record.
        if (!staffId.isEmpty() && doctor.id == wanted) {
            found = &doctor;
            break;
        }
    }
    // An id no longer among the doctors falls back to all cabins instead of being kept.
    const QString chosen = found ? staffId : QString();
    if (cabinFilter_ != chosen) {
        cabinFilter_ = chosen;
        emit cabinFilterChanged();
    }
    // Built on every call, so a doctor's changed name reaches the title even when the id is the
    // same.
    return list_filters::filterTitle(title, found ? text(found->staffName) : QString());
}

QString CabinFilter::apply(const QString& title, const QString& staffId)
{
    auto& registry = ControllerRegistry::instance();
    // Without a live global controller there are no doctors to search, so any id gives an empty
    // filter and the "All" title.
    if (!registry.isLive(u"GlobalController"_s))
        return apply(title, staffId, {});
    return apply(title, staffId, registry.find<GlobalController>().doctorList());
}

// Today is read once and copied, so the three texts agree even around midnight. The copies rely on
// fromDate_ being declared first.
DateRangeFilter::DateRangeFilter(QObject* parent)
    : QObject(parent)
    , fromDate_(date_time_handler::myTodayDate())
    , tillDate_(fromDate_)
    , rangeDay_(fromDate_)
{
}

QDateTime DateRangeFilter::startDate() const
{
    return noonOf(fromDate_);
}

QDateTime DateRangeFilter::endDate() const
{
    return noonOf(tillDate_);
}

QDateTime DateRangeFilter::lastPickDate() const
{
    const QDate today = QDate::fromString(date_time_handler::myTodayDate(), Qt::ISODate);
    // On 2026-03-01 a year ahead is 2027-03-01, so 2030-01-01 wins; on 2029-06-15 it is
    // 2030-06-15.
    return noonOf(date_time_handler::serverDateText(std::max(QDate(2030, 1, 1), today.addYears(1))));
}

bool DateRangeFilter::followToday()
{
    const QString today = date_time_handler::myTodayDate();
    // Compares the day of the last reset, not the range. A range picked on 1 March therefore
    // survives that day's fetches and gives way to today at the first fetch on 2 March.
    if (rangeDay_ == today)
        return false;
    rangeDay_ = today;
    fromDate_ = today;
    tillDate_ = today;
    emit changed();
    return true;
}

bool DateRangeFilter::setRangeText(QStringView text)
{
    if (text.isEmpty())
        return false;
    const QStringList ends = date_time_handler::dateFromRangePicker(text);
    // value() yields an empty text for a missing end, and condition then gives nothing.
    setRange(ends.value(0), ends.value(1));
    return true;
}

void DateRangeFilter::setRange(const QString& fromDate, const QString& tillDate)
{
    if (fromDate_ == fromDate && tillDate_ == tillDate)
        return;
    fromDate_ = fromDate;
    tillDate_ = tillDate;
    emit changed();
}

void DateRangeFilter::pick(const QDateTime& start, const QDateTime& end)
{
    if (!start.isValid() || !end.isValid())
        return;
    // Converted to local time before the date is taken: 22:30 UTC on 28 February is already 1
    // March at UTC+2.
    const QDate first = start.toLocalTime().date();
    const QDate last = end.toLocalTime().date();
    // The days may come in either order; picking the 7th and then the 1st still gives 1 to 7.
    setRange(date_time_handler::serverDateText(std::min(first, last)),
        date_time_handler::serverDateText(std::max(first, last)));
    // Sent after the range is set, and also when the same days are picked again.
    emit picked();
}

std::optional<mivora::Json> DateRangeFilter::condition(std::string_view key) const
{
    if (fromDate_.isEmpty() || tillDate_.isEmpty())
        return std::nullopt;
    const std::string field(key);
    mivora::Json from = mivora::Json::object();
    // Both bounds are inclusive, so equal ends select a single day. Year-month-day text sorts in
    // date order, which lets the bounds be compared as text.
    from[field] = {{"$gte", fromDate_.toStdString()}};
    mivora::Json till = mivora::Json::object();
    till[field] = {{"$lte", tillDate_.toStdString()}};
    return mivora::Json{{"$and", mivora::Json::array({std::move(from), std::move(till)})}};
}
