// The patient profile's balance, the ledger's title and entry save, and the report save, as tables.

#include "member_accounts_controller.h"
#include "member_medical_info_controller.h"
#include "member_profile_controller.h"
#include "number_format.h"

#include <gtest/gtest.h>

#include <cmath>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Makes a ledger entry with just a type and an amount, the two things the balance cases vary.
mivora::MemberTransaction entryOf(const char* type, double amount)
{
    mivora::MemberTransaction entry;
    entry.transType = type;
    entry.transAmount = amount;
    return entry;
}

// An entry whose type is exactly "Credit" is subtracted and any other type in the table is added,
// so a positive balance means the patient owes money.
TEST(MemberProfileRules, TheBalanceIsDebitsMinusCreditsToThreeDecimals)
{
    struct Case {
        const char* name;
        std::vector<mivora::MemberTransaction> entries;
        double balance;
    };
    // The sum is rounded to three decimals: 0.1234 less 0.0001 is 0.1233 and gives 0.123, while
    // 1.0006 gives 1.001. In binary 0.1 + 0.2 - 0.3 leaves a tiny remainder, and rounding is what
    // makes that ledger count as settled.
    const std::vector<Case> cases{
        {"a credit and a debit", {entryOf("Credit", 500), entryOf("Debit", 700)}, 200},
        {"credits only", {entryOf("Credit", 500), entryOf("Credit", 25.5)}, -525.5},
        {"a type that is neither word", {entryOf("Service", 80), entryOf("Credit", 30)}, 50},
        {"\"credit\" in another case is a debit", {entryOf("credit", 10)}, 10},
        {"more than three decimals", {entryOf("Debit", 0.1234), entryOf("Credit", 0.0001)}, 0.123},
        {"rounding up at the third decimal", {entryOf("Debit", 1.0006)}, 1.001},
        {"a settled ledger", {entryOf("Debit", 0.1), entryOf("Debit", 0.2), entryOf("Credit", 0.3)}, 0},
        {"no entries", {}, 0},
    };
    for (const Case& c : cases) {
        const double balance = member_profile::ledgerBalance(c.entries);
        EXPECT_DOUBLE_EQ(balance, c.balance) << c.name;
        // Negative zero equals zero, so the comparison above would let it pass; the sign bit has
        // to be looked at separately.
        EXPECT_FALSE(std::signbit(balance) && balance == 0) << c.name << ": no negative zero";
    }
}

// Pins the queries behind the profile. The balance needs the complete ledger, so its request has a
// limit of 0 and no page, while the visits are capped at 2000.
TEST(MemberProfileRules, TheLedgerReadAsksForEveryRowAndTheVisitsForCheckedOutOnes)
{
    const Json ledger = member_profile::ledgerRequest(u"m-1"_s);
    EXPECT_EQ(ledger["useLimit"], 0);
    EXPECT_EQ(ledger["useWhere"]["$and"], Json::array({{{"memberId", "m-1"}}, {{"status", 1}}}));
    EXPECT_FALSE(ledger.contains("usePage"));
    EXPECT_EQ(member_profile::visitQuery()["useLimit"], 2000);
    // The conditions are compared in order, the patient first and then the status of a finished
    // visit.
    EXPECT_EQ(member_profile::visitConditions(u"m-1"_s),
        (std::vector<Json>{{{"patient", "m-1"}}, {{"appStatus", "CHECKOUT"}}}));
    EXPECT_EQ(member_profile::editVisitArguments(u"m-1"_s, u"v-2"_s),
        (QVariantMap{{u"useProfileId"_s, u"m-1"_s}, {u"entryType"_s, u"Edit"_s}, {u"appointId"_s, u"v-2"_s}}));
}

// The title with a zero balance ends in a space and has no bracket. Any other balance follows
// after two spaces, in the rupee format.
TEST(MemberProfileRules, TheLedgerTitleShowsABracketUnlessTheBalanceIsZero)
{
    EXPECT_EQ(member_accounts::pageTitle(u"Asha"_s, 0), u"Asha's Ledger "_s);
    EXPECT_EQ(member_accounts::pageTitle(u"Asha"_s, 200),
        u"Asha's Ledger  ["_s + common_utils::indianPriceFormat(200.0) + u"]"_s);
    // A negative balance keeps its minus sign inside the bracket, which is how a credit in the
    // patient's favour can be told from a debt.
    const QString owedToPatient = member_accounts::pageTitle(u"Asha"_s, -1500.5);
    EXPECT_TRUE(owedToPatient.contains(u'-')) << owedToPatient.toStdString();
    EXPECT_TRUE(owedToPatient.endsWith(u"]"_s));
}

