// The filters list screens share: the filtered tab's title, the cabin filter over the doctors, the date range
// that follows the day, and the patient register's stored search field.

#include "../scoped_time_zone.h"
#include "date_time_handler.h"
#include "json_store.h"
#include "list_filters.h"
#include "pattern_search.h"
#include "project_constants.h"
#include "search_helpers.h"
#include "storage_utils.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

mivora::StaffInfo member(const std::string& id, const std::string& name, std::int64_t levelStatus)
{
    mivora::StaffInfo staff;
    staff.id = id;
    staff.staffName = name;
    staff.accessLevel.status = levelStatus;
    return staff;
}

// Reception, two doctors, the administrator, a member of a level of the clinic's own kind, one of a deleted level
// and a third doctor, in that order.
std::vector<mivora::StaffInfo> clinicStaff()
{
    return {member("s1", "Ravi Kumar", 1), member("d1", "Dr. Asha Verma", 3), member("d2", "Dr. Vikram Rao", 3),
        member("s2", "Owner", 2), member("s3", "Custom Level", 4), member("s4", "Deleted Level", 0),
        member("d3", "Dr. Meera Iyer", 3)};
}

// Local noon of a day, as the clock's UTC instant.
QDateTime noon(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0)).toUTC();
}

class ClockTest : public testing::Test {
protected:
    void SetUp() override { setDay(noon(2026, 3, 7)); }
    void TearDown() override { date_time_handler::setClock({}); }
    static void setDay(const QDateTime& instant)
    {
        date_time_handler::setClock([instant] { return instant; });
    }
};

} // namespace

TEST(ListFilters, FilteredTitles)
{
    struct Case {
        QString title;
        QString choice;
        QString expected;
    };
    for (const Case& c :
        std::vector<Case>{{u"OPD"_s, {}, u"OPD @ All"_s}, {u"OPD"_s, u"Dr. Asha Verma"_s, u"OPD @ Dr. Asha Verma"_s},
            {u"Staff Info"_s, u"Reception"_s, u"Staff Info @ Reception"_s},
            {u"OPD Register"_s, {}, u"OPD Register @ All"_s}})
        EXPECT_EQ(list_filters::filterTitle(c.title, c.choice), c.expected);
}

// The doctors are the members of the cabin level, in list order; the drop-down offers "All" first.
TEST(ListFilters, DoctorsAndTheCabinChoices)
{
    const std::vector<mivora::StaffInfo> doctors = list_filters::doctorsOf(clinicStaff());
    ASSERT_EQ(doctors.size(), 3U);
    EXPECT_EQ(doctors[0].id, "d1");
    EXPECT_EQ(doctors[1].id, "d2");
    EXPECT_EQ(doctors[2].id, "d3");

    const QList<QVariantMap> items = list_filters::cabinFilterItems(doctors);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].value(u"label"_s).toString(), u"All"_s);
    EXPECT_TRUE(items[0].value(u"value"_s).toString().isEmpty());
    EXPECT_EQ(items[2].value(u"label"_s).toString(), u"Dr. Vikram Rao"_s);
    EXPECT_EQ(items[2].value(u"value"_s).toString(), u"d2"_s);
    EXPECT_EQ(list_filters::cabinFilterItems({}).size(), 1);
}

// A doctor's id names the doctor in the title and holds the filter; anything else is "All" with no filter.
TEST(ListFilters, TheCabinFilterAppliesADoctorOrAll)
{
    const std::vector<mivora::StaffInfo> doctors = list_filters::doctorsOf(clinicStaff());
    struct Step {
        const char* id;
        const char* title;
        const char* filter;
    };
    const std::vector<Step> steps{
        {"", "OPD @ All", ""},
        {"d2", "OPD @ Dr. Vikram Rao", "d2"},
        {"s1", "OPD @ All", ""}, // a member who is no doctor
        {"d3", "OPD @ Dr. Meera Iyer", "d3"},
        {"gone", "OPD @ All", ""},
    };
    CabinFilter filter;
    QSignalSpy changed(&filter, &CabinFilter::cabinFilterChanged);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        EXPECT_EQ(filter.apply(u"OPD"_s, QString::fromLatin1(step.id), doctors), QString::fromUtf8(step.title));
        EXPECT_EQ(filter.cabinFilter(), QString::fromLatin1(step.filter));
    }
    EXPECT_EQ(changed.count(), 4);

    // A doctor row without an id (a bad reply) never stands for "All".
    std::vector<mivora::StaffInfo> withoutId = doctors;
    withoutId.push_back(member("", "Dr. No Id", 3));
    CabinFilter all;
    EXPECT_EQ(all.apply(u"OPD"_s, QString(), withoutId), u"OPD @ All"_s);
    EXPECT_TRUE(all.cabinFilter().isEmpty());

    QSignalSpy chosen(&filter, &CabinFilter::chosen);
    filter.choose(u"d1"_s);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toString(), u"d1"_s);
}

