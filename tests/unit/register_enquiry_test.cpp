// The patient register's rules: the list's query, the stored search field, the chat and telephone addresses,
// the row menu, the registration's values and the repeat's figures, visit and ledger entries.

#include "register_enquiry_controller.h"

#include "../whole_number_cases.h"
#include "pattern_search.h"
#include "payment_bill.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <optional>
#include <vector>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// The text goes into the condition as it stands, without escaping, so a row that expects an
// escaped pattern has to spell the backslashes itself, as the metacharacters row does. The "i"
// option makes the match ignore case.
Json regex(const char* text)
{
    return {{"$regex", text}, {"$options", "i"}};
}

// Builds the clause expected for the first search text: one alternative per field. JSON arrays are
// equal only when their elements come in the same order, so the fields listed here must follow the
// order that searchClause writes them in.
Json anyField(const char* text)
{
    Json any = Json::array();
    for (const char* field :
        {"regNo", "memberContact", "memberName", "memberAdditionalContact", "memberEmail", "memberFavourName"})
        any.push_back({{field, regex(text)}});
    return {{"$or", any}};
}

// The first text is looked for in six fields, the second only in the field chosen for it. One text
// alone gives its bare clause; two are joined by $and with the first text's clause in front. With
// neither there is no clause at all, rather than an empty one that would still have to be sent.
TEST(RegisterEnquiry, TheSearchClauseFollowsTheTwoTextsAndEscapesThem)
{
    // Despite its name, pattern holds the name of the field that the second text is matched in,
    // not a regular expression. It has no effect while second is empty, as the "first only" row
    // shows.
    struct Case {
        const char* what;
        QString first, pattern, second;
        std::optional<Json> clause;
        QString searchText;
    };
    const std::array<Case, 7> cases{{
        {"none", {}, u"memberContact"_s, {}, std::nullopt, {}},
        {"first only", u"ram"_s, u"memberContact"_s, {}, anyField("ram"), u"ram"_s},
        {"second only", {}, u"regNo"_s, u"A/1"_s, Json{{"regNo", regex("A/1")}}, u"A/1"_s},
        {"both", u"ram"_s, u"memberName"_s, u"98"_s,
            Json{{"$and", Json::array({anyField("ram"), {{"memberName", regex("98")}}})}}, u"ram"_s},
        {"metacharacters", u"(Sr.)+"_s, u"memberContact"_s, {}, anyField("\\(Sr\\.\\)\\+"), u"(Sr.)+"_s},
    }};
    for (const Case& item : cases) {
        // The two results treat the text differently: the clause holds it escaped, while
        // searchText keeps it as typed, so "(Sr.)+" stays readable there. When both texts are
        // given, searchText is the first one.
        const auto got = register_enquiry::searchClause(item.first, item.pattern, item.second);
        EXPECT_EQ(got.clause, item.clause) << item.what;
        EXPECT_EQ(got.searchText, item.searchText) << item.what;
    }
}

// The conditions sit in a JSON array, so this comparison fixes their order too: date, search,
// cabin, status. An absent date, search or cabin adds nothing, and the status condition is there
// in both cases, which keeps $and from being empty; MongoDB refuses an empty $and.
TEST(RegisterEnquiry, TheListConditionsComeInTheirOrderWithTheStatusLast)
{
    const Json date = {{"$and", Json::array({{{"memberEntryDate", {{"$gte", "2026-01-01"}}}}})}};
    const Json search = {{"memberName", regex("a")}};
    EXPECT_EQ(register_enquiry::listWhere(std::nullopt, std::nullopt, QString()),
        Json({{"$and", Json::array({{{"status", 1}}})}}));
    EXPECT_EQ(register_enquiry::listWhere(date, search, u"doc1"_s),
        Json({{"$and", Json::array({date, search, {{"cabin", "doc1"}}, {{"status", 1}}})}}));
}

