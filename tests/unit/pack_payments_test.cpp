// "Calendar & Payment": the page requests of the calendar and payment-method lists, the year the new-calendar
// form proposes, and the bodies their forms save.

#include "pack_payments_controller.h"

#include "date_time_handler.h"

#include <gtest/gtest.h>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// A controller with its query templates, closed at once so that its ready hook (the first fetch) never runs.
struct ClosedController {
    PackPaymentsController controller;
    ClosedController()
    {
        controller.onInit();
        controller.onClose();
    }
};

// Maps compared without regard to key order.
nlohmann::json unordered(const Json& value)
{
    // The plain nlohmann::json type keeps object keys sorted, so reading the dump back into it
    // drops the order in which the keys were inserted. The order of arrays still counts, so the
    // conditions under $and must come in the expected sequence.
    return nlohmann::json::parse(value.dump());
}

// The pattern goes in as it stands, so a caller writes it already escaped. The option i makes the
// match ignore case.
Json regex(const std::string& pattern)
{
    return {{"$regex", pattern}, {"$options", "i"}};
}

TEST(PackPaymentsRequests, TheCalendarListsTheDaysFromTodayOnInDateOrder)
{
    ClosedController c;
    // The request takes no date from the caller, so the expected day is read from the clock
    // through the date helper.
    const std::string today = date_time_handler::myTodayDate().toStdString();
    const Json expected = {{"useModel", "ClinicCalendar"},
        {"useWhere", {{"$and", Json::array({Json{{"entryDate", {{"$gte", today}}}}, Json{{"status", 1}}})}}},
        {"useSort", "entryDate"}, {"useLimit", 100}, {"usePage", 1}, {"useMessage", "Calendar Info"}};
    // Index 0 asks for the calendar list, index 1 for the payment methods.
    EXPECT_EQ(unordered(c.controller.pageRequest(0)), unordered(expected));
}

TEST(PackPaymentsRequests, TheMethodSearchMatchesNameOrRemarksLiterally)
{
    struct Case {
        const char* name;
        QString search;
        Json where;
    };
    // One typed text is looked for in both fields, with the same escaped pattern on each side of
    // the $or.
    auto search = [](const std::string& pattern) {
        return Json{{"$or", Json::array({Json{{"methodName", regex(pattern)}}, Json{{"remarks", regex(pattern)}}})}};
    };
    const Json active = {{"status", 1}};
    // The status condition stays in each case and follows the search; with no text the $or is left
    // out instead of matching an empty pattern. Escaping touches the metacharacters alone: "UPI
    // (Bank)+.*" becomes "UPI \(Bank\)\+\.\*" with its space kept, and the hyphen of "[a-z]" stays
    // bare.
    const std::vector<Case> cases{
        {"no search", {}, {{"$and", Json::array({active})}}},
        {"a word", u"cash"_s, {{"$and", Json::array({search("cash"), active})}}},
        {"regular-expression characters", u"UPI (Bank)+.*"_s,
            {{"$and", Json::array({search(R"(UPI \(Bank\)\+\.\*)"), active})}}},
        {"anchors and a class", u"^[a-z]$|x"_s, {{"$and", Json::array({search(R"(\^\[a-z\]\$\|x)"), active})}}},
    };
    for (const Case& item : cases) {
        ClosedController c;
        // The text has to be set before the request is built, because pageRequest reads the
        // controller's current search. A new controller for each case keeps one search from
        // reaching the next.
        c.controller.setTab2SearchText(item.search);
        const Json body = c.controller.pageRequest(1);
        EXPECT_EQ(unordered(body["useWhere"]), unordered(item.where)) << item.name;
        EXPECT_EQ(body["useModel"], "PaymentMethod") << item.name;
        EXPECT_EQ(body["useSort"], "methodName") << item.name;
        EXPECT_EQ(body["useLimit"], 1000) << item.name;
        EXPECT_EQ(body["useMessage"], "Payment Method") << item.name;
    }
}

