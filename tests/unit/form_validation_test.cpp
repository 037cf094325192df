// Form rules with their fixed texts, the country-code rules, and what a form sends.

#include "../money_rounding_cases.h"
#include "../whole_number_cases.h"
#include "form_model.h"
#include "money_rules.h"
#include "number_format.h"
#include "whole_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>

namespace {

// Each test compares these word for word with what a rule answers. The first three are the rules'
// own answers: the required rule, the number and length rules, and the email rule return them
// without being handed a text, except where minLength is given one.
const QString requiredText = QStringLiteral("This is Required");
const QString invalidNumber = QStringLiteral("Invalid Number");
const QString invalidEmail = QStringLiteral("This field requires a valid email address.");
// Handed to minLength by the test, which expects it back unchanged; the same rule given
// invalidNumber answers with that instead, so a minimum length speaks with its caller's words.
const QString minimumSix = QStringLiteral("Minimum 6 Characters Required");

// One row of the rule tables: the rules run in the order listed against one value. The value is a
// QVariant so that a row can tell an unset value from an empty text, a switch that is off, or a
// zero.
struct Case {
    const char* label;
    std::vector<FieldValidator> rules;
    QVariant value;
    // No value means that the rules let the input pass; otherwise the exact message of the first
    // rule that refuses it.
    std::optional<QString> expected;
};

// Carries no state of its own, because a row holds the whole input and the expected answer. The
// Validators and MoneyFields suites both run through it, so a change to the test body below
// affects both tables.
class RuleTable : public testing::TestWithParam<Case> { };

TEST_P(RuleTable, AnswersWithTheFirstBrokenRule)
{
    const Case& c = GetParam();
    // The label is printed on failure because both suites are instantiated without a name
    // generator, so GoogleTest numbers their rows and the number alone would not tell which rule
    // broke.
    EXPECT_EQ(form_validators::firstFailure(c.rules, c.value), c.expected) << c.label;
}

using namespace form_validators;

// Format rules leave an empty text alone so that an optional field may stay blank: numeric() and
// email() pass it, and only a required() or minLength() beside them refuses it. With numeric()
// then required(), an empty text passes the first rule and gets the required message from the
// second. The required rule looks at the kind of value: unset, empty and blank texts are missing,
// while false, 0 and 0.0 are answers. Lengths include their limit: ten digits pass maxLength(10),
// eleven do not.
INSTANTIATE_TEST_SUITE_P(Validators, RuleTable,
    testing::Values(Case{"requiredText, empty", {required()}, QString(), requiredText},
        Case{"requiredText, spaces only", {required()}, QStringLiteral("   "), requiredText},
        Case{"requiredText, unset", {required()}, QVariant(), requiredText},
        Case{"requiredText, text", {required()}, QStringLiteral("Asha"), std::nullopt},
        Case{"requiredText, false switch counts as a value", {required()}, false, std::nullopt},
        Case{"requiredText, a number 0 counts as a value", {required()}, 0.0, std::nullopt},
        Case{"requiredText, a whole 0 counts as a value", {required()}, 0, std::nullopt},
        Case{"numeric, empty passes", {numeric()}, QString(), std::nullopt},
        Case{"numeric, digits", {numeric()}, QStringLiteral("0123"), std::nullopt},
        Case{"numeric, decimal", {numeric()}, QStringLiteral("12.5"), std::nullopt},
        Case{"numeric, letters", {numeric()}, QStringLiteral("12a"), invalidNumber},
        Case{"numeric, two points", {numeric()}, QStringLiteral("1.2.3"), invalidNumber},
        Case{"numeric then requiredText: empty is requiredText", {numeric(), required()}, QString(), requiredText},
        Case{"max length, at the limit", {maxLength(10)}, QStringLiteral("9876543210"), std::nullopt},
        Case{"max length, over", {maxLength(10)}, QStringLiteral("98765432101"), invalidNumber},
        Case{"min length, under, form's text", {minLength(6, minimumSix)}, QStringLiteral("12345"), minimumSix},
        Case{"min length, exactly", {minLength(6, minimumSix)}, QStringLiteral("123456"), std::nullopt},
        Case{"min length refuses empty", {numeric(), minLength(6, invalidNumber)}, QString(), invalidNumber},
        Case{"email, valid", {email()}, QStringLiteral("desk@city-clinic.in"), std::nullopt},
        Case{"email, empty passes", {email()}, QString(), std::nullopt},
        Case{"email, no at", {email()}, QStringLiteral("desk.city-clinic.in"), invalidEmail},
        Case{"email, two ats", {email()}, QStringLiteral("a@b@clinic.in"), invalidEmail},
        Case{"email, space", {email()}, QStringLiteral("desk @clinic.in"), invalidEmail},
        Case{"email, no domain dot", {email()}, QStringLiteral("desk@clinic"), invalidEmail},
        Case{"requiredText then email", {required(), email()}, QString(), requiredText}));

// Every money field refuses what the server would refuse: below its lowest, at a crore or beyond, a discount
// outside 0 to 100 %, judged on the amount as it is kept (rounded to paise).
INSTANTIATE_TEST_SUITE_P(MoneyFields, RuleTable,
    testing::Values(Case{"amount, nothing", form_rules::amount(), QString(), requiredText},
        Case{"amount, zero", form_rules::amount(), QStringLiteral("0"), std::nullopt},
        Case{"amount, paise", form_rules::amount(), QStringLiteral("739.88"), std::nullopt},
        Case{"amount, below zero", form_rules::amount(), QStringLiteral("-10"), invalidNumber},
        Case{"amount, a paisa below zero", form_rules::amount(), QStringLiteral("-0.01"), invalidNumber},
        Case{"amount, below half a paisa below zero", form_rules::amount(), QStringLiteral("-0.004"), std::nullopt},
        Case{"amount, just below a crore", form_rules::amount(), QStringLiteral("9999999.99"), std::nullopt},
        Case{"amount, a crore", form_rules::amount(), QStringLiteral("10000000"), invalidNumber},
        Case{"amount, far beyond", form_rules::amount(), QStringLiteral("99999999"), invalidNumber},
        Case{"amount, beyond in an exponent", form_rules::amount(), QStringLiteral("1e8"), invalidNumber},
        Case{"amount, letters", form_rules::amount(), QStringLiteral("12a"), invalidNumber},
        Case{"amount, not finite", form_rules::amount(), QStringLiteral("1e400"), invalidNumber},
        Case{"amount, blanked", form_rules::amount(), QStringLiteral("  "), requiredText},
        Case{"amount rule alone leaves blanks to the required rule", {form_rules::amountWithin(0)},
            QStringLiteral("  "), std::nullopt},
        Case{"day price, not set", form_rules::dayPrice(), QStringLiteral("-1"), std::nullopt},
        Case{"day price, below not set", form_rules::dayPrice(), QStringLiteral("-1.5"), invalidNumber},
        Case{"day price, between not set and 0", form_rules::dayPrice(), QStringLiteral("-0.5"), invalidNumber},
        Case{"day price, blanked", form_rules::dayPrice(), QString(), requiredText},
        Case{"discount, none", form_rules::percent(), QStringLiteral("0"), std::nullopt},
        Case{"discount, a share", form_rules::percent(), QStringLiteral("12.5"), std::nullopt},
        Case{"discount, all", form_rules::percent(), QStringLiteral("100"), std::nullopt},
        Case{"discount, over all", form_rules::percent(), QStringLiteral("250"), invalidNumber},
        Case{"discount, a hundredth over all", form_rules::percent(), QStringLiteral("100.01"), invalidNumber},
        Case{"discount, below none", form_rules::percent(), QStringLiteral("-5"), invalidNumber},
        Case{"discount, nothing", form_rules::percent(), QString(), requiredText}));

// The texts the stand-in refuses, from the table its own tests share: each refused at the field with its message,
// each kept one passing, and the figures computed from the amount as the server keeps it.
TEST(MoneyTexts, FieldsRefuseWhatTheServerRefusesAndKeepWhatItKeeps)
{
    using money_texts::Field;
    for (const auto& c : money_texts::cases) {
        const QString typed = QString::fromLatin1(c.typed);
        // The last branch takes whatever is neither an amount nor a day price, so a new kind of
        // field added to the shared table would be held to the percent rules until it gets a
        // branch here.
        const auto rules = c.field == Field::Amount ? form_rules::amount()
            : c.field == Field::DayPrice            ? form_rules::dayPrice()
                                                    : form_rules::percent();
        const auto failure = form_validators::firstFailure(rules, typed);
        // The message is wrapped in an optional because the two branches of the conditional need a
        // common type, and a bare nullopt and a QString have none. A refused text must give the
        // invalid number message, not just some failure.
        EXPECT_EQ(failure, c.kept ? std::nullopt : std::optional<QString>(invalidNumber)) << c.typed;
        // The stored figure is compared for kept texts alone; a refused text reaches no stored
        // amount to compare with.
        if (c.kept) {
            EXPECT_EQ(common_utils::keptAmount(typed), c.stored) << c.typed;
        }
    }
}

// The whole numbers of the table the stand-in's tests share: the client's range of each key is the server's, each
// end is kept and one past it refused at the field, and a kept text is read as the number the server stores.
TEST(WholeNumbers, FieldsRefuseWhatTheServerRefusesAndKeepWhatItKeeps)
{
    for (const whole_numbers::Range& expected : whole_numbers::ranges) {
        // Looked up by key and returned as a pointer, null for a key without a range. The
        // assertion after it ends the test on null, since the next checks read through the
        // pointer.
        const form_rules::WholeRange* range = form_rules::wholeRangeOf(QString::fromLatin1(expected.key));
        ASSERT_NE(range, nullptr) << expected.key;
        EXPECT_EQ(range->lowest, expected.lowest) << expected.key;
        EXPECT_EQ(range->highest, expected.highest) << expected.key;
    }
    // The cases at the ends of the ranges come from a function and the odd spellings from a fixed
    // array; joined in one list, both go through the same check below.
    std::vector<whole_numbers::Case> cases = whole_numbers::boundCases();
    cases.insert(cases.end(), std::begin(whole_numbers::texts), std::end(whole_numbers::texts));
    for (const whole_numbers::Case& c : cases) {
        const QString key = QString::fromStdString(c.key);
        const QString typed = QString::fromStdString(c.typed);
        // The rules are built from the key, so the same typed number can pass for one key and fail
        // for another, depending on the range found for it.
        const auto failure = form_validators::firstFailure(form_rules::whole(key), typed);
        EXPECT_EQ(failure, c.kept ? std::nullopt : std::optional<QString>(invalidNumber)) << c.key << " " << c.typed;
        if (c.kept) {
            // Reading the text is a separate step from judging it: a text could pass the rules and
            // still be turned into another number than the server stores, which the check on the
            // rules would not show.
            EXPECT_EQ(common_utils::wholeFromText(typed), c.stored) << c.key << " " << c.typed;
        }
    }
    // A blank field gets the required message rather than the number message, so the rules of a
    // whole number contain a check for emptiness that answers before the range does.
    EXPECT_EQ(form_validators::firstFailure(form_rules::whole(u"vialDays"), QString()), requiredText);
}

// A key of a patient type takes the range of its ending and names the type in words; a key of none has no range.
TEST(WholeNumbers, KeysOfThePatientTypesAndTheirWords)
{
    // Pairs a key with the words shown for it; empty words stand for a key that has no range.
    struct WordsCase {
        const char* key;
        const char* words;
    };
    // The first five keys have words, among them the type "basic", which reads "Basic Chronic".
    // The last four must find nothing: the ending without a type before it, in either case, a key
    // that is not a whole number, and "vialDaysX", where a known key is followed by one more
    // letter. A lookup that matched on the beginning of a key or ignored the missing type would
    // fail here.
    const WordsCase cases[] = {
        {"vialDays", "Vial No Of Days"},
        {"basicReactivationDays", "Basic Chronic Re-Activation Days"},
        {"nriSeriesTwoStart", "NRI Series Two Start"},
        {"caseAppHalfDayLimit", "Half Days Limit"},
        {"limitTill", "Series End Till"},
        {"ReactivationDays", ""},
        {"reactivationDays", ""},
        {"transAmount", ""},
        {"vialDaysX", ""},
    };
    for (const WordsCase& c : cases)
        EXPECT_EQ(form_rules::wholeWords(QString::fromLatin1(c.key)), QString::fromLatin1(c.words)) << c.key;
    // Pointers are compared, not bounds: keys of two patient types with the same ending must lead
    // to the very same range entry, so a change to that entry reaches both.
    EXPECT_EQ(form_rules::wholeRangeOf(u"advanceReactivationDays"), form_rules::wholeRangeOf(u"acuteReactivationDays"));
    EXPECT_EQ(form_rules::wholeRangeOf(u"ReactivationDays"), nullptr);
}

// One row for the rules that depend on the country code. A row tests either the postcode or the
// contact number, never both.
struct CountryCase {
    const char* label;
    const char* countryCode;
    // True picks the postcode rules, false the contact number rules.
    bool postcode;
    const char* value;
    // No value means accepted. Which message is expected matters too: an empty postcode is an
    // invalid number under code 91 but a missing value under 977.
    std::optional<QString> expected;
};

class CountryRules : public testing::TestWithParam<CountryCase> { };

TEST_P(CountryRules, IndianRulesOnlyForNinetyOne)
{
    const CountryCase& c = GetParam();
    const QString code = QString::fromLatin1(c.countryCode);
    // The contact number is asked for without the second argument, so these rows run with its
    // default, under which an empty number is refused for code 91. The test after the table passes
    // false to lift that.
    const auto rules = c.postcode ? form_rules::postcode(code) : form_rules::contactNumber(code);
    EXPECT_EQ(form_validators::firstFailure(rules, QString::fromUtf8(c.value)), c.expected) << c.label;
}

// The code has to be exactly "91": "+91" and an empty code are treated as foreign, so the three
// digits "123" pass for them and nine digits fail for 91. A foreign contact may have any length
// shown here but still has to be numeric, as "12ab" shows, whereas a foreign postcode may hold
// letters and a dash.
INSTANTIATE_TEST_SUITE_P(Contacts, CountryRules,
    testing::Values(CountryCase{"91: ten digits", "91", false, "9876543210", std::nullopt},
        CountryCase{"91: nine digits", "91", false, "987654321", invalidNumber},
        CountryCase{"91: eleven digits", "91", false, "98765432101", invalidNumber},
        CountryCase{"91: empty", "91", false, "", invalidNumber},
        CountryCase{"91: letters", "91", false, "98765abcde", invalidNumber},
        CountryCase{"977: any length", "977", false, "98765432101234", std::nullopt},
        CountryCase{"977: short", "977", false, "123", std::nullopt},
        CountryCase{"977: letters", "977", false, "12ab", invalidNumber},
        CountryCase{"+91 is not 91", "+91", false, "123", std::nullopt},
        CountryCase{"no code is not 91", "", false, "123", std::nullopt},
        CountryCase{"no code: free postcode", "", true, "KTM-44600", std::nullopt},
        CountryCase{"91: six-digit postcode", "91", true, "560001", std::nullopt},
        CountryCase{"91: five-digit postcode", "91", true, "56000", invalidNumber},
        CountryCase{"91: seven-digit postcode", "91", true, "5600011", invalidNumber},
        CountryCase{"91: empty postcode", "91", true, "", invalidNumber},
        CountryCase{"977: free postcode", "977", true, "KTM-44600", std::nullopt},
        CountryCase{"977: empty postcode", "977", true, "", requiredText}));

// Shares its name with the table above without a clash, because GoogleTest runs the instantiated
// table as Contacts/CountryRules.
TEST(CountryRules, AdditionalContactWithoutMinimumMayStayEmpty)
{
    // False drops the minimum length and leaves the maximum: an empty number passes, and eleven
    // digits are still refused.
    const auto rules = form_rules::contactNumber(QStringLiteral("91"), false);
    EXPECT_EQ(form_validators::firstFailure(rules, QString()), std::nullopt);
    EXPECT_EQ(form_validators::firstFailure(rules, QStringLiteral("98765432101")), invalidNumber);
}

// Walks one form through its life: untouched, validated with a missing name, corrected by edits,
// then read out for sending. The steps build on each other, so their order matters.
TEST(FormModelTest, EditsValidateAndFormSendsEachFieldsOwnValue)
{
    FormModel form;
    int handled = 0;
    // The reference is used after four more fields have been added, so the form has to keep its
    // fields at a fixed address while it grows.
    FormField& name = form.add(QStringLiteral("staffName"), FormField::Kind::Text, QStringLiteral("Name"))
                          .rules({form_validators::required()})
                          .onChange([&](FormField&) { ++handled; });
    // The starting value is a text although the field is a number field; it already satisfies both
    // rules, which leaves the name as the one field that fails the first validation.
    FormField& fee = form.add(QStringLiteral("fee"), FormField::Kind::Number, QStringLiteral("Fee"))
                         .initial(QStringLiteral("250"))
                         .rules({form_validators::numeric(), form_validators::required()});
    form.add(QStringLiteral("isActive"), FormField::Kind::Switch).initial(true);
    // A heading is part of the form's order but holds no value, and the JSON expected at the end
    // has no key for it.
    form.add(QStringLiteral("heading"), FormField::Kind::Heading, QStringLiteral("Card"));
    form.add(QStringLiteral("level"), FormField::Kind::DropDown)
        .initial(2)
        .choices({QVariantMap{{QStringLiteral("label"), QStringLiteral("Admin")}, {QStringLiteral("value"), 2}}});

    // A required field that nobody has touched shows no error yet, although it is empty; the
    // message appears once validate() runs.
    EXPECT_TRUE(name.errorText().isEmpty());
    int focusAsked = 0;
    QObject::connect(&name, &FormField::focusRequested, [&] { ++focusAsked; });
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(name.errorText(), requiredText);
    EXPECT_EQ(focusAsked, 1);

    // An edit calls the handler once and checks the rules again at once, so the message left by
    // validate() goes away without a second validation.
    name.edit(QStringLiteral("Asha"));
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(name.errorText().isEmpty());
    // The same check works the other way: a wrong text is marked while it is being typed, before
    // the form is validated.
    fee.edit(QStringLiteral("2x"));
    EXPECT_EQ(fee.errorText(), invalidNumber);
    fee.edit(QStringLiteral("300"));
    EXPECT_TRUE(form.validate());

    // Values keep the type their field holds: the fee goes out as the text "300", as typed, the
    // switch as a boolean and the choice as a whole number.
    const mivora::Json expected = {{"staffName", "Asha"}, {"fee", "300"}, {"isActive", true}, {"level", 2}};
    EXPECT_EQ(form.values(), expected);
    EXPECT_EQ(form.values().dump(), expected.dump()); // in field order
}

// Of several wrong fields every one shows its words, and the first of them in the form's order takes the focus.
TEST(FormModelTest, TheFirstWrongFieldTakesTheFocus)
{
    FormModel form;
    // A correct field stands first on purpose: focus has to go to the first field that fails, not
    // simply to the first of the form.
    form.add(QStringLiteral("staffName"), FormField::Kind::Text).initial(QStringLiteral("Asha"));
    FormField& fee = form.add(QStringLiteral("fee"), FormField::Kind::Number)
                         .initial(QStringLiteral("2x"))
                         .rules({form_validators::numeric()});
    FormField& contact
        = form.add(QStringLiteral("contact"), FormField::Kind::Text).rules({form_validators::required()});
    // Counted per field, since both are wrong: a single counter could not tell whether the right
    // one was asked.
    int feeFocus = 0;
    int contactFocus = 0;
    QObject::connect(&fee, &FormField::focusRequested, [&] { ++feeFocus; });
    QObject::connect(&contact, &FormField::focusRequested, [&] { ++contactFocus; });
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(fee.errorText(), invalidNumber);
    EXPECT_EQ(contact.errorText(), requiredText);
    EXPECT_EQ(feeFocus, 1);
    EXPECT_EQ(contactFocus, 0);
}

// A field's prompt (a new file number) takes digits alone, and nothing while the field is disabled.
TEST(FormModelTest, APromptTakesOnlyDigits)
{
    FormModel form;
    QStringList answered;
    // The handler records what reaches it, so the list shows both that refused texts never arrive
    // and in which form an accepted one does.
    FormField& fileNumber = form.add(QStringLiteral("regNo"), FormField::Kind::Text)
                                .endPrompt(QStringLiteral("Change"), QStringLiteral("File Number"),
                                    [&](FormField&, const QString& digits) {
                                        answered << digits;
                                        return true;
                                    });
    // Nothing is trimmed or read as a number first: " 12" fails for its space, and "1e3" fails
    // although it could be parsed as 1000. An empty answer is refused as well.
    for (const QString& typed : {QString(), QStringLiteral("12a"), QStringLiteral("-5"), QStringLiteral("1.5"),
             QStringLiteral(" 12"), QStringLiteral("1e3")}) {
        EXPECT_FALSE(fileNumber.answerPrompt(typed)) << typed.toStdString();
    }
    EXPECT_TRUE(answered.isEmpty());
    // The leading zeros arrive at the handler, so the answer is passed on as text; a trip through
    // a number would turn "0042" into 42.
    EXPECT_TRUE(fileNumber.answerPrompt(QStringLiteral("0042")));
    EXPECT_EQ(answered, QStringList{QStringLiteral("0042")});
    fileNumber.setEnabled(false);
    // "7" would be accepted on an enabled field. Refused here, it must also leave the handler
    // uncalled, which the unchanged size of the list confirms.
    EXPECT_FALSE(fileNumber.answerPrompt(QStringLiteral("7")));
    EXPECT_EQ(answered.size(), 1);
}

TEST(FormModelTest, DisabledFieldsAreNotHeldToTheirRules)
{
    FormModel form;
    // Empty and required, so it would fail if it were checked. Enabling it again brings the
    // failure back, which shows that the rule is skipped while disabled and not dropped.
    FormField& field = form.add(QStringLiteral("x"), FormField::Kind::Text).rules({form_validators::required()});
    field.setEnabled(false);
    EXPECT_TRUE(form.validate());
    field.setEnabled(true);
    EXPECT_FALSE(form.validate());
}

TEST(FormModelTest, HiddenFieldsAreNeitherCheckedNorSent)
{
    FormModel form;
    UploadSlot photo(nullptr);
    // This field is visible, yet the expected JSON has no "photo" key: an image field with an
    // upload area adds nothing to the form's values here.
    form.add(QStringLiteral("photo"), FormField::Kind::Image).uploadArea(&photo, QStringLiteral("profilePicture"));
    form.add(QStringLiteral("staffName"), FormField::Kind::Text).initial(QStringLiteral("Asha"));
    // Hidden from the start while empty and required, so the first validation succeeds only if
    // hidden fields are skipped.
    FormField& password = form.add(QStringLiteral("staffPassword"), FormField::Kind::Password)
                              .rules({form_validators::required()})
                              .hidden();
    EXPECT_TRUE(form.validate());
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(form.values(), (mivora::Json{{"staffName", "Asha"}}));

    password.setVisible(true);
    EXPECT_FALSE(form.validate());
    password.edit(QStringLiteral("secret1"));
    EXPECT_EQ(form.values(), (mivora::Json{{"staffName", "Asha"}, {"staffPassword", "secret1"}}));

    // Typed, then hidden again: the text stays in the field but is not sent.
    password.setVisible(false);
    EXPECT_TRUE(password.errorText().isEmpty());
    EXPECT_EQ(form.values(), (mivora::Json{{"staffName", "Asha"}}));
}

// A choice sends the value as it was last chosen: a whole number picked over the same amount read as a real
// (a stored 2.0) is sent whole, and the real again as a real.
TEST(FormModelTest, AChoiceSendsTheTypeItWasLastGiven)
{
    FormModel form;
    FormField& level = form.add(QStringLiteral("level"), FormField::Kind::DropDown)
                           .initial(2.0)
                           .choices({QVariantMap{{QStringLiteral("label"), QStringLiteral("Admin")},
                               {QStringLiteral("value"), 2}}});
    // Compared as text because the type is the point: 2.0 and 2 are the same amount and differ
    // only in how they are written out.
    EXPECT_EQ(level.sendValue().dump(), "2.0");
    // An edit that took 2 for no change from 2.0 would leave the old type in place and still send
    // "2.0".
    level.edit(2);
    EXPECT_EQ(level.sendValue().dump(), "2");
    level.edit(2.0);
    EXPECT_EQ(level.sendValue().dump(), "2.0");
}

// One stored value with what a choice field should make of it, where an index of -1 and a null in
// the JSON both mean that nothing is chosen.
struct ChoiceCase {
    const char* name;
    QVariant stored;
    int index;
    mivora::Json sent;
};

class ChoiceTable : public ::testing::TestWithParam<ChoiceCase> { };

// A stored value that is not among the items shows no choice, sends null and fails "required".
TEST_P(ChoiceTable, StoredValueOutsideTheItemsIsNoChoice)
{
    const ChoiceCase& c = GetParam();
    // Both kinds of drop-down have to agree, so each row runs through the two with a fresh form.
    for (const FormField::Kind kind : {FormField::Kind::DropDown, FormField::Kind::SearchableDropDown}) {
        FormModel form;
        FormField& field = form.add(QStringLiteral("defaultPaymentMethod"), kind)
                               .initial(c.stored)
                               .choices({QVariantMap{{QStringLiteral("label"), QStringLiteral("Cash")},
                                             {QStringLiteral("value"), QStringLiteral("pm1")}},
                                   QVariantMap{{QStringLiteral("label"), QStringLiteral("Card")},
                                       {QStringLiteral("value"), QStringLiteral("pm2")}}})
                               .rules({form_validators::required()});
        EXPECT_EQ(field.choiceIndex(), c.index) << c.name;
        EXPECT_EQ(field.sendValue(), c.sent) << c.name;
        // The required rule has to judge the choice and not the stored text: "pm9" is not empty,
        // yet it fails because no item carries it.
        EXPECT_EQ(form.validate(), c.index >= 0) << c.name;
        if (c.index < 0) {
            EXPECT_EQ(field.errorText(), requiredText);
            // Picking an existing item has to repair the field completely: validation passes and
            // the new value is sent in place of the null.
            field.edit(QStringLiteral("pm2"));
            EXPECT_TRUE(form.validate());
            EXPECT_EQ(form.values(), (mivora::Json{{"defaultPaymentMethod", "pm2"}}));
        }
    }
}

// "pm2" is the second item, hence index 1. The stored number 1 must not be taken for that
// position, nor matched to a text value, so it ends as no choice.
INSTANTIATE_TEST_SUITE_P(Choices, ChoiceTable,
    ::testing::Values(ChoiceCase{"known", QStringLiteral("pm2"), 1, "pm2"},
        ChoiceCase{"empty", QStringLiteral(""), -1, nullptr}, ChoiceCase{"absent", QVariant(), -1, nullptr},
        ChoiceCase{"removed method", QStringLiteral("pm9"), -1, nullptr},
        ChoiceCase{"number for a text value", 1, -1, nullptr}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "removed
        // method" becomes "removed_method". The names also have to differ from each other.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace
