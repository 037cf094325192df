// The prescription page's lists and media: reports grouped by the day they were sent in any time zone, the
// lists' queries, the media records and their soft delete, and the history card of an earlier visit.

#include "../scoped_time_zone.h"

#include "media_groups.h"
#include "prescription_rules.h"

#include <QObject>

#include <gtest/gtest.h>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a record from the date text in the server's form, so parsing is part of what the grouping
// tests cover. A bad date is reported with EXPECT and replaced by a default one, because
// GoogleTest's ASSERT macros cannot be used in a function that returns a value.
mivora::MemberMedia medium(const char* id, const char* mediaDate)
{
    mivora::MemberMedia m;
    m.id = id;
    m.entryType = "Before";
    const auto parsed = mivora::DateTime::parseIso(mediaDate);
    EXPECT_TRUE(parsed) << mediaDate;
    m.mediaDate = parsed.value_or(mivora::DateTime{});
    return m;
}

struct GroupCase {
    const char* what;
    const char* zone;
    std::vector<std::pair<const char*, const char*>> rows; // id, "mediaDate" as the server answers it
    // Groups in the order expected on the page, with the ids inside each in the order of the rows.
    std::vector<std::pair<QString, std::vector<std::string>>> groups; // title, ids
};

class MediaGroupTable : public ::testing::TestWithParam<GroupCase> { };

TEST_P(MediaGroupTable, GroupsByTheDayInTheOrderDaysFirstAppear)
{
    const GroupCase& c = GetParam();
    // Set before the rows are parsed and kept to the end of the test, because both a date text
    // without a zone and the day a medium falls on depend on the local zone.
    const ScopedTimeZone zone(c.zone);
    std::vector<mivora::MemberMedia> rows;
    for (const auto& [id, date] : c.rows)
        rows.push_back(medium(id, date));
    // Declared before the model so that it outlives it; its address is compared below with the
    // controller each row reports.
    QObject owner;
    MediaGroupRows groups(&owner);
    groups.setMedia(rows);

    // Has to stop the test on a mismatch, since the loop indexes the expected groups by the
    // model's count.
    ASSERT_EQ(groups.count(), static_cast<int>(c.groups.size()));
    for (int g = 0; g < groups.count(); ++g) {
        const QModelIndex index = groups.index(g);
        EXPECT_EQ(groups.data(index, MediaGroupRows::MediaDateRole).toString(), c.groups[g].first) << "group " << g;
        // Each group hands out its media as a nested list model through a role, so the ids are
        // read from that inner model and not from the outer one.
        auto* media = groups.data(index, MediaGroupRows::MediaListRole).value<RecordRows*>();
        ASSERT_TRUE(media);
        std::vector<std::string> ids;
        for (const auto& m : media->records<mivora::MemberMedia>())
            ids.push_back(m.id);
        EXPECT_EQ(ids, c.groups[g].second) << "group " << g;
        // A row's controller is the list's owner.
        EXPECT_EQ(media->data(media->index(0), RecordRows::controllerRole).value<QObject*>(), &owner);
    }
    // A group keeps its first medium's "mediaDate".
    if (!rows.empty()) {
        // Guarded because front() on an empty list is undefined, and one case has no rows.
        EXPECT_EQ(groups.groups().front().mediaDate, rows.front().mediaDate);
    }
}

// Reports are sent as "y-MM-dd" and kept as that day's UTC midnight.
const std::vector<std::pair<const char*, const char*>> threeTodayTwoOnTheFirst
    = {{"t1", "2026-03-07T00:00:00.000Z"}, {"t2", "2026-03-07T00:00:00.000Z"}, {"t3", "2026-03-07T00:00:00.000Z"},
        {"f1", "2026-03-01T00:00:00.000Z"}, {"f2", "2026-03-01T00:00:00.000Z"}};
