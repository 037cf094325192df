// The pharmacy queue's requests (list, poll, clear all, clear one) and its order, the print list's query, the
// print arguments of every writer and their e-mail copy, and the range picker's last day.

#include "clinic_pharmacy_controller.h"
#include "clinic_print_controller.h"
#include "date_time_handler.h"
#include "list_filters.h"
#include "print_controller.h"

#include <gtest/gtest.h>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace {

// Comparing the dumped text fixes both the order of the conditions and the keys inside them. Day,
// state and pharmacy flag come first in all four cases; the payment condition follows if paidOnly
// is set, and the cabin condition comes last if a cabin is given. An empty cabin adds no
// condition, so it stands for all cabins.
TEST(PharmacyQueue, ConditionsFollowThePaymentRuleAndTheCabin)
{
    struct Case {
        bool paidOnly;
        QString cabin;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {false, {}, R"([{"appointDate":{"$lte":"2026-03-07"}},{"appStatus":"CHECKOUT"},{"isPharmacyDone":false}])"},
        {true, {},
            R"([{"appointDate":{"$lte":"2026-03-07"}},{"appStatus":"CHECKOUT"},{"isPharmacyDone":false},)"
            R"({"isPaymentDone":true}])"},
        {false, u"doc1"_s,
            R"([{"appointDate":{"$lte":"2026-03-07"}},{"appStatus":"CHECKOUT"},{"isPharmacyDone":false},)"
            R"({"cabin":"doc1"}])"},
        {true, u"doc1"_s,
            R"([{"appointDate":{"$lte":"2026-03-07"}},{"appStatus":"CHECKOUT"},{"isPharmacyDone":false},)"
            R"({"isPaymentDone":true},{"cabin":"doc1"}])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Json(clinic_pharmacy::queueConditions(u"2026-03-07"_s, c.paidOnly, c.cabin)).dump(), c.expected)
            << c.paidOnly << " " << c.cabin.toStdString();
}

TEST(PharmacyQueue, PollAsksForTheNewestEntryOnlyAndClearAllIgnoresTheCabin)
{
    // The where, sort, limit and page here differ on purpose from what a poll needs, so a value
    // carried over from the list's query would show up in the result.
    const Json query = {{"useModel", "Appointment"}, {"useWhere", {{"x", 1}}}, {"useSort", "cabinOut"},
        {"useLimit", 1000}, {"usePage", 3}, {"useMessage", "Pharmacy Info"}};
    // The poll keeps the model and message of the query and replaces the rest: {"x":1} gives way
    // to the queue's conditions, 1000 becomes 1 and page 3 becomes 1. The {"status":1} after the
    // cabin is not part of queueConditions; the body adds it. The replaced where, limit and page
    // also move behind the message, which the dumped text pins down.
    EXPECT_EQ(clinic_pharmacy::pollBody(query, u"2026-03-07"_s, true, u"doc1"_s).dump(),
        R"({"useModel":"Appointment","useSort":{"updatedAt":-1},"useMessage":"Pharmacy Info",)"
        R"("useWhere":{"$and":[{"appointDate":{"$lte":"2026-03-07"}},{"appStatus":"CHECKOUT"},)"
        R"({"isPharmacyDone":false},{"isPaymentDone":true},{"cabin":"doc1"},{"status":1}]},"useLimit":1,"usePage":1})");
    // With paidOnly false the payment condition is absent, and the call has no cabin parameter at
    // all, so the clearing covers the queue of all cabins.
    EXPECT_EQ(clinic_pharmacy::clearAllBody(u"2026-03-07"_s, false).dump(),
        R"({"useModel":"Appointment","useWhere":{"$and":[{"appointDate":{"$lte":"2026-03-07"}},)"
        R"({"appStatus":"CHECKOUT"},{"isPharmacyDone":false},{"status":1}]},"skipMiddleWare":true})");
    // A single entry is named by its id in "useUpdateWhere" while "useWhere" stays empty.
    EXPECT_EQ(clinic_pharmacy::clearOneBody(u"65f0a1b2c3d4e5f601234567"_s).dump(),
        R"({"useModel":"Appointment","useWhere":{},"useMessage":"Appointment Info",)"
        R"("useData":{"isPharmacyDone":true},"useUpdateWhere":"65f0a1b2c3d4e5f601234567","skipMiddleWare":true})");
}

TEST(PharmacyQueue, TopdVisitsFollowAllOthersInTheirOrder)
{
    // Rows are written with Appointment's own toJson, so the queue is read back from the same
    // shape the type writes.
    auto row = [](const char* id, const char* type) {
        mivora::Appointment a;
        a.id = id;
        a.entryType = type;
        return a.toJson();
    };
    const Json page
        = Json::array({row("a", "topd"), row("b", "en"), row("c", "topd"), row("d", "case"), row("e", "repeat")});
    std::vector<std::string> ids;
    for (const auto& visit : clinic_pharmacy::queueFromJson(page.dump()))
        ids.push_back(visit.id);
    // The split has to be stable: b, d and e keep their page order, then a and c keep theirs. A
    // sort that may swap equal entries could return c before a.
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "d", "e", "a", "c"}));
}