// The stored name ends up as a field name in the query, so it is accepted only if it is exactly
// one of the offered fields. A real field that is not offered, a dotted path such as
// "memberName.x" and an empty text all fall back to memberContact.
TEST(RegisterEnquiry, TheStoredSearchFieldIsOneOfTheOfferedOnes)
{
    const std::array<std::pair<QString, QString>, 6> cases{{
        {u"regNo"_s, u"regNo"_s},
        {u"memberFavourName"_s, u"memberFavourName"_s},
        {u"memberPassword"_s, u"memberContact"_s},
        {u"status"_s, u"memberContact"_s},
        {u"memberName.x"_s, u"memberContact"_s},
        {QString(), u"memberContact"_s},
    }};
    for (const auto& [stored, searched] : cases)
        EXPECT_EQ(PatternSearch::offered(stored), searched) << stored.toStdString();
}

// The address is the base, one slash, the digits of the country code and of the contact, then the
// percent-encoded tagline. Signs, spaces and letters are dropped, so "+44" and "7700 900123" give
// 447700900123. A contact without a digit, or a base that is a javascript address, gives no
// address at all.
TEST(RegisterEnquiry, ChatAndTelephoneAddressesAreBuiltFromDigits)
{
    struct Case {
        QString base, country, contact, tagline;
        std::optional<QString> address;
    };
    // A base with or without its final slash gives the same form of address. An empty tagline
    // leaves "?text" with no equals sign. The contact with letters and brackets keeps just its
    // digit 1, which after the country code 91 makes 911.
    const std::array<Case, 6> cases{{
        {u"https://chat.example/"_s, u"91"_s, u"9876543210"_s, u"Get well"_s,
            u"https://chat.example/919876543210?text=Get%20well"_s},
        {u"https://chat.example/"_s, u"+44"_s, u"7700 900123"_s, u"A&B+C"_s,
            u"https://chat.example/447700900123?text=A%26B%2BC"_s},
        {u"https://chat.example"_s, u"1"_s, u"555-0100"_s, {}, u"https://chat.example/15550100?text"_s},
        {u"https://chat.example/"_s, u"91"_s, u"javascript:alert(1)//"_s, {}, u"https://chat.example/911?text"_s},
        {u"https://chat.example/"_s, u"91"_s, u"none"_s, {}, std::nullopt},
        {u"javascript:alert(1)"_s, u"91"_s, u"9876543210"_s, {}, std::nullopt},
    }};
    for (const Case& item : cases)
        EXPECT_EQ(register_enquiry::chatAddress(item.base, item.country, item.contact, item.tagline), item.address)
            << item.contact.toStdString();
    EXPECT_EQ(register_enquiry::digitsOf(u"+91 98765-43210"_s), u"919876543210"_s);
    // A text with no digit gives no value rather than an empty string, so a caller can tell that
    // there is nothing to dial.
    EXPECT_EQ(register_enquiry::digitsOf(u"tel:;"_s), std::nullopt);
}

// Two separate rules shape the menu. CaseApp is there for ACUTE and missing for BASIC CHRONIC at
// the same level, while tOpd and Direct are there at level 3 and missing at level 1 for the same
// type. The remaining entries keep their relative order.
TEST(RegisterEnquiry, TheRowMenuFollowsTheTypeAndTheStaffLevel)
{
    // Reads the "value" of each menu item and joins them with commas, so a single string
    // comparison checks which entries are present and in what order. An item without a value would
    // show up as an empty place between two commas.
    auto values = [](const QVariantList& items) {
        QStringList out;
        for (const QVariant& item : items)
            out << item.toMap().value(u"value"_s).toString();
        return out.join(u',');
    };
    EXPECT_EQ(values(register_enquiry::menuFor(u"ACUTE"_s, 3)), u"CheckIn,FutureApp,CaseApp,Repeat,tOpd,Direct,Edit"_s);
    EXPECT_EQ(values(register_enquiry::menuFor(u"BASIC CHRONIC"_s, 3)), u"CheckIn,FutureApp,Repeat,tOpd,Direct,Edit"_s);
    EXPECT_EQ(values(register_enquiry::menuFor(u"ACUTE"_s, 1)), u"CheckIn,FutureApp,CaseApp,Repeat,Edit"_s);
}