// Both ends start today; a picked range stays the whole day, and the first fetch of a later day puts both
// ends back on that day.
TEST_F(ClockTest, TheDateRangeFollowsTheDay)
{
    DateRangeFilter range;
    EXPECT_EQ(range.fromDate(), u"2026-03-07"_s);
    EXPECT_EQ(range.tillDate(), u"2026-03-07"_s);
    EXPECT_EQ(range.rangeDay(), u"2026-03-07"_s);
    EXPECT_FALSE(range.followToday());

    EXPECT_TRUE(range.setRangeText(u"2026-03-01 00:00:00.000 - 2026-03-05 00:00:00.000"));
    EXPECT_FALSE(range.setRangeText(u""));
    EXPECT_EQ(range.fromDate(), u"2026-03-01"_s);
    EXPECT_EQ(range.tillDate(), u"2026-03-05"_s);
    setDay(QDateTime(QDate(2026, 3, 7), QTime(23, 59)).toUTC());
    EXPECT_FALSE(range.followToday());
    EXPECT_EQ(range.fromDate(), u"2026-03-01"_s);

    QSignalSpy changed(&range, &DateRangeFilter::changed);
    setDay(noon(2026, 3, 8));
    EXPECT_TRUE(range.followToday());
    EXPECT_EQ(range.fromDate(), u"2026-03-08"_s);
    EXPECT_EQ(range.tillDate(), u"2026-03-08"_s);
    EXPECT_EQ(range.rangeDay(), u"2026-03-08"_s);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(range.followToday());
}

// The picker's two days in either order; the request condition on a field while both ends are set.
TEST_F(ClockTest, APickedRangeAndItsCondition)
{
    DateRangeFilter range;
    QSignalSpy picked(&range, &DateRangeFilter::picked);
    range.pick(QDateTime(QDate(2026, 2, 20), QTime(0, 0)), QDateTime(QDate(2026, 2, 3), QTime(0, 0)));
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(range.fromDate(), u"2026-02-03"_s);
    EXPECT_EQ(range.tillDate(), u"2026-02-20"_s);
    EXPECT_EQ(range.startDate().date(), QDate(2026, 2, 3));
    EXPECT_EQ(range.endDate().date(), QDate(2026, 2, 20));

    const auto condition = range.condition("appointDate");
    ASSERT_TRUE(condition);
    EXPECT_EQ(*condition, Json::parse(R"({"$and": [{"appointDate": {"$gte": "2026-02-03"}},
                                                   {"appointDate": {"$lte": "2026-02-20"}}]})"));
    range.setRange(u"2026-02-03"_s, QString());
    EXPECT_FALSE(range.condition("appointDate"));
    EXPECT_FALSE(range.endDate().isValid());
}

// The calendar hands over local midnights: the days picked are those days in every zone, east or west of UTC.
// Shown back, each end is a time of that day, also on a day whose midnight the clock skips.
TEST_F(ClockTest, PickedDaysAreTheCalendarsDaysInEveryZone)
{
    for (const char* zone :
        {"Asia/Kolkata", "America/Los_Angeles", "Pacific/Kiritimati", "Pacific/Pago_Pago", "America/Santiago"}) {
        SCOPED_TRACE(zone);
        const ScopedTimeZone scoped(zone);
        DateRangeFilter range;
        range.pick(QDateTime(QDate(2026, 9, 6), QTime(1, 0)), QDateTime(QDate(2026, 9, 1), QTime(0, 0)));
        EXPECT_EQ(range.fromDate(), u"2026-09-01"_s);
        EXPECT_EQ(range.tillDate(), u"2026-09-06"_s);
        for (const QDateTime& end : {range.startDate(), range.endDate()}) {
            ASSERT_TRUE(end.isValid());
            // Within its day by half a day on either side, whatever the view's conversions add or take.
            EXPECT_EQ(end.addSecs(-11 * 3600).date(), end.date());
            EXPECT_EQ(end.addSecs(11 * 3600).date(), end.date());
        }
        EXPECT_EQ(range.startDate().date(), QDate(2026, 9, 1));
        EXPECT_EQ(range.endDate().date(), QDate(2026, 9, 6));
    }
}

// The field searched by the second text is kept in the main store and read back, "memberContact" at first.
TEST(ListFilters, TheSearchPatternIsStored)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    mivora::JsonStore::closeAll();
    mivora::JsonStore::setFolder(dir.path());
    {
        PatternSearch first;
        EXPECT_EQ(first.searchPattern(), u"memberContact"_s);
        ASSERT_EQ(first.options().size(), 6);
        EXPECT_EQ(first.options()[0].toMap().value(u"label"_s).toString(), u"File Number"_s);
        first.setSearchPattern(u"regNo"_s);
    }
    const auto stored = common_utils::getMyStorage("additionalSearchPattern");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, "regNo");
    PatternSearch again;
    EXPECT_EQ(again.searchPattern(), u"regNo"_s);

    // A field the list does not offer is neither searched nor stored, nor taken from the store.
    again.setSearchPattern(u"staffPassword"_s);
    EXPECT_EQ(again.searchPattern(), u"memberContact"_s);
    EXPECT_EQ(*common_utils::getMyStorage("additionalSearchPattern"), "memberContact");
    common_utils::setMyStorage("additionalSearchPattern", "staffPassword");
    EXPECT_EQ(PatternSearch().searchPattern(), u"memberContact"_s);
    mivora::JsonStore::closeAll();
}

// The search texts that reach the server fit the bytes it takes as a pattern.
TEST(ListFilters, SearchTextsFitTheServersPattern)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    mivora::JsonStore::closeAll();
    mivora::JsonStore::setFolder(dir.path());
    PatternSearch search;
    const QString longText = QString(300, u'.');
    search.setFirstSearchText(longText);
    search.setSecondSearchText(longText);
    for (const QString& sent : {search.firstSearchText(), search.secondSearchText()}) {
        EXPECT_TRUE(longText.startsWith(sent));
        EXPECT_EQ(common_utils::patternBytes(sent), common_utils::kMaxPatternBytes);
    }
    mivora::JsonStore::closeAll();
}