TEST(PrintList, RangeClauseOnlyWithBothEnds)
{
    // Both bounds are inclusive, so visits of 1 March and of 3 March are listed. The range is one
    // nested "$and" ahead of the two fixed conditions.
    EXPECT_EQ(Json(clinic_print::listConditions(u"2026-03-01"_s, u"2026-03-03"_s)).dump(),
        R"([{"$and":[{"appointDate":{"$gte":"2026-03-01"}},{"appointDate":{"$lte":"2026-03-03"}}]},)"
        R"({"appStatus":"CHECKOUT"},{"isPaymentDone":true}])");
    for (const auto& [from, till] : std::vector<std::pair<QString, QString>>{
             {QString(), u"2026-03-03"_s}, {u"2026-03-01"_s, QString()}, {QString(), QString()}})
        EXPECT_EQ(Json(clinic_print::listConditions(from, till)).dump(),
            R"([{"appStatus":"CHECKOUT"},{"isPaymentDone":true}])");
}

TEST(PrintArguments, EachWriterSendsItsKeysAndTheEmailCopyAddsTwo)
{
    const Json slip = print_page::toJson(
        print_page::slipArguments(u"paymentSlip"_s, u"p1"_s, u"a@example.in"_s, u"9800000000"_s, u"v1"_s));
    EXPECT_EQ(slip,
        (Json{{"appId", "v1"}, {"nowBalance", 0}, {"selectedId", "p1"}, {"selectedType", "paymentSlip"},
            {"useContact", "9800000000"}, {"useEmail", "a@example.in"}}));
    // Needed beside the comparison above, because the JSON library treats 0 and 0.0 as equal; a
    // balance turned into a double would otherwise pass unnoticed.
    EXPECT_TRUE(slip["nowBalance"].is_number_integer());

    // A null appointment id leaves "appId" out instead of sending it empty, and a negative balance
    // with a fraction must arrive unrounded.
    const Json entry
        = print_page::toJson(print_page::transactionArguments(u"m1"_s, QString(), u"98"_s, -250.5, u"t1"_s));
    EXPECT_FALSE(entry.contains("appId"));
    EXPECT_EQ(entry["transactionId"], "t1");
    EXPECT_EQ(entry["selectedType"], "transaction");
    EXPECT_EQ(entry["nowBalance"], -250.5);

    const Json mail = print_page::emailRequest(slip, u"b@example.in"_s);
    Json expected = slip;
    expected["useThisEmail"] = "b@example.in";
    expected["sendEmail"] = true;
    EXPECT_EQ(mail, expected);
    EXPECT_FALSE(slip.contains("sendEmail")); // the opening map stays as it was
}

TEST(PrintArguments, RouteValuesBecomeTheirJsonKinds)
{
    // Maps pushed from QML arrive with doubles for every number.
    const QVariantMap pushed{{u"text"_s, u"x"_s}, {u"whole"_s, 3.0}, {u"real"_s, 2.5}, {u"flag"_s, true},
        {u"nested"_s, QVariantMap{{u"n"_s, 0}}}, {u"list"_s, QVariantList{1, u"two"_s}}, {u"none"_s, QVariant()}};
    // A double without a fraction becomes an integer (3.0 gives 3) while 2.5 stays real, and an
    // invalid QVariant becomes null instead of dropping its key. Keys come out sorted because
    // QVariantMap keeps them so.
    EXPECT_EQ(print_page::toJson(pushed).dump(),
        R"({"flag":true,"list":[1,"two"],"nested":{"n":0},"none":null,"real":2.5,"text":"x","whole":3})");
}

TEST(DateRangeFilter, PickerReachesAYearPastToday)
{
    struct Case {
        QDate today;
        QDate last;
    };
    // The last day is the later of 1 January 2030 and today plus one year. From 7 March 2026 a
    // year reaches only 2027, so 2030 holds; on 1 January 2029 both give the same day; from 30
    // June 2029 the year ahead wins.
    const std::vector<Case> cases = {
        {QDate(2026, 3, 7), QDate(2030, 1, 1)},
        {QDate(2029, 1, 1), QDate(2030, 1, 1)},
        {QDate(2029, 6, 30), QDate(2030, 6, 30)},
        {QDate(2033, 2, 14), QDate(2034, 2, 14)},
    };
    for (const Case& c : cases) {
        // The clock is set before the filter is built, and a new filter is built for each case, so
        // its last day is worked out from that case's today.
        date_time_handler::setClock([&c] { return QDateTime(c.today, QTime(10, 0)).toUTC(); });
        DateRangeFilter range;
        EXPECT_EQ(range.lastPickDate().date(), c.last) << c.today.toString(Qt::ISODate).toStdString();
    }
    // The clock outlives the test while its function refers to an entry of the local table, so it
    // has to be put back before the test returns.
    date_time_handler::setClock({});
}

} // namespace