// A refusal carries both the message and the name of the field it concerns, and an empty refusal
// means the values may be used. A text of spaces and the literal text "null" both count as not
// filled in.
TEST(RegisterEnquiry, TheRegistrationNeedsTehsilAndDistrictAndFillsTheVisitTimes)
{
    const auto noTehsil
        = register_enquiry::registrationValues(Json::object(), u" "_s, u"D"_s, {}, u"2026-03-01"_s, u"09:30"_s);
    EXPECT_EQ(noTehsil.refusal, u"Village/Tehsil is Required"_s);
    EXPECT_EQ(noTehsil.field, u"memberTehsilHelp"_s);
    const auto noDistrict
        = register_enquiry::registrationValues(Json::object(), u"T"_s, u"null"_s, {}, u"2026-03-01"_s, u"09:30"_s);
    EXPECT_EQ(noDistrict.refusal, u"District is Required"_s);
    EXPECT_EQ(noDistrict.field, u"memberDistrictHelp"_s);
    // An empty birth date is replaced by the registration's own date, so memberDob and appointDate
    // come out equal here. The one time passed in fills both appointTime and checkIn.
    const auto saved = register_enquiry::registrationValues(
        {{"memberName", "Asha"}, {"memberDob", ""}}, u"Khanna"_s, u"Ludhiana"_s, {}, u"2026-03-01"_s, u"09:30"_s);
    EXPECT_TRUE(saved.refusal.isEmpty());
    EXPECT_EQ(saved.values,
        Json({{"memberName", "Asha"}, {"memberDob", "2026-03-01"}, {"memberTehsil", "Khanna"},
            {"memberDistrict", "Ludhiana"}, {"memberOccupation", ""}, {"appointDate", "2026-03-01"},
            {"appointTime", "09:30"}, {"checkIn", "09:30"}}));
    // An age gives only a year, so the birthday is set to 1 January of the current year less the
    // age: 2026 - 30 = 1996. Age 0 is valid and gives 1 January of this year; a negative age gives
    // no date.
    EXPECT_EQ(register_enquiry::manualAgeBirthday(u"30"_s, QDate(2026, 6, 1)), QDate(1996, 1, 1));
    EXPECT_EQ(register_enquiry::manualAgeBirthday(u"0"_s, QDate(2026, 6, 1)), QDate(2026, 1, 1));
    EXPECT_EQ(register_enquiry::manualAgeBirthday(u"-1"_s, QDate(2026, 6, 1)), std::nullopt);
}

// An update never sends an empty file number: the number the server gave stays, whatever the form holds.
TEST(RegisterEnquiry, AnUpdateNeverBlanksTheFileNumber)
{
    struct Case {
        Json regNo;
        bool sent;
    };
    // An empty text, spaces, the text "null" and a JSON null all count as no number. Anything else
    // is sent unchanged, including a number with letters and a slash.
    for (const Case& c : {Case{"", false}, Case{"  ", false}, Case{"null", false}, Case{nullptr, false},
             Case{"1322", true}, Case{"OLD/7", true}}) {
        SCOPED_TRACE(c.regNo.dump());
        const Json body = register_enquiry::updateMemberBody(
            {{"memberName", "Asha"}, {"regNo", c.regNo}, {"memberAddress", "Lane 2"}}, u"a.png"_s, u"p1"_s);
        EXPECT_EQ(body["useUpdateWhere"], "p1");
        const Json& data = body["useData"];
        EXPECT_EQ(data["memberAddress"], "Lane 2");
        // The key itself has to be missing: a key sent with an empty value would still be part of
        // the update.
        EXPECT_EQ(data.contains("regNo"), c.sent);
        // The value is read only when it is expected, because data is const and looking up a
        // missing key in a const JSON object is not allowed.
        if (c.sent) {
            EXPECT_EQ(data["regNo"], c.regNo);
        }
    }
    // A new patient's body is left as it was: the server gives the number.
    EXPECT_EQ(register_enquiry::newMemberBody({{"regNo", ""}}, {})["regNo"], "");
}

