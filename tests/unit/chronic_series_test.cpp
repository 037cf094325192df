// "Chronic Series": the page request, the body a series' save sends (the numbers as typed, never the state), the
// range check of the form and the state a row shows.

#include "chronic_series_controller.h"

#include <gtest/gtest.h>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the chronic series list from its requests to its rows. ClosedSeries runs onInit and then
// onClose in its constructor, and the tests that need a controller ask it for its page request,
// tab query and row texts after that. The save and range tests call the functions of
// chronic_series_list directly and need no controller.
struct ClosedSeries {
    ChronicSeriesController controller;
    ClosedSeries()
    {
        controller.onInit();
        controller.onClose();
    }
};

// Json keeps its keys in insertion order and compares them in that order. Parsing the dump again
// as nlohmann::json sorts the keys, so two requests that differ only in key order compare equal.
nlohmann::json unordered(const Json& value)
{
    return nlohmann::json::parse(value.dump());
}

TEST(ChronicSeriesRequests, TheListAsksForEveryLiveSeriesByState)
{
    ClosedSeries c;
    const Json expected = {{"useModel", "ChronicSeries"}, {"useWhere", {{"status", 1}}}, {"useSort", "seriesStatus"},
        {"useLimit", 1000}, {"usePage", 1}, {"useMessage", "Chronic Series"}};
    EXPECT_EQ(unordered(c.controller.pageRequest()), unordered(expected));
    // The page argument decides usePage: the same tab's query gives 4 here, against 1 in the
    // request above.
    EXPECT_EQ(unordered(chronic_series_list::pageRequest(c.controller.tab(0)->query(), 4))["usePage"], 4);
}

TEST(ChronicSeriesRequests, ASaveSendsNameAndRangeAsTypedAndNoState)
{
    const Json listQuery = {{"useModel", "ChronicSeries"}, {"useWhere", {{"status", 1}}}, {"useSort", "seriesStatus"},
        {"useLimit", 1000}, {"usePage", 1}, {"useMessage", "Chronic Series"}};
    // The last argument is the record id, and "0" means a new series: it gives insertOne with
    // POST. A real id, as below, gives updateOne with PUT and travels in useUpdateWhere.
    const FormRequest added = chronic_series_list::seriesSaveRequest(listQuery, u"C-2027"_s, u"1"_s, u"500"_s, u"0"_s);
    EXPECT_EQ(added.operation, u"common/insertOne"_s);
    EXPECT_EQ(added.method, u"POST"_s);
    // The whole object is compared, so an added state key would fail, and so would a limit sent as
    // the number 1 instead of the text "1".
    EXPECT_EQ(added.body["useData"], Json({{"useSeries", "C-2027"}, {"limitFrom", "1"}, {"limitTill", "500"}}));
    for (const char* key : {"useModel", "useWhere", "useSort", "useLimit", "usePage", "useMessage"})
        EXPECT_EQ(added.body[key], listQuery[key]) << key;

    const FormRequest changed
        = chronic_series_list::seriesSaveRequest(listQuery, u"D"_s, u"501"_s, u"900"_s, u"6952512064b2f0c19e000511"_s);
    EXPECT_EQ(changed.operation, u"common/updateOne"_s);
    EXPECT_EQ(changed.method, u"PUT"_s);
    EXPECT_EQ(changed.body["useUpdateWhere"], "6952512064b2f0c19e000511");
    EXPECT_EQ(changed.body["useData"], Json({{"useSeries", "D"}, {"limitFrom", "501"}, {"limitTill", "900"}}));
}

TEST(ChronicSeriesForm, AStartAboveTheEndIsRefused)
{
    struct Case {
        QString from;
        QString till;
        bool refused;
    };
    // The ten- and eleven-digit rows need a comparison wider than 32 bits, as 9999999999 is above
    // 2147483647. An empty or non-numeric end gives no range failure.
    const std::vector<Case> cases{
        {u"20"_s, u"19"_s, true}, {u"100"_s, u"99"_s, true},
        {u"10"_s, u"9"_s, true}, // compared as numbers, not as texts
        {u"9"_s, u"10"_s, false}, {u"5"_s, u"5"_s, false}, {u"0"_s, u"0"_s, false},
        {u"9999999999"_s, u"10000000000"_s, false}, {u"10000000000"_s, u"9999999999"_s, true},
        {u"007"_s, u"7"_s, false}, {QString(), u"3"_s, false}, // the required rule speaks for an empty start
        {u"12"_s, QString(), false}, {u"abc"_s, u"3"_s, false}, // and the numeric rule for letters
    };
    for (const Case& test : cases) {
        const auto failure = chronic_series_list::rangeFailure(test.from, test.till);
        EXPECT_EQ(failure.has_value(), test.refused) << test.from.toStdString() << " to " << test.till.toStdString();
        if (failure) {
            EXPECT_EQ(*failure, u"Series End Lies Below Its Start"_s);
        }
    }
}

TEST(ChronicSeriesRows, OnlyAWaitingSeriesIsEditableAndTheCurrentOneShowsItsPosition)
{
    struct Case {
        QString status;
        qint64 currentlyAt;
        QString shown;
        bool editable;
    };
    // The match is exact on case: "next" is shown as it stands but is not editable. Only CURRENT
    // shows the position; COMPLETED at 500 leaves it out.
    const std::vector<Case> cases{
        {u"CURRENT"_s, 137, u"Active @ 137"_s, false},
        {u"NEXT"_s, 0, u"NEXT"_s, true},
        {u"COMPLETED"_s, 500, u"COMPLETED"_s, false},
        {u"next"_s, 0, u"next"_s, false},
    };
    ClosedSeries c;
    for (const Case& test : cases) {
        EXPECT_EQ(c.controller.stateText(test.status, test.currentlyAt), test.shown);
        EXPECT_EQ(c.controller.isEditable(test.status), test.editable) << test.status.toStdString();
    }
}

} // namespace
