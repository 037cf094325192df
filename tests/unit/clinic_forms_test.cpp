// The clinic-settings forms built from a clinic record: their fields and rules by country code, the preset
// texts and what typing may do to them, and the update each form sends.

#include "clinic_forms.h"

#include "business_info.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace {

// Builds the clinic details form and the presets form from one fixture record and checks the texts
// they start with, the message under a field after an edit, and the request a save sends.
// fixtureClinic() gives the record and choices() the drop-down lists; a test changes the record
// before it builds the form, because the form takes its values and rules from it then. Two tables,
// PresetTyping and ClinicRules, drive fields through edit() and read back the value or the error.
// The save tests go through saveRequest and compare keys in order.
const QString requiredText = u"This is Required"_s;
const QString invalidNumber = u"Invalid Number"_s;

// Throws instead of asserting, because ASSERT_* can only be used in a function that returns void;
// the exception fails the calling test. Each call reads the file again, so a test may change its
// copy freely.
mivora::BusinessInfo fixtureClinic()
{
    QFile file(QStringLiteral(MIVORA_FIXTURES_DIR "/business_info.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("fixture missing");
    return mivora::business_info::businessInfoFromJson(file.readAll().toStdString());
}

// Label and value are the same text here, so what a person picks is also what the form stores and
// sends.
QVariantList items(std::initializer_list<const char*> values)
{
    QVariantList out;
    for (const char* value : values)
        out << QVariantMap{{u"label"_s, QString::fromUtf8(value)}, {u"value"_s, QString::fromUtf8(value)}};
    return out;
}

clinic_forms::Choices choices()
{
    clinic_forms::Choices out;
    out.states = items({"Kerala", "Punjab", "West Bengal"});
    out.accountTypes = items({"Saving", "Current"});
    out.languages = items({"HINDI", "PUNJABI", "ENGLISH"});
    // Payment methods differ from the other lists: the value is an id and the label only what is
    // shown. A form therefore holds "659e3cec64b2f0c19e0003cf" for Cash, and a test must edit the
    // field with the id, not the label.
    out.paymentMethods = {QVariantMap{{u"label"_s, u"Cash"_s}, {u"value"_s, u"659e3cec64b2f0c19e0003cf"_s}},
        QVariantMap{{u"label"_s, u"UPI"_s}, {u"value"_s, u"659e3cec64b2f0c19e0003d0"_s}}};
    return out;
}

// Returns the keys in the order the object holds them, so comparing the result checks the order of
// the fields as well as their names.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items())
        out.push_back(key);
    return out;
}

// These are in the order the form sends them. profileImage is not among them, because it comes
// from an argument of saveRequest and not from a field; the test puts it in front.
const std::vector<std::string> clinicFieldKeys{"businessName", "businessContact", "businessAdditionalContact",
    "businessWebsite", "businessEmail", "ownerName", "address", "pinCode", "city", "state", "country", "mapLocation",
    "twitterBusiness", "facebookBusiness", "instagramBusiness", "whatsappBusiness", "bankName", "bankBranchName",
    "bankType", "bankHolder", "bankNumber", "bankIfsc", "invoiceWishes", "businessTagline", "termsConditions"};

TEST(PresetText, RealsAlwaysCarryAFractionIntegersNever)
{
    // The argument's type decides the text, not its value: the double 0.0 gives "0.0" while the
    // integer 0 further down gives "0".
    EXPECT_EQ(clinic_forms::presetText(500.0), u"500.0"_s);
    EXPECT_EQ(clinic_forms::presetText(0.5), u"0.5"_s);
    EXPECT_EQ(clinic_forms::presetText(0.0), u"0.0"_s);
    EXPECT_EQ(clinic_forms::presetText(1250.75), u"1250.75"_s);
    EXPECT_EQ(clinic_forms::presetText(100000.0), u"100000.0"_s); // never 1e+05
    EXPECT_EQ(clinic_forms::presetText(std::int64_t{30}), u"30"_s);
    EXPECT_EQ(clinic_forms::presetText(std::int64_t{0}), u"0"_s);
}

TEST(PresetText, PointsLeftAtAnEndAreCompletedWhenSent)
{
    // Only a bare point at an end is repaired: "500." loses it and ".5" gains a zero in front.
    // "500.0" is not shortened, and an empty text stays empty instead of becoming "0".
    EXPECT_EQ(clinic_forms::numericText(u"500."_s), u"500"_s);
    EXPECT_EQ(clinic_forms::numericText(u".5"_s), u"0.5"_s);
    EXPECT_EQ(clinic_forms::numericText(u"500.0"_s), u"500.0"_s);
    EXPECT_EQ(clinic_forms::numericText(u"120"_s), u"120"_s);
    EXPECT_EQ(clinic_forms::numericText(QString()), QString());
}

struct TypingCase {
    const char* label;
    const char* start;
    std::vector<const char*> edits; // the field's text after each keystroke, as the editor hands it over
    // The text the field must hold after the last edit, with refused edits already undone.
    const char* shown;
};

class PresetTyping : public testing::TestWithParam<TypingCase> { };

TEST_P(PresetTyping, AddsDigitsOnly)
{
    const TypingCase& c = GetParam();
    FormModel form;
    FormField& field = form.add(u"acuteConsultation"_s, FormField::Kind::Number).initial(QString::fromUtf8(c.start));
    clinic_forms::acceptDigitsOnly(field);
    // Each edit hands over the whole text, not one character. A refused edit puts back the text
    // from before it, and the next one is judged against that.
    for (const char* edit : c.edits)
        field.edit(QString::fromUtf8(edit));
    EXPECT_EQ(field.value().toString(), QString::fromUtf8(c.shown)) << c.label;
}

// The rule compares the new text with the old one. From "500.0", "5000" only drops the point and
// is kept; "50.00" then brings a point into a text without one and is undone, leaving "5000". The
// minus in "-1" survives because it was there before the edit, which adds just the digit 2.
INSTANTIATE_TEST_SUITE_P(Edits, PresetTyping,
    testing::Values(TypingCase{"digits after the point", "500.0", {"500.05"}, "500.05"},
        TypingCase{"digits before the point", "500.0", {"5500.0"}, "5500.0"},
        TypingCase{"a letter is undone", "500.0", {"500.0a"}, "500.0"},
        TypingCase{"a second point is undone", "500.0", {"50.0.0"}, "500.0"},
        TypingCase{"the point may be deleted", "500.0", {"500.", "500"}, "500"},
        TypingCase{"a deleted point cannot come back", "500.0", {"5000", "50.00"}, "5000"},
        TypingCase{"no point into an integer", "30", {"30."}, "30"},
        TypingCase{"cleared, then digits", "30", {"", "4", "45"}, "45"},
        TypingCase{"a pasted text with a letter is undone whole", "30", {"3012x4"}, "30"},
        TypingCase{"a minus already there stays", "-1", {"-12"}, "-12"}));

// The clinic's details with Indian and other rules: the message under a field after a person's edit.
struct RuleCase {
    const char* label;
    const char* countryCode;
    const char* key;
    const char* value;
    // With nullopt the field must show no error; the test compares it as an empty text.
    std::optional<QString> message;
};

class ClinicRules : public testing::TestWithParam<RuleCase> { };

TEST_P(ClinicRules, MessageAfterAnEdit)
{
    const RuleCase& c = GetParam();
    mivora::BusinessInfo clinic = fixtureClinic();
    // Set before the form is built, because the fields and their rules are chosen from the country
    // code at that point.
    clinic.countryCode = c.countryCode;
    // Declared before the form, which is given its address: locals are destroyed in reverse order,
    // so the slot outlives the form.
    UploadSlot logo(nullptr);
    std::unique_ptr<FormModel> form(clinic_forms::clinicInfoForm(clinic, choices(), &logo));
    FormField* field = form->field(QString::fromLatin1(c.key));
    // An assertion and not an expectation, because a mistyped key in the table gives a null field
    // that the next line would dereference.
    ASSERT_TRUE(field) << c.key;
    // The edit alone must bring up the message; validate() is not called here.
    field->edit(QString::fromUtf8(c.value));
    EXPECT_EQ(field->errorText(), c.message.value_or(QString())) << c.label;
}

// Under 91 the main contact needs exactly ten digits, and an empty one gets the number message,
// not the required one. The additional contact is only limited upwards: none or nine digits pass,
// eleven fail. Under 977 length no longer counts, so "123" and an empty contact pass, and the
// postcode and state take free text but may not be empty.
INSTANTIATE_TEST_SUITE_P(CountryCodes, ClinicRules,
    testing::Values(RuleCase{"91: ten-digit contact", "91", "businessContact", "9876543210", std::nullopt},
        RuleCase{"91: nine-digit contact", "91", "businessContact", "987654321", invalidNumber},
        RuleCase{"91: eleven-digit contact", "91", "businessContact", "98765432101", invalidNumber},
        RuleCase{"91: empty contact", "91", "businessContact", "", invalidNumber},
        RuleCase{"91: empty additional contact", "91", "businessAdditionalContact", "", std::nullopt},
        RuleCase{"91: nine-digit additional contact", "91", "businessAdditionalContact", "987654321", std::nullopt},
        RuleCase{
            "91: eleven-digit additional contact", "91", "businessAdditionalContact", "98765432101", invalidNumber},
        RuleCase{"91: six-digit postcode", "91", "pinCode", "560001", std::nullopt},
        RuleCase{"91: five-digit postcode", "91", "pinCode", "56000", invalidNumber},
        RuleCase{"91: empty postcode", "91", "pinCode", "", invalidNumber},
        RuleCase{"91: listed state", "91", "state", "Kerala", std::nullopt},
        RuleCase{"91: no state", "91", "state", "", requiredText},
        RuleCase{"977: any contact length", "977", "businessContact", "98765432101234", std::nullopt},
        RuleCase{"977: short contact", "977", "businessContact", "123", std::nullopt},
        RuleCase{"977: empty contact", "977", "businessContact", "", std::nullopt},
        RuleCase{"977: free-text postcode", "977", "pinCode", "KTM-44600", std::nullopt},
        RuleCase{"977: empty postcode", "977", "pinCode", "", requiredText},
        RuleCase{"977: any state", "977", "state", "Bagmati", std::nullopt},
        RuleCase{"977: no state", "977", "state", "", requiredText},
        RuleCase{"e-mail", "91", "businessEmail", "care.clinic.in", u"This field requires a valid email address."_s},
        RuleCase{"no e-mail", "91", "businessEmail", "", requiredText},
        RuleCase{"no owner", "91", "ownerName", "", requiredText},
        RuleCase{"website is free", "91", "businessWebsite", "", std::nullopt}));

TEST(ClinicInfoForm, ControlsFollowTheCountryCode)
{
    mivora::BusinessInfo clinic = fixtureClinic();
    UploadSlot logo(nullptr);
    std::unique_ptr<FormModel> india(clinic_forms::clinicInfoForm(clinic, choices(), &logo));
    EXPECT_EQ(india->field(u"state"_s)->kind(), FormField::Kind::SearchableDropDown);
    EXPECT_EQ(india->field(u"state"_s)->items(), choices().states);
    EXPECT_EQ(india->field(u"state"_s)->hint(), u"Select State"_s);
    EXPECT_EQ(india->field(u"pinCode"_s)->kind(), FormField::Kind::Number);

    // Changes only the form built next; the first one keeps the controls it was built with.
    clinic.countryCode = "977";
    std::unique_ptr<FormModel> nepal(clinic_forms::clinicInfoForm(clinic, choices(), &logo));
    EXPECT_EQ(nepal->field(u"state"_s)->kind(), FormField::Kind::Text);
    // As a text field the state starts from the record's own text, with no list to match it
    // against.
    EXPECT_EQ(nepal->field(u"state"_s)->value().toString(), u"Punjab"_s);
    EXPECT_EQ(nepal->field(u"pinCode"_s)->kind(), FormField::Kind::Text);
}

TEST(ClinicInfoForm, LettersCannotBeTypedIntoContactNumbers)
{
    UploadSlot logo(nullptr);
    std::unique_ptr<FormModel> form(clinic_forms::clinicInfoForm(fixtureClinic(), choices(), &logo));
    FormField* contact = form->field(u"businessContact"_s);
    // Eleven digits: the typing rule lets them in, and only the length rule objects. The letter in
    // the next edit is undone, so the field falls back to these eleven digits and still shows the
    // length message.
    contact->edit(u"98765000012"_s);
    contact->edit(u"98765000012a"_s);
    EXPECT_EQ(contact->value().toString(), u"98765000012"_s);
    EXPECT_EQ(contact->errorText(), invalidNumber);
}

TEST(ClinicInfoForm, StartsFromTheRecordAndSendsOnlyItsOwnFields)
{
    mivora::BusinessInfo clinic = fixtureClinic();
    int n = 0;
    // Each secret gets its own text, "secret-1-value" to "secret-7-value", with a shared
    // beginning, so a single search at the end finds any of them and the dump shows which one it
    // was.
    for (mivora::Secret* secret : {&clinic.mailPass, &clinic.appId, &clinic.appAuthId, &clinic.mailUser,
             &clinic.mailNamespace, &clinic.smsSenderId, &clinic.whatsappSenderId})
        *secret = mivora::Secret("secret-" + std::to_string(++n) + "-value");
    UploadSlot logo(nullptr);
    std::unique_ptr<FormModel> form(clinic_forms::clinicInfoForm(clinic, choices(), &logo));
    // Ten digits satisfy the limit, so validate() can pass. The field now differs from the record,
    // which is why the loop below skips it.
    form->field(u"businessAdditionalContact"_s)->edit(u"9876500002"_s); // the fixture's has eleven digits
    EXPECT_TRUE(form->validate());

    const FormRequest request = clinic_forms::saveRequest(clinic_forms::clinicKind, *form, u"logo.webp"_s, clinic.id);
    EXPECT_EQ(request.operation, u"common/updateOne"_s);
    EXPECT_EQ(request.method, u"PUT"_s);
    // The order of the keys is part of the check, here and for useData below.
    EXPECT_EQ(keysOf(request.body),
        (std::vector<std::string>{"useModel", "useWhere", "useMessage", "useData", "useUpdateWhere"}));
    EXPECT_EQ(request.body["useModel"], "BusinessInfo");
    EXPECT_EQ(request.body["useWhere"], (Json{{"status", 1}}));
    EXPECT_EQ(request.body["useMessage"], "Clinic Info");
    EXPECT_EQ(request.body["useUpdateWhere"], clinic.id.str());

    const Json& data = request.body["useData"];
    std::vector<std::string> expected{"profileImage"};
    expected.insert(expected.end(), clinicFieldKeys.begin(), clinicFieldKeys.end());
    EXPECT_EQ(keysOf(data), expected);
    EXPECT_EQ(data["profileImage"], "logo.webp");
    const Json record = clinic.toJson();
    for (const std::string& key : clinicFieldKeys) {
        if (key == "businessAdditionalContact")
            continue;
        // Compared with the record's own JSON, so an untouched field must go out exactly as it was
        // stored.
        EXPECT_EQ(data[key], record[key]) << key;
    }
    // The messaging secrets are in the record but go nowhere.
    const std::string sent = request.body.dump();
    // Searches the whole body, not just useData, so a secret under any key would be found.
    EXPECT_EQ(sent.find("secret-"), std::string::npos) << sent;
}

TEST(ClinicInfoForm, AStateOffTheListShowsNoChoiceAndIsRequired)
{
    mivora::BusinessInfo clinic = fixtureClinic();
    // The list holds "Punjab", so this shows that a state must match an entry in full; a shared
    // beginning does not select it.
    clinic.state = "Punjab Province";
    clinic.bankType = "";
    UploadSlot logo(nullptr);
    std::unique_ptr<FormModel> form(clinic_forms::clinicInfoForm(clinic, choices(), &logo));
    EXPECT_TRUE(form->field(u"state"_s)->value().isNull());
    EXPECT_TRUE(form->field(u"bankType"_s)->value().isNull());
    // Neither field has been edited, so validate() has to run before their messages are read.
    EXPECT_FALSE(form->validate());
    EXPECT_EQ(form->field(u"state"_s)->errorText(), requiredText);
    EXPECT_EQ(form->field(u"bankType"_s)->errorText(), requiredText);
}

// Sent in this order. Unlike the clinic form's data, the list has no profileImage, although the
// test passes a picture name to saveRequest as well.
const std::vector<std::string> presetKeys{"acuteConsultation", "acuteDaily", "acuteReactivationDays",
    "acuteReactivationCharges", "basicConsultation", "basicDaily", "basicReactivationDays", "basicReactivationCharges",
    "advanceConsultation", "advanceDaily", "advanceReactivationDays", "advanceReactivationCharges", "nriConsultation",
    "nriDaily", "nriReactivationDays", "nriReactivationCharges", "basicCaseAppAdvance", "advanceCaseAppAdvance",
    "caseAppFullDayLimit", "caseAppHalfDayLimit", "generalVisitCharges", "medicineChargeDays", "preferredLanguage",
    "defaultPaymentMethod", "askFutureApp", "allowOldReg", "editCostPerDay", "editMedicineDays", "medAfterPay",
    "openWhatsApp", "hideSachit", "mutePharmacyNotify", "whatsappOnRegister", "whatsappOnApp", "whatsappOnCaseApp",
    "whatsappIfBalance", "whatsappOnCalendarModify", "whatsappOnAppReminder", "whatsappOnBirthday",
    "whatsappOnAnniversary", "smsOnRegister", "smsOnPayment", "emailOnLogin", "printLogo", "printBankDetails"};

TEST(SoftwarePresetForm, SendsItsFortyFiveFieldsAsTheRecordHoldsThem)
{
    mivora::BusinessInfo clinic = fixtureClinic();
    // A charge below one shows that the fraction survives the way from record to field to request:
    // 0.5 must arrive as the text "0.5".
    clinic.acuteDaily = 0.5;
    std::unique_ptr<FormModel> form(clinic_forms::softwarePresetForm(clinic, choices()));
    EXPECT_TRUE(form->validate());

    const FormRequest request = clinic_forms::saveRequest(clinic_forms::presetsKind, *form, u"logo.webp"_s, clinic.id);
    EXPECT_EQ(request.body["useMessage"], "Presets Info");
    const Json& data = request.body["useData"];
    // Stops the test on a mismatch, because the lines below index a const object, where a key has
    // to exist.
    ASSERT_EQ(keysOf(data), presetKeys);
    // Numbers travel as texts in the form presetText gives them: the charge 300 as "300.0", the
    // day count 30 as "30". The switches further down stay booleans.
    EXPECT_EQ(data["acuteConsultation"], "300.0");
    EXPECT_EQ(data["acuteDaily"], "0.5");
    EXPECT_EQ(data["acuteReactivationDays"], "30");
    EXPECT_EQ(data["basicConsultation"], "1500.0");
    EXPECT_EQ(data["caseAppHalfDayLimit"], "5");
    EXPECT_EQ(data["generalVisitCharges"], "200.0");
    EXPECT_EQ(data["preferredLanguage"], "PUNJABI");
    EXPECT_EQ(data["defaultPaymentMethod"], "659e3cec64b2f0c19e0003cf");
    EXPECT_EQ(data["askFutureApp"], true);
    EXPECT_EQ(data["whatsappIfBalance"], false);
    EXPECT_EQ(data["printLogo"], true);
}

TEST(SoftwarePresetForm, ANumberFieldRefusesEmptyAndUnknownDropDownsShowNoChoice)
{
    mivora::BusinessInfo clinic = fixtureClinic();
    // An empty id and a language that is not on the list must both end as a null value, so the
    // person has to choose and the old value is not sent on unnoticed.
    clinic.defaultPaymentMethod = "";
    clinic.preferredLanguage = "GERMAN";
    std::unique_ptr<FormModel> form(clinic_forms::softwarePresetForm(clinic, choices()));
    FormField* method = form->field(u"defaultPaymentMethod"_s);
    FormField* language = form->field(u"preferredLanguage"_s);
    EXPECT_TRUE(method->value().isNull());
    EXPECT_TRUE(language->value().isNull());
    EXPECT_EQ(method->items(), choices().paymentMethods);

    FormField* days = form->field(u"basicReactivationDays"_s);
    // Clearing a number field is accepted as typing but gives the required message at once, and
    // the hint "-" stands in for the missing number.
    days->edit(QString());
    EXPECT_EQ(days->errorText(), requiredText);
    EXPECT_EQ(days->hint(), u"-"_s);
    // The two drop-downs were not touched, so their messages are read after validate(), which
    // checks the whole form and not just the edited field.
    EXPECT_FALSE(form->validate());
    EXPECT_EQ(method->errorText(), requiredText);
    EXPECT_EQ(language->errorText(), requiredText);

    days->edit(u"45"_s);
    // The id of UPI, since the field stores an item's value and not its label. With all three
    // fields filled again, the same form must pass.
    method->edit(u"659e3cec64b2f0c19e0003d0"_s);
    language->edit(u"ENGLISH"_s);
    EXPECT_TRUE(form->validate());
}

} // namespace