// A day price of 0 or more is the patient's own and wins over the clinic's rate, so 0 means free
// and not unset. Below 0 the rate of the patient's type applies, and a type without a rate is
// charged 0.
TEST(RegisterEnquiry, TheDayChargeAndTheChargeDaysAreNeverBelowTheirFloor)
{
    mivora::BusinessInfo clinic;
    // The two rates differ so that a row fails if the rate of the wrong type is picked.
    clinic.acuteDaily = 35;
    clinic.basicDaily = 25;
    mivora::MemberInfo patient;
    struct Case {
        const char* type;
        double dayPrice;
        double charged;
    };
    const std::array<Case, 6> cases{{
        {"ACUTE", -1, 35},
        {"BASIC CHRONIC", -1, 25},
        {"ACUTE", 40, 40},
        {"UNKNOWN", -1, 0},
        // A price below 0 that is not -1 was never a price: the type's rate, never a negative charge.
        {"ACUTE", -0.5, 35},
        {"ACUTE", 0, 0},
    }};
    // The same patient object serves all the rows, so type and price must both be set on each pass
    // or a row would inherit the one before.
    for (const Case& item : cases) {
        patient.patientType = item.type;
        patient.dayPrice = item.dayPrice;
        EXPECT_EQ(register_enquiry::dayPriceFor(clinic, patient), item.charged) << item.type << item.dayPrice;
    }
    // Stored charge days below 1 count as 1, so 0 and -3 both give 1, while 1 and 3 are kept.
    for (const auto& [stored, counted] : std::array<std::pair<int, int>, 4>{{{0, 1}, {-3, 1}, {1, 1}, {3, 3}}}) {
        clinic.medicineChargeDays = stored;
        EXPECT_EQ(register_enquiry::chargeDays(clinic), counted) << stored;
    }
}

// The days are judged by their value, not by how they are written: "6.0" is 6 and passes for 3,
// while "1e1" is 10 and fails as no multiple. The number check comes before the multiple check, so
// "-3" is an invalid number although 3 divides it. An empty field is no failure, and 3651 is
// already too many.
TEST(RegisterEnquiry, MedicineDaysAreWholeAndMultiplesOfTheChargeDays)
{
    struct Case {
        const char* days;
        int multiple;
        std::optional<QString> failure;
    };
    const QString multiples = u"Only multiples of 3 are acceptable"_s;
    const std::array<Case, 11> cases{{
        {"7", 1, std::nullopt},
        {"6", 3, std::nullopt},
        {"7", 3, multiples},
        {"2.5", 1, u"Invalid Number"_s},
        {"-3", 3, u"Invalid Number"_s},
        {"", 3, std::nullopt},
        {"6.0", 3, std::nullopt},
        {"7.0", 3, multiples},
        {"1e1", 3, multiples},
        {" 12 ", 3, std::nullopt},
        {"3651", 1, u"Invalid Number"_s},
    }};
    for (const Case& item : cases)
        EXPECT_EQ(register_enquiry::medicineDaysFailure(QString::fromLatin1(item.days), item.multiple), item.failure)
            << item.days << " / " << item.multiple;
    // One reading of the days for the field's rule and the figures: what the server keeps as a visit's days is
    // taken and computed with, what it refuses is refused and computed as no days.
    std::vector<whole_numbers::Case> shared = whole_numbers::boundCases();
    shared.insert(shared.end(), std::begin(whole_numbers::texts), std::end(whole_numbers::texts));
    // The shared cases cover other keys as well, so the rest are skipped. With a multiple of 1 the
    // multiples rule can't fire, which leaves "Invalid Number" as the only possible failure. The
    // field's check, daysRefused and daysOf must then agree on each text, a refused one counting
    // as 0 days.
    for (const whole_numbers::Case& c : shared) {
        if (c.key != "vialDays")
            continue;
        const QString typed = QString::fromStdString(c.typed);
        EXPECT_EQ(register_enquiry::medicineDaysFailure(typed, 1),
            c.kept ? std::nullopt : std::optional<QString>(u"Invalid Number"_s))
            << c.typed;
        EXPECT_EQ(payment_bill::daysRefused(typed), !c.kept) << c.typed;
        EXPECT_EQ(payment_bill::daysOf(typed), c.kept ? c.stored : 0) << c.typed;
    }
    EXPECT_EQ(register_enquiry::costLabel(1), u"Cost for 1 Day"_s);
    EXPECT_EQ(register_enquiry::costLabel(3), u"Cost for 3 Days"_s);
    // With a multiple of 1 the label ends in a space and names no rule; the exact text is
    // compared, so the space counts.
    EXPECT_EQ(register_enquiry::medicineDaysLabel(1), u"Medicine Days "_s);
    EXPECT_EQ(register_enquiry::medicineDaysLabel(3), u"Medicine Days (Multiples of 3)"_s);
}