// Shared by the Kolkata, New York and Kiritimati cases to show that the zone makes no difference
// to a midnight UTC date. Read as an instant, midnight of 7 March would be 19:00 on 6 March in New
// York and give a wrong title.
const std::vector<std::pair<QString, std::vector<std::string>>> todayThenTheFirst
    = {{u"07-Mar-2026"_s, {"t1", "t2", "t3"}}, {u"01-Mar-2026"_s, {"f1", "f2"}}};

// Midnight UTC stands for a plain day, any other instant for its local day. In Kolkata 20:00 UTC
// on 6 March is 01:30 on 7 March and joins that day's reports, while 18:00 UTC is 23:30 and stays
// on the 6th. In New York 03:00 UTC on 7 March is 22:00 on the 6th. Rows of one day are gathered
// even if others lie between them, days are not sorted, and 7 March 2025 is kept apart from 7
// March 2026.
INSTANTIATE_TEST_SUITE_P(Zones, MediaGroupTable,
    ::testing::Values(GroupCase{"three today two on the first in Kolkata", "Asia/Kolkata", threeTodayTwoOnTheFirst,
                          todayThenTheFirst},
        GroupCase{"the same west of UTC", "America/New_York", threeTodayTwoOnTheFirst, todayThenTheFirst},
        GroupCase{"the same far east", "Pacific/Kiritimati", threeTodayTwoOnTheFirst, todayThenTheFirst},
        GroupCase{"days interleaved keep the order they first appear", "Europe/London",
            {{"a", "2026-03-07T00:00:00.000Z"}, {"b", "2026-03-05T00:00:00.000Z"}, {"c", "2026-03-07T00:00:00.000Z"},
                {"d", "2025-03-07T00:00:00.000Z"}, {"e", "2026-03-05T00:00:00.000Z"}},
            {{u"07-Mar-2026"_s, {"a", "c"}}, {u"05-Mar-2026"_s, {"b", "e"}}, {u"07-Mar-2025"_s, {"d"}}}},
        GroupCase{"an instant with a time falls on its local day", "Asia/Kolkata",
            {{"late", "2026-03-06T20:00:00.000Z"}, {"sent", "2026-03-07T00:00:00.000Z"},
                {"before", "2026-03-06T18:00:00.000Z"}},
            {{u"07-Mar-2026"_s, {"late", "sent"}}, {u"06-Mar-2026"_s, {"before"}}}},
        GroupCase{"an instant west of UTC", "America/New_York",
            {{"evening", "2026-03-07T03:00:00.000Z"}, {"sent", "2026-03-06T00:00:00.000Z"}},
            {{u"06-Mar-2026"_s, {"evening", "sent"}}}},
        GroupCase{"a local time is its own day", "Australia/Sydney", {{"l", "2026-03-07T23:30:00"}},
            {{u"07-Mar-2026"_s, {"l"}}}},
        GroupCase{"no rows no groups", "UTC", {}, {}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) {
        // Characters that GoogleTest does not allow in a test name become underscores, so
        // descriptions must still differ after the replacement.
        std::string name;
        for (const char ch : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Each call starts from nothing: the second fetch leaves one group rather than three, and an empty
// one clears the list.
TEST(MediaGroupRows, AFreshFetchReplacesTheGroups)
{
    const ScopedTimeZone zone("Asia/Kolkata");
    QObject owner;
    MediaGroupRows groups(&owner);
    groups.setMedia({medium("a", "2026-03-07T00:00:00.000Z"), medium("b", "2026-03-01T00:00:00.000Z")});
    ASSERT_EQ(groups.count(), 2);
    groups.setMedia({medium("c", "2026-03-02T00:00:00.000Z")});
    ASSERT_EQ(groups.count(), 1);
    EXPECT_EQ(groups.data(groups.index(0), MediaGroupRows::MediaDateRole).toString(), u"02-Mar-2026"_s);
    groups.setMedia({});
    EXPECT_EQ(groups.count(), 0);
}

TEST(PrescriptionLists, QueriesOfTheFourLists)
{
    struct Case {
        int list;
        QString appointId;
        Json query;
        std::vector<Json> conditions;
    };
    // The three media lists share this query and differ just in their conditions, which are built
    // separately; that is why "useWhere" is empty here.
    const Json media{{"useModel", "MemberMedia"}, {"useWhere", Json::object()}, {"useSort", {{"mediaDate", -1}}},
        {"useMessage", "Media Info"}, {"useLimit", 20}};
    // The open visit is excluded from the history by "$ne", and with no visit id that condition
    // disappears instead of comparing with an empty id. List 1 is given an id too and must ignore
    // it, as media belong to the patient and not to a visit.
    const std::vector<Case> cases = {
        {0, u"app1"_s,
            {{"useModel", "Appointment"}, {"useWhere", Json::object()}, {"useSort", {{"appointDate", -1}}},
                {"useMessage", "Timeline Info"}, {"useLimit", 20}},
            {{{"patient", "p1"}}, {{"_id", {{"$ne", "app1"}}}}, {{"appStatus", "CHECKOUT"}}}},
        {0, QString(), {}, {{{"patient", "p1"}}, {{"appStatus", "CHECKOUT"}}}},
        {1, u"app1"_s, media, {{{"memberId", "p1"}}, {{"entryType", "Writing"}}}},
        {2, QString(), media, {{{"memberId", "p1"}}, {{"entryType", "Before"}}}},
        {3, QString(), media, {{{"memberId", "p1"}}, {{"entryType", "After"}}}},
    };
    for (const Case& c : cases) {
        // A case without a query leaves a null here; list 0 appears twice and its query is
        // compared once, while the conditions are checked both times.
        if (!c.query.is_null()) {
            EXPECT_EQ(prescription_rules::listQuery(c.list), c.query) << c.list;
        }
        EXPECT_EQ(prescription_rules::listConditions(c.list, u"p1"_s, c.appointId), c.conditions) << c.list;
    }
}

TEST(PrescriptionLists, TabsTheirListsAndTheKindOfAnUploadedReport)
{
    // The flag changes the wording of the last three titles, not their number or order, so a tab's
    // index means the same in both sets. The first two tabs share list 0, which puts the other
    // lists one below their tab.
    EXPECT_EQ(prescription_rules::tabTitles(true),
        (QStringList{u"Prescription"_s, u"History"_s, u"Writing Pad"_s, u"Before Reports"_s, u"After Reports"_s}));
    EXPECT_EQ(prescription_rules::tabTitles(false),
        (QStringList{u"Prescription"_s, u"History"_s, u"Writing"_s, u"Before"_s, u"After"_s}));
    // tab: list shown below the form, kind of a report uploaded there
    for (const auto& [tab, list] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}})
        EXPECT_EQ(prescription_rules::listOfTab(tab), list) << tab;
    // The kind given to an uploaded report has to match the one its tab's list asks for: tab 3
    // shows list 2, which selects "Before", and tab 4 shows list 3, which selects "After".
    // Otherwise a new report would not appear where it was added.
    EXPECT_EQ(prescription_rules::reportEntryType(3), u"Before"_s);
    EXPECT_EQ(prescription_rules::reportEntryType(4), u"After"_s);
}

TEST(PrescriptionLists, MediaRecordsTheirSoftDeleteAndTheProfileLink)
{
    // The date goes out as a plain day without time or zone, the form that the grouping treats as
    // a whole day.
    EXPECT_EQ(prescription_rules::mediaInsertBody(u"abc.png"_s, u"p1"_s, u"Writing"_s, u"2026-03-07"_s),
        (Json{{"useModel", "MemberMedia"}, {"useWhere", Json::object()},
            {"useData",
                {{"profileImage", "abc.png"}, {"memberId", "p1"}, {"entryType", "Writing"},
                    {"mediaDate", "2026-03-07"}}}}));
    // The record is kept and its status set to 0. The id stands in "useUpdateWhere" while
    // "useWhere" stays empty.
    EXPECT_EQ(prescription_rules::mediaDeleteBody(u"m1"_s),
        (Json{{"useModel", "MemberMedia"}, {"useWhere", Json::object()}, {"useMessage", "Media Entry"},
            {"useData", {{"status", 0}}}, {"useUpdateWhere", "m1"}, {"skipMiddleWare", true}, {"isDelete", true}}));
    // Only the link is in "useData", so the update names no other field of the patient.
    EXPECT_EQ(prescription_rules::profileLinkBody(u"p1"_s, u"https://x.test/p"_s),
        (Json{{"useModel", "MemberInfo"}, {"useWhere", Json::object()}, {"useSort", "memberName"}, {"useLimit", 1},
            {"useMessage", "Patient Info"}, {"useData", {{"profileLink", "https://x.test/p"}}},
            {"useUpdateWhere", "p1"}, {"skipMiddleWare", true}}));
}

TEST(HistoryCard, ShowsTheVisitItsMedicinesHowLongAgoAndItsDoctor)
{
    const ScopedTimeZone zone("Asia/Kolkata");
    mivora::Appointment visit;
    visit.entryType = "en";
    visit.appointDate = mivora::DateTime::utc(2026, 2, 28);
    visit.visitDetails = "Better sleep";
    mivora::CabinMedicine sulphur;
    sulphur.valueName = "Sulphur";
    visit.cabinMedicine = sulphur;
    visit.cabinPotency = "200";
    visit.vialMedicine = "Arnica";
    visit.vialDays = 14;
    visit.rubrics1 = "FEAR";
    visit.rubrics3 = "THIRST";
    // Names the second doctor in the list, so the card has to look the doctor up by id; taking the
    // first entry would give "Dr. One".
    visit.attendCabin = "d2";
    mivora::StaffInfo one, two;
    one.id = "d1";
    one.staffName = "Dr. One";
    two.id = "d2";
    two.staffName = "Dr. Two";
    // Ten minutes before midnight: from 28 February to 7 March 2026 is 7 calendar days, and the
    // late hour must not round it up to 8.
    const auto now = mivora::DateTime::local(2026, 3, 7, 23, 50);

    auto card = prescription_rules::historyCard(visit, {one, two}, now);
    // Day and month are separate texts on the card, so both are checked against the one stored
    // date.
    EXPECT_EQ(card.day, u"28"_s);
    EXPECT_EQ(card.monthYear, u"Feb - 2026"_s);
    EXPECT_EQ(card.daysAgo, u"7 Days Ago"_s);
    EXPECT_EQ(card.doctor, u"Dr. Two"_s);
    EXPECT_TRUE(card.hasCabin);
    EXPECT_EQ(card.cabinMedicine, u"Sulphur"_s);
    EXPECT_EQ(card.cabinPosology, u"-"_s); // no posology
    // No sachit was set on the visit, so its group is hidden as a whole, whereas a shown group
    // marks a single absent detail with a dash.
    EXPECT_FALSE(card.hasSachit);
    EXPECT_EQ(card.vialRepeat, u"-"_s);
    EXPECT_EQ(card.vialDays, u"14"_s);
    // The empty second rubric leaves no gap in the list.
    EXPECT_EQ(card.rubrics, (QStringList{u"FEAR"_s, u"THIRST"_s}));

    // A doctor no longer in the list, and no doctor at all.
    visit.attendCabin = "gone";
    // An id that matches nobody falls back to the plain word "Doctor", the same as a visit without
    // any doctor, so the card's line is never blank.
    EXPECT_EQ(prescription_rules::historyCard(visit, {one, two}, now).doctor, u"Doctor"_s);
    visit.attendCabin.reset();
    EXPECT_EQ(prescription_rules::historyCard(visit, {one, two}, now).doctor, u"Doctor"_s);
    // West of UTC the visit keeps its day.
    const ScopedTimeZone west("America/Los_Angeles");
    // An empty doctor list is accepted as well; the day and the count do not depend on it.
    card = prescription_rules::historyCard(visit, {}, now);
    EXPECT_EQ(card.day, u"28"_s);
    EXPECT_EQ(card.daysAgo, u"7 Days Ago"_s);
}

} // namespace