// entrySave gives either a request or a refusal text. The reference decides between adding and
// editing, and the type decides whether a payment method is needed.
TEST(MemberProfileRules, AnEntrySaveIsACreditFromTheDeskOrAnEditThatKeepsItsType)
{
    mivora::MemberInfo member;
    member.id = "m-1";
    // The member's cabin comes back as "paySortId" in a new credit.
    member.cabin = "cabin-4";
    const Json query = member_accounts::listQuery();
    // A reference of "0" means a new entry; any other is the id of the entry to update.
    struct Case {
        const char* name;
        Json values;
        const char* type;
        const char* reference;
        const char* operation; // "" when refused
        Json expected; // keys of "useData" that must hold these values
        std::vector<const char*> absent;
    };
    // A credit needs a payment method, and a missing key, a null and the text "null" count alike
    // as none. The "null" row has the reference e-1, so editing a credit is refused as well. A
    // debit needs no method and drops the pm-1 it was given.
    const std::vector<Case> cases{
        {"a new credit", {{"transDate", "2026-03-04"}, {"transAmount", "500"}, {"transPaymentMethod", "pm-1"}},
            "Credit", "0", "common/insertOne",
            {{"transType", "Credit"}, {"transSource", "Direct"}, {"transTime", "101500"}, {"paySortId", "cabin-4"},
                {"memberId", "m-1"}, {"transAmount", "500"}, {"profileImage", ""}},
            {}},
        {"a new credit without a date is dated today",
            {{"transDate", ""}, {"transAmount", "5"}, {"transPaymentMethod", "pm-1"}}, "Credit", "0",
            "common/insertOne", {{"transDate", "2026-03-09"}}, {}},
        {"a credit without a method", {{"transAmount", "5"}}, "Credit", "0", "", {}, {}},
        {"a credit whose method is \"null\"", {{"transAmount", "5"}, {"transPaymentMethod", "null"}}, "Credit", "e-1",
            "", {}, {}},
        {"a credit whose method is null", {{"transAmount", "5"}, {"transPaymentMethod", nullptr}}, "Credit", "0", "",
            {}, {}},
        {"an edited debit sends no method",
            {{"transAmount", "650"}, {"transPaymentMethod", "pm-1"}, {"transDate", "2026-03-01"}}, "Debit", "e-2",
            "common/updateOne", {{"transType", "Debit"}, {"transAmount", "650"}},
            {"transPaymentMethod", "transSource", "transTime", "paySortId"}},
    };
    for (const Case& c : cases) {
        // Today's date and the time are passed in, so the expected "2026-03-09" and "101500" do
        // not depend on when the test runs.
        const auto save = member_accounts::entrySave(query, c.values, QString::fromLatin1(c.type),
            QString::fromLatin1(c.reference), QString(), member, u"2026-03-09"_s, u"101500"_s);
        if (std::string(c.operation).empty()) {
            EXPECT_FALSE(save.request) << c.name;
            EXPECT_EQ(save.refusal, u"Payment Method Required"_s) << c.name;
            // A refused save has no request, so the checks below would have nothing to read.
            continue;
        }
        ASSERT_TRUE(save.request) << c.name;
        EXPECT_EQ(save.request->operation, QString::fromLatin1(c.operation)) << c.name;
        const Json& body = save.request->body;
        EXPECT_EQ(body["useModel"], "MemberTransaction") << c.name;
        const Json& data = body["useData"];
        // Just the listed keys are compared and the data may hold others, which is why keys that
        // must be missing have their own list.
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(data[it.key()], it.value()) << c.name << ": " << it.key();
        for (const char* key : c.absent)
            EXPECT_FALSE(data.contains(key)) << c.name << ": " << key;
        // An update must say which entry it changes, and an insert must not carry that key at all.
        EXPECT_EQ(body.contains("useUpdateWhere"), std::string(c.reference) != "0") << c.name;
    }
}

// The kind of a report comes from the page it is saved on, and a save without an image yields no
// request at all.
TEST(MemberProfileRules, AReportIsSavedOnlyWithAnImageAndKeepsThePagesKind)
{
    const Json query = member_media_pages::reportQuery();
    EXPECT_FALSE(member_media_pages::reportSave(
        query, {{"remarks", "x"}}, u"Before"_s, u"0"_s, QString(), u"m-1"_s, u"2026-03-09"_s));
    // The blank date is replaced by the day passed in last, as for a new ledger entry.
    const auto added = member_media_pages::reportSave(
        query, {{"mediaDate", ""}, {"remarks", "Rash"}}, u"After"_s, u"0"_s, u"a.webp"_s, u"m-1"_s, u"2026-03-09"_s);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->operation, u"common/insertOne"_s);
    EXPECT_EQ(added->body["useData"],
        (Json{{"profileImage", "a.webp"}, {"memberId", "m-1"}, {"entryType", "After"}, {"mediaDate", "2026-03-09"},
            {"remarks", "Rash"}}));
    // The values say "After" but the page is "Before", and the page wins in the saved data. The
    // typed date is kept because it is not blank.
    const auto changed = member_media_pages::reportSave(query, {{"mediaDate", "2026-01-02"}, {"entryType", "After"}},
        u"Before"_s, u"r-5"_s, u"b.webp"_s, u"m-1"_s, u"2026-03-09"_s);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->method, u"PUT"_s);
    EXPECT_EQ(changed->body["useUpdateWhere"], "r-5");
    EXPECT_EQ(changed->body["useData"]["mediaDate"], "2026-01-02");
    EXPECT_EQ(changed->body["useData"]["entryType"], "Before");
    // The list is narrowed by the same entryType that a save writes, so a saved report turns up on
    // the page it was added from.
    EXPECT_EQ(member_media_pages::conditions(u"m-1"_s, u"Writing"_s),
        (std::vector<Json>{{{"memberId", "m-1"}}, {{"entryType", "Writing"}}}));
}

} // namespace