// The charge covers a block of charge days: 90 for 3 days over 6 days makes 180. The discount is a
// percentage of that total, the extra charge is added after it, and the current balance is the net
// plus the old balance less what was paid. In the first row 500 - 50 = 450, and 450 + 20 = 470.
TEST(RegisterEnquiry, TheRepeatFiguresAndDescription)
{
    struct Case {
        const char* what;
        // The rows fill this by position: charge, days, charge days, discount percentage, extra
        // charge, its remarks, old balance, amount paid. Reordering the members of RepeatInput
        // would shift these values without a compile error wherever the types still fit.
        register_enquiry::RepeatInput input;
        double total, discount, net, current;
        const char* description;
        const char* label;
    };
    const std::array<Case, 7> cases{{
        {"discount and balance", {50, 10, 1, 10, 0, {}, 20, 0}, 500, 50, 450, 470,
            "REPEAT PHARMACY TOTAL [Medicine Charges : 500.0 - Discount Amount : 50.0]",
            "Medicine Total with 10.0% Discount @ 50.0"},
        {"extra without remarks", {50, 2, 1, 0, 50, {}, 0, 0}, 100, 0, 150, 150,
            "REPEAT PHARMACY TOTAL [Medicine Charges : 100.0 + Additional Charges : 50.0]", "Medicine Total"},
        {"extra with remarks", {50, 2, 1, 0, 50, u"Courier"_s, 0, 0}, 100, 0, 150, 150,
            "REPEAT PHARMACY TOTAL [Medicine Charges : 100.0 + Courier : 50.0]", "Medicine Total"},
        {"three-day charge, six days", {90, 6, 3, 0, 0, {}, 0, 100}, 180, 0, 180, 80,
            "REPEAT PHARMACY TOTAL [Medicine Charges : 180.0]", "Medicine Total"},
        {"a multiple below 1 counts as 1", {10, 4, 0, 0, 0, {}, 0, 0}, 40, 0, 40, 40,
            "REPEAT PHARMACY TOTAL [Medicine Charges : 40.0]", "Medicine Total"},
        // Two decimals wherever money is shown or sent: 7.49925 is 7.5, 99.99 - 7.5 stays 92.49.
        {"discount of a third", {33.33, 3, 1, 7.5, 0, {}, 0, 0}, 99.99, 7.5, 92.49, 92.49,
            "REPEAT PHARMACY TOTAL [Medicine Charges : 99.99 - Discount Amount : 7.5]",
            "Medicine Total with 7.5% Discount @ 7.5"},
        {"no binary drift", {10.1, 3, 1, 0, 0, {}, 0.2, 0.1}, 30.3, 0, 30.3, 30.4,
            "REPEAT PHARMACY TOTAL [Medicine Charges : 30.3]", "Medicine Total"},
    }};
    for (const Case& item : cases) {
        const auto got = register_enquiry::repeatFigures(item.input);
        // Exactly: the ledger and the form show these reals' shortest text.
        EXPECT_EQ(got.total, item.total) << item.what;
        EXPECT_EQ(got.discount, item.discount) << item.what;
        EXPECT_EQ(got.net, item.net) << item.what;
        EXPECT_EQ(got.current, item.current) << item.what;
        // A discount or extra charge of 0 leaves its part out of the description. The extra charge
        // is named by its remarks, or "Additional Charges" when there are none. Whole amounts
        // still show one decimal, as in 500.0.
        EXPECT_EQ(got.description, QString::fromLatin1(item.description)) << item.what;
        EXPECT_EQ(got.totalLabel, QString::fromLatin1(item.label)) << item.what;
    }
}