TEST(PackPaymentsYear, TheNewCalendarProposesTheYearAfterTheLastOne)
{
    struct Case {
        const char* name;
        Json data;
        // No value means that no year is proposed, which differs from falling back to the year
        // passed in.
        std::optional<QString> year;
    };
    // Null data stands for an empty calendar and gives the fallback, 2026. A stored year gives the
    // next one, even when it is long past: 2009 gives 2010, not 2026. Text such as "2030" counts
    // as a number, but 0, an empty text, a word or 2027.5 gives no proposal, and so does an array,
    // which is not the same as null.
    const std::vector<Case> cases{
        {"no calendar stored", nullptr, u"2026"_s},
        {"days up to 2027", {{"entryYear", 2027}}, u"2028"_s},
        {"days long past", {{"entryYear", 2009}}, u"2010"_s},
        {"the year as text", {{"entryYear", "2030"}}, u"2031"_s},
        {"a day without a year", {{"entryDate", "2030-01-01"}}, std::nullopt},
        {"a year of 0", {{"entryYear", 0}}, std::nullopt},
        {"an empty year", {{"entryYear", ""}}, std::nullopt},
        {"a year that is not a number", {{"entryYear", "next"}}, std::nullopt},
        {"a real year", {{"entryYear", 2027.5}}, std::nullopt},
        {"a list for data", Json::array(), std::nullopt},
    };
    for (const Case& item : cases)
        EXPECT_EQ(pack_payments::nextCalendarYear(item.data, u"2026"_s), item.year) << item.name;
    // Sorting by entryYear downwards puts the latest year first. This comparison does not go
    // through unordered, so the order of the keys is checked as well.
    EXPECT_EQ(pack_payments::lastYearRequest(),
        (Json{{"useModel", "ClinicCalendar"}, {"useWhere", Json::object()}, {"useSort", {{"entryYear", -1}}}}));
}

TEST(PackPaymentsSave, ANewCalendarNeedsItsYearAndAChangedDaySendsItsTypeAlone)
{
    Json week = {{"Monday", "FULL"}, {"Tuesday", "FULL"}, {"Wednesday", "HALF"}, {"Thursday", "FULL"},
        {"Friday", "FULL"}, {"Saturday", "HALF"}, {"Sunday", "OFF"}};
    Json withYear = week;
    // The year is added after the weekdays, and the saved body is expected to equal these values
    // with nothing added or taken away.
    withYear["entryYear"] = "2027";
    // The id "0" marks a record that does not exist yet and selects the POST; a real id selects
    // the update.
    const auto created = pack_payments::calendarSaveRequest(withYear, u"0"_s);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->operation, u"custom/saveCalendar"_s);
    EXPECT_EQ(created->method, u"POST"_s);
    EXPECT_EQ(created->body, withYear);

    // A new calendar is refused, with no request at all, unless its year is whole digits. "2027.0"
    // fails although it is a whole number, and a blank counts as no year.
    for (const Json& year : {Json(""), Json(" "), Json("20x7"), Json("2027.0"), Json(nullptr)}) {
        Json values = week;
        values["entryYear"] = year;
        EXPECT_FALSE(pack_payments::calendarSaveRequest(values, u"0"_s)) << year.dump();
    }
    EXPECT_FALSE(pack_payments::calendarSaveRequest(week, u"0"_s)) << "no year at all";

    // For an existing day the entryYear field holds the day as shown, "04-Jan-2027". It must stay
    // out of useData, or the update would write that text over the stored year.
    const auto changed = pack_payments::calendarSaveRequest(
        {{"entryYear", "04-Jan-2027"}, {"entryStatus", "OFF"}}, u"65f0a1b2c3d4e5f601234567"_s);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->operation, u"common/updateOne"_s);
    EXPECT_EQ(changed->method, u"PUT"_s);
    EXPECT_EQ(changed->body,
        (Json{{"useModel", "ClinicCalendar"}, {"useWhere", Json::object()}, {"useMessage", "Calendar Info"},
            {"useData", {{"entryStatus", "OFF"}}}, {"useUpdateWhere", "65f0a1b2c3d4e5f601234567"}}));
}

TEST(PackPaymentsSave, AMethodIsAddedOrUpdatedWithTheLastListRequest)
{
    ClosedController c;
    c.controller.setTab2SearchText(u"ca"_s);
    // The save body is built on the list's own request, which supplies the model name, so the
    // query has to be taken from the controller first.
    const Json query = c.controller.pageRequest(1);
    const Json values = {{"methodName", "Cheque"}, {"remarks", "Any Bank"}};

    const FormRequest added = pack_payments::methodSaveRequest(query, values, u"0"_s);
    EXPECT_EQ(added.operation, u"common/insertOne"_s);
    EXPECT_EQ(added.method, u"POST"_s);
    EXPECT_EQ(added.body["useModel"], "PaymentMethod");
    EXPECT_EQ(added.body["useData"], values);
    // An insert must not carry the key that names the record to update.
    EXPECT_FALSE(added.body.contains("useUpdateWhere"));

    const FormRequest updated = pack_payments::methodSaveRequest(query, values, u"65f0a1b2c3d4e5f601234567"_s);
    EXPECT_EQ(updated.operation, u"common/updateOne"_s);
    EXPECT_EQ(updated.method, u"PUT"_s);
    EXPECT_EQ(updated.body["useUpdateWhere"], "65f0a1b2c3d4e5f601234567");
    EXPECT_EQ(updated.body["useData"], values);
}

} // namespace