TEST(RegisterEnquiry, PayFullAmountFillsTheWholeAmountDue)
{
    // Whatever was typed, "Paid Amount" becomes the repeat plus the previous balance and nothing is left owing;
    // a second press changes nothing; a patient in credit pays 0.
    register_enquiry::RepeatInput input{33.33, 3, 1, 7.5, 0, {}, 20.01, 0};
    // The amount due must not depend on what is already in the paid field. The net of 92.49 plus
    // the old balance of 20.01 gives 112.5 for each start value, and starting from 112.5 itself
    // stands for the second press.
    for (const double typed : {0.0, 50.0, 112.5}) {
        input.paid = typed;
        const auto figures = register_enquiry::repeatFigures(input);
        input.paid = register_enquiry::amountDue(figures, input.oldBalance);
        EXPECT_EQ(input.paid, 112.5) << typed;
        EXPECT_EQ(register_enquiry::repeatFigures(input).current, 0) << typed;
    }
    // A credit of 500 outweighs the net of 92.49, so the sum is below 0 and the amount due stops
    // at 0.
    input.oldBalance = -500;
    EXPECT_EQ(register_enquiry::amountDue(register_enquiry::repeatFigures(input), input.oldBalance), 0);
}

// The new visit takes over the prescription, but the days, date and time come from the arguments.
// A reference stored as a whole object is reduced to its id, and an empty one is left out of the
// visit instead of being sent as null or as an empty text.
TEST(RegisterEnquiry, TheRepeatVisitCopiesThePrescriptionAndLeavesOutMissingReferences)
{
    mivora::MemberInfo patient;
    patient.id = "p1";
    patient.patientCategory.id = "c1";
    // The references come in several shapes on purpose: an object with an id, a bare id, null, an
    // empty text, and vialRepeat, which is not there at all.
    const Json previous = {{"_id", "v1"}, {"cabin", {{"_id", "d1"}, {"staffName", "Dr"}}}, {"attendCabin", "d2"},
        {"visitDetails", "notes"}, {"cabinMedicine", nullptr}, {"cabinPotency", "30"},
        {"cabinPosology", {{"_id", "pos1"}}}, {"sachitMedicine", "S"}, {"noOfSachit", "2"}, {"sachitPosology", ""},
        {"vialMedicine", "V"}, {"appNote", "n"}, {"rubrics1", "r1"}};
    const Json visit = register_enquiry::repeatVisit(patient, previous, 14, u"2026-03-01"_s, u"10:05"_s);
    EXPECT_EQ(visit["cabin"], "d1");
    EXPECT_EQ(visit["paySortId"], "d1");
    EXPECT_EQ(visit["cabinPosology"], "pos1");
    EXPECT_FALSE(visit.contains("cabinMedicine"));
    EXPECT_FALSE(visit.contains("sachitPosology"));
    EXPECT_FALSE(visit.contains("vialRepeat"));
    EXPECT_EQ(visit["vialDays"], 14);
    EXPECT_EQ(visit["entryType"], "repeat");
    EXPECT_EQ(visit["appStatus"], "CHECKOUT");
    // Unlike an empty reference, a plain field missing from the previous visit is still written,
    // as null. The visit is const, so this lookup relies on the key being present.
    EXPECT_EQ(visit["rubrics2"], nullptr);

    // The credit puts "PAID AMOUNT FOR " in front of the description it is given and records the
    // payment method; the debit is marked with the source "Repeat".
    const Json credit = register_enquiry::repeatCredit(u"p1"_s, u"2026-03-01"_s, u"100500"_s, 70, u"D"_s, u"cash"_s);
    EXPECT_EQ(credit["transDescription"], "PAID AMOUNT FOR D");
    EXPECT_EQ(credit["transPaymentMethod"], "cash");
    EXPECT_EQ(
        register_enquiry::repeatDebit(u"p1"_s, u"2026-03-01"_s, u"100500"_s, 450, u"D"_s)["transSource"], "Repeat");
}

} // namespace
