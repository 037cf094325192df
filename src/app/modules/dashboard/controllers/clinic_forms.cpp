/*
 * Builds the clinic details form and the software preset form from a BusinessInfo record, and
 * turns a filled form into an update request. The field keys tie the two directions together,
 * since saveRequest sends the form's values under the same keys. Preset numbers travel as text:
 * presetText writes them into the fields, acceptDigitsOnly guards the edits and numericText tidies
 * them for sending. A new preset number therefore needs its key in presetNumberKeys as well as a
 * field in the form.
 */
#include "clinic_forms.h"

#include "build_settings.h"
#include "common_models.h"
#include "controller_utils.h"
#include "money_rules.h"
#include "number_format.h"
#include "variant_list_model.h"
#include "whole_rules.h"

#include <QHash>

#include <memory>

using common_models::IconGlyph;
using mivora::BusinessInfo;
using mivora::Json;
using Kind = FormField::Kind;
using namespace Qt::StringLiterals;

namespace clinic_forms {

namespace {

using controller_utils::text;

IconGlyph material(char32_t codePoint)
{
    return {u"MaterialIcons"_s, codePoint, {}};
}

// Code points belong to their font: one meant for this family would show another glyph, or none,
// in the other.
IconGlyph fontAwesome(char32_t codePoint)
{
    return {u"FontAwesome"_s, codePoint, {}};
}

// One card: its header row.
void card(FormModel& form, const QString& name, const QString& title, const IconGlyph& icon)
{
    form.add(name, Kind::Heading, title).leadingIcon(icon);
}

// The part is how many such fields share a row, so 3 puts three side by side. The field is
// returned so that callers can chain hints, icons and rules.
FormField& textField(FormModel& form, const QString& key, const QString& label, const std::string& value, int part)
{
    return form.add(key, Kind::Text, label).initial(text(value)).inPart(part);
}

FormField& numberField(FormModel& form, const QString& key, const QString& label, const QString& value, int part)
{
    FormField& field = form.add(key, Kind::Number, label).initial(value).inPart(part);
    // This must follow initial(), because acceptDigitsOnly takes the field's current text as the
    // first accepted one. Called earlier, it would start from an empty text and refuse the decimal
    // point of a stored amount.
    acceptDigitsOnly(field);
    return field;
}

// A preset number field: numeric, then required; hint "-"; four to a row.
FormField& presetField(FormModel& form, const QString& key, const QString& label, const QString& value)
{
    return numberField(form, key, label, value, 4)
        .hintText(u"-"_s)
        .rules({form_validators::numeric(), form_validators::required()});
}

// A preset whole number: within its key's range as well.
void presetWhole(FormModel& form, const QString& key, const QString& label, const QString& value)
{
    // The key serves twice, as the field's name and as the way wholeIn finds the range, so a
    // renamed field needs its range under the new name.
    presetField(form, key, label, value)
        .rules({form_validators::numeric(), form_validators::required(), form_rules::wholeIn(key)});
}

// A preset amount of money: below the server's bound as well.
void presetAmount(FormModel& form, const QString& key, const QString& label, const QString& value)
{
    presetField(form, key, label, value)
        .rules({form_validators::numeric(), form_validators::required(), form_rules::amountWithin(0)});
}

void switchField(FormModel& form, const QString& key, const QString& label, bool value)
{
    // No rule is attached, since a switch holds true or false from the start.
    form.add(key, Kind::Switch, label).initial(value).inPart(3);
}

FormField& dropDown(FormModel& form, const QString& key, const QString& label, const QVariantList& items,
    const std::string& value, int part)
{
    // A stored value that is no longer among the items leaves the field empty, and the required
    // rule then asks for a new choice.
    return form.add(key, Kind::DropDown, label)
        .choices(items)
        .initial(choiceOrNothing(items, text(value)))
        .inPart(part)
        .rules({form_validators::required()});
}

// A sample message of a messaging rule: its lines, then the clinic's sign-off with the sample number.
QString sampleMessage(QStringList lines)
{
    // Four lines are added to those given, so the two lines of the balance reminder become six,
    // joined without a trailing line break.
    lines << u"REGARDS,"_s << u"Clinic Name,"_s
          << u"For any query call "_s + QString::fromLatin1(build_settings::samplePhone) << u"HAVE A NICE DAY"_s;
    return lines.join(u'\n');
}

// Counts each character that is not an ASCII digit: "1,200.5" gives one comma and one point,
// "1200" gives nothing.
QHash<QChar, int> nonDigitCounts(const QString& value)
{
    QHash<QChar, int> counts;
    for (const QChar ch : value) {
        // isDigit() also accepts the digits of other scripts, so the code point test makes those
        // count as non-digits.
        if (!ch.isDigit() || ch.unicode() > 0x7F)
            ++counts[ch];
    }
    return counts;
}

} // namespace

// Copies label and value and leaves the rows' other entries behind. A null list gives no items, so
// a form can be built before its choices exist.
QVariantList choiceItems(const VariantListModel* list)
{
    QVariantList items;
    if (!list)
        return items;
    for (const QVariantMap& row : list->rows())
        items << QVariantMap{{u"label"_s, row.value(u"label"_s)}, {u"value"_s, row.value(u"value"_s)}};
    return items;
}

// Values are compared as text, and the text itself is returned, not the item's own value: an item
// holding the number 5 matches "5" and yields "5". Without a match the result is an invalid
// QVariant.
QVariant choiceOrNothing(const QVariantList& items, const QString& value)
{
    for (const QVariant& item : items) {
        if (item.toMap().value(u"value"_s).toString() == value)
            return value;
    }
    return {};
}

// Whole numbers get no decimal point, and acceptDigitsOnly then keeps one from being typed: a
// field that starts as "7" can become "75" but not "7.5".
QString presetText(std::int64_t value)
{
    return QString::number(value);
}

QString presetText(double value)
{
    QString out = common_utils::fixedText(value);
    // An amount has to start with a point, because acceptDigitsOnly refuses one the text did not
    // have. "500" becomes "500.0", which can be edited to "500.5".
    if (!out.contains(u'.'))
        out += u".0"_s;
    return out;
}

// Tidies what an edit may leave behind: "12." becomes "12", ".5" becomes "0.5", and a lone "."
// becomes empty. Nothing is parsed, so other text passes through trimmed.
QString numericText(const QString& value)
{
    QString out = value.trimmed();
    if (out.endsWith(u'.'))
        out.chop(1);
    if (out.startsWith(u'.'))
        out.prepend(u'0');
    return out;
}

// An edit may add digits and remove anything, but may not raise the count of any other character.
// From "500.0", "500.50" is accepted and "500.0a" goes back to "500.0". Deleting the point is
// accepted too, and after that a new one is refused.
void acceptDigitsOnly(FormField& field)
{
    // The text the last accepted edit left (the first text at first).
    auto accepted = std::make_shared<QString>(field.value().toString());
    // The handler holds the text through a shared pointer, so it outlives this function and any
    // copies of the handler see the same accepted text.
    field.onChange([accepted](FormField& edited) {
        const QString now = edited.value().toString();
        const QHash<QChar, int> before = nonDigitCounts(*accepted);
        const QHash<QChar, int> after = nonDigitCounts(now);
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            // A character missing from the earlier text counts as 0 there, so its first appearance
            // is already too many.
            if (it.value() > before.value(it.key())) {
                // Should setValue call this handler again, the text then equals the accepted one,
                // no count is higher, and the second pass changes nothing.
                edited.setValue(*accepted);
                return;
            }
        }
        *accepted = now;
    });
}

FormModel* clinicInfoForm(const BusinessInfo& clinic, const Choices& choices, UploadSlot* upload)
{
    using namespace form_validators;
    const QString countryCode = text(clinic.countryCode);
    // The country code decides the kind of two fields below, postcode and state; their keys stay
    // the same, so saving does not depend on the country.
    const bool india = form_rules::indianRules(countryCode);
    // The form is created without a parent, so whoever receives the pointer has to take ownership
    // of it.
    auto* form = new FormModel;

    card(*form, u"logoCard"_s, u"Business Logo [Best Fit 160px * 80px]"_s, material(0xE3F4)); // image
    // The logo goes through the upload slot and starts with no initial value here; its file name
    // reaches the request separately, as saveRequest's logoName.
    form->add(u"logo"_s, Kind::Image).uploadArea(upload, logoFolder);

    card(*form, u"businessCard"_s, u"Business Information"_s, material(0xE0AF)); // business
    textField(*form, u"businessName"_s, u"Business Name"_s, clinic.businessName, 3).rules({required()});
    numberField(*form, u"businessContact"_s, u"Business Contact"_s, text(clinic.businessContact), 3)
        .rules(form_rules::contactNumber(countryCode));
    numberField(
        *form, u"businessAdditionalContact"_s, u"Additional Contact"_s, text(clinic.businessAdditionalContact), 3)
        .rules(form_rules::contactNumber(countryCode, false));
    textField(*form, u"businessWebsite"_s, u"Business Website"_s, clinic.businessWebsite, 3);
    form->add(u"businessEmail"_s, Kind::Email, u"Business Email-Id"_s)
        .initial(text(clinic.businessEmail))
        .hintText(u"clinic@example.com"_s)
        .inPart(3)
        .rules({required(), email()});
    textField(*form, u"ownerName"_s, u"Business Owner Name"_s, clinic.ownerName, 3).rules({required()});

    card(*form, u"addressCard"_s, u"Address"_s, material(0xE0C8)); // location_on
    textField(*form, u"address"_s, u"Business Address"_s, clinic.address, 3).rules({required()});
    // Indian postcodes are all digits, so typing is limited to them. Elsewhere letters and spaces
    // can occur, as in "SW1A 1AA", and a number field would refuse them.
    if (india)
        numberField(*form, u"pinCode"_s, u"Postcode"_s, text(clinic.pinCode), 3)
            .rules(form_rules::postcode(countryCode));
    else
        textField(*form, u"pinCode"_s, u"Postcode"_s, clinic.pinCode, 3).rules(form_rules::postcode(countryCode));
    textField(*form, u"city"_s, u"City"_s, clinic.city, 3).rules({required()});
    // With Indian rules the state is picked from the list, and a stored state that is not in it
    // starts out empty. Otherwise it is free text and the stored state is shown as it is.
    if (india) {
        form->add(u"state"_s, Kind::SearchableDropDown, u"State"_s)
            .choices(choices.states)
            .initial(choiceOrNothing(choices.states, text(clinic.state)))
            .hintText(u"Select State"_s)
            .inPart(3)
            .rules({required()});
    } else {
        textField(*form, u"state"_s, u"State"_s, clinic.state, 3).rules({required()});
    }
    textField(*form, u"country"_s, u"Country"_s, clinic.country, 3).rules({required()});
    textField(*form, u"mapLocation"_s, u"Map Location - \"Location URL\""_s, clinic.mapLocation, 3)
        .hintText(u"https://maps.example.com/?q=28.6139,77.2090"_s);

    card(*form, u"socialCard"_s, u"Social"_s, material(0xE80D)); // share
    textField(*form, u"twitterBusiness"_s, u"Twitter"_s, clinic.twitterBusiness, 2)
        .leadingIcon(fontAwesome(0xF099))
        .hintText(u"https://twitter.com/"_s);
    textField(*form, u"facebookBusiness"_s, u"Facebook"_s, clinic.facebookBusiness, 2)
        .leadingIcon(fontAwesome(0xF09A))
        .hintText(u"https://facebook.com/"_s);
    textField(*form, u"instagramBusiness"_s, u"Instagram"_s, clinic.instagramBusiness, 2)
        .leadingIcon(fontAwesome(0xF16D))
        .hintText(u"https://instagram.com/"_s);
    textField(*form, u"whatsappBusiness"_s, u"Whatsapp"_s, clinic.whatsappBusiness, 2)
        .leadingIcon(fontAwesome(0xF232))
        .hintText(u"https://wa.me/"_s + QString::fromLatin1(build_settings::samplePhone));

    card(*form, u"bankCard"_s, u"Bank Information"_s, material(0xE84F)); // account_balance
    textField(*form, u"bankName"_s, u"Bank Name"_s, clinic.bankName, 3);
    textField(*form, u"bankBranchName"_s, u"Bank Branch Name"_s, clinic.bankBranchName, 3);
    // The one required field of this card: the form asks for an account type even when the other
    // bank fields are left empty.
    dropDown(*form, u"bankType"_s, u"Account Type"_s, choices.accountTypes, clinic.bankType, 3);
    textField(*form, u"bankHolder"_s, u"Account Holder Name"_s, clinic.bankHolder, 3);
    textField(*form, u"bankNumber"_s, u"Account Number"_s, clinic.bankNumber, 3);
    textField(*form, u"bankIfsc"_s, u"Account IFSC"_s, clinic.bankIfsc, 3);

    card(*form, u"invoiceCard"_s, u"Invoice Info"_s, material(0xE8B0)); // receipt
    textField(*form, u"invoiceWishes"_s, u"Wishes"_s, clinic.invoiceWishes, 2);
    textField(*form, u"businessTagline"_s, u"Business Tagline"_s, clinic.businessTagline, 2);
    form->add(u"termsConditions"_s, Kind::MultiLine, u"Terms and Conditions (use <br/> to break line)"_s)
        .initial(text(clinic.termsConditions))
        .lineCount(6)
        .inPart(1);
    return form;
}

FormModel* softwarePresetForm(const BusinessInfo& c, const Choices& choices)
{
    auto* form = new FormModel;

    // What differs between the four patient types. The name is the prefix of the field keys, so it
    // has to match the spelling used in presetNumberKeys.
    struct PatientType {
        const char* name;
        QString title;
        IconGlyph icon;
        double consultation;
        double daily;
        std::int64_t reactivationDays;
        double reactivationCharges;
    };
    const PatientType types[] = {
        {"acute", u"Acute Preset"_s, material(0xE548), c.acuteConsultation, c.acuteDaily, c.acuteReactivationDays,
            c.acuteReactivationCharges},
        {"basic", u"Basic Chronic Preset"_s, material(0xE3F3), c.basicConsultation, c.basicDaily,
            c.basicReactivationDays, c.basicReactivationCharges},
        {"advance", u"Advance Chronic Preset"_s, material(0xE550), c.advanceConsultation, c.advanceDaily,
            c.advanceReactivationDays, c.advanceReactivationCharges},
        {"nri", u"NRI Preset"_s, material(0xE539), c.nriConsultation, c.nriDaily, c.nriReactivationDays,
            c.nriReactivationCharges},
    };
    for (const PatientType& type : types) {
        // For "acute" the keys become acuteCard, acuteConsultation, acuteDaily,
        // acuteReactivationDays and acuteReactivationCharges; all but the card's are preset
        // numbers.
        const QString prefix = QString::fromLatin1(type.name);
        card(*form, prefix + u"Card"_s, type.title, type.icon);
        presetAmount(*form, prefix + u"Consultation"_s, u"Consultation Charges"_s, presetText(type.consultation));
        presetAmount(*form, prefix + u"Daily"_s, u"Medicine Charges"_s, presetText(type.daily));
        // The days are an int64, which selects the whole-number presetText: 30 shows as "30",
        // while a charge of 30 shows with a decimal point.
        presetWhole(*form, prefix + u"ReactivationDays"_s, u"Re-Activation Days"_s, presetText(type.reactivationDays));
        presetAmount(
            *form, prefix + u"ReactivationCharges"_s, u"Re-Activation Charges"_s, presetText(type.reactivationCharges));
    }

    card(*form, u"caseAppCard"_s, u"Case Appointment Preset"_s, material(0xE878)); // event
    presetAmount(
        *form, u"basicCaseAppAdvance"_s, u"Basic Case Appointment Charges"_s, presetText(c.basicCaseAppAdvance));
    presetAmount(
        *form, u"advanceCaseAppAdvance"_s, u"Advance Case Appointment Charges"_s, presetText(c.advanceCaseAppAdvance));
    // The two limits are whole numbers, unlike the charges above, so they are checked against
    // their key's range instead of the money bound.
    presetWhole(*form, u"caseAppFullDayLimit"_s, u"Full Days Limit"_s, presetText(c.caseAppFullDayLimit));
    presetWhole(*form, u"caseAppHalfDayLimit"_s, u"Half Days Limit"_s, presetText(c.caseAppHalfDayLimit));

    card(*form, u"generalCard"_s, u"General Preset"_s, material(0xE8B8)); // settings
    presetAmount(*form, u"generalVisitCharges"_s, u"General Visit Charges"_s, presetText(c.generalVisitCharges));
    presetWhole(*form, u"medicineChargeDays"_s, u"Medicine Charge Days"_s, presetText(c.medicineChargeDays));
    dropDown(*form, u"preferredLanguage"_s, u"Default Patient Language"_s, choices.languages, c.preferredLanguage, 4);
    dropDown(*form, u"defaultPaymentMethod"_s, u"Default Payment Method"_s, choices.paymentMethods,
        c.defaultPaymentMethod, 4);
    switchField(*form, u"askFutureApp"_s, u"Ask Future Appointment On Payment"_s, c.askFutureApp);
    switchField(*form, u"allowOldReg"_s, u"Allow Old Registration"_s, c.allowOldReg);
    switchField(*form, u"editCostPerDay"_s, u"Edit Cost Per Day on Payment"_s, c.editCostPerDay);
    switchField(*form, u"editMedicineDays"_s, u"Edit Medicine Days on Payment"_s, c.editMedicineDays);
    // This setting drives ClinicPharmacyController::paidOnly: when it is on, the pharmacy queue,
    // its poll and Clear All are limited to paid visits.
    switchField(*form, u"medAfterPay"_s, u"Show Medicine After Payment"_s, c.medAfterPay);
    switchField(*form, u"openWhatsApp"_s, u"Open WhatsApp after Registration"_s, c.openWhatsApp);
    switchField(*form, u"hideSachit"_s, u"Hide Sachit from prescription"_s, c.hideSachit);
    // Silences just the beep of the pharmacy poll; a new entry still reloads the list there.
    switchField(*form, u"mutePharmacyNotify"_s, u"Disable Notify Sound on Pharmacy"_s, c.mutePharmacyNotify);

    card(*form, u"whatsappCard"_s, u"WHATSAPP RULES"_s, fontAwesome(0xF232));
    const QString comingSoon = u"Coming soon..."_s;
    // The label stands beside the switch, while title and message fill its info. They are kept
    // apart because they can differ, as for the birthday and anniversary wishes.
    struct Rule {
        const char* key;
        QString label;
        QString title;
        QString message;
        bool value;
    };
    const Rule rules[] = {
        {"whatsappOnRegister", u"New Patient Registration"_s, u"New Patient Registration"_s,
            sampleMessage({u"WELCOME! Patient Name,"_s, u"YOUR FILE NO. : A1-008"_s, u"THANK YOU FOR VISITING"_s}),
            c.whatsappOnRegister},
        {"whatsappOnApp", u"New Appointment"_s, u"New Appointment"_s,
            sampleMessage({u"Greetings Patient Name,"_s, u"Your Next Follow Up is scheduled for 30-July-2023"_s,
                u"Batch : 09:00 TO 09:00"_s}),
            c.whatsappOnApp},
        {"whatsappOnCaseApp", u"New Case Appointment"_s, u"New Case Appointment"_s,
            sampleMessage(
                {u"Greetings Patient Name,"_s, u"Your Case Appointment is scheduled for 03-July-2023 - 09:00"_s}),
            c.whatsappOnCaseApp},
        {"whatsappIfBalance", u"Balance Reminder on Checkout"_s, u"Balance Reminder on Checkout"_s,
            sampleMessage({u"Greetings Patient Name,"_s, u"Your Due Balance is Rs. 200"_s}), c.whatsappIfBalance},
        {"whatsappOnCalendarModify", u"Calendar Modification"_s, u"Calendar Modification"_s, comingSoon,
            c.whatsappOnCalendarModify},
        {"whatsappOnAppReminder", u"Appointment Reminder"_s, u"Appointment Reminder"_s, comingSoon,
            c.whatsappOnAppReminder},
        {"whatsappOnBirthday", u"Automatic Birthday Wishes"_s, u"Birthday Wishes"_s, comingSoon, c.whatsappOnBirthday},
        {"whatsappOnAnniversary", u"Automatic Anniversary Wishes"_s, u"Anniversary Wishes"_s, comingSoon,
            c.whatsappOnAnniversary},
    };
    for (const Rule& rule : rules) {
        // Added directly and not through switchField, which returns nothing and so leaves no field
        // to attach the info to.
        form->add(QString::fromLatin1(rule.key), Kind::Switch, rule.label)
            .initial(rule.value)
            .inPart(3)
            .info(rule.title, rule.message);
    }

    card(*form, u"smsCard"_s, u"SMS RULES"_s, material(0xE625)); // sms
    switchField(*form, u"smsOnRegister"_s, u"New Patient Registration"_s, c.smsOnRegister);
    switchField(*form, u"smsOnPayment"_s, u"Balance Reminder on Checkout"_s, c.smsOnPayment);

    card(*form, u"emailCard"_s, u"E-MAIL RULES"_s, material(0xE0BE)); // email
    switchField(*form, u"emailOnLogin"_s, u"Staff Login"_s, c.emailOnLogin);

    card(*form, u"printingCard"_s, u"PRINTING RULES"_s, material(0xE8AD)); // print
    switchField(*form, u"printLogo"_s, u"Logo"_s, c.printLogo);
    switchField(*form, u"printBankDetails"_s, u"Bank Info"_s, c.printBankDetails);
    return form;
}

// The keys whose text saveRequest tidies, 22 in all: four for each of the four patient types and
// six single ones. They must match the keys given to presetAmount and presetWhole; one left out
// would be sent just as typed, "12." included.
const QStringList& presetNumberKeys()
{
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const QStringList keys = [] {
        QStringList out;
        for (const char* type : {"acute", "basic", "advance", "nri"}) {
            const QString prefix = QString::fromLatin1(type);
            out << prefix + u"Consultation"_s << prefix + u"Daily"_s << prefix + u"ReactivationDays"_s
                << prefix + u"ReactivationCharges"_s;
        }
        out << u"basicCaseAppAdvance"_s << u"advanceCaseAppAdvance"_s << u"caseAppFullDayLimit"_s
            << u"caseAppHalfDayLimit"_s << u"generalVisitCharges"_s << u"medicineChargeDays"_s;
        return out;
    }();
    return keys;
}

// Turns the form into an update of one clinic record. Both forms use it, and kind decides the
// message text and whether the logo is sent.
FormRequest saveRequest(
    const QString& kind, const FormModel& form, const QString& logoName, const std::string& clinicId)
{
    Json data = Json::object();
    // Sent for the clinic form alone, so saving the presets does not touch the stored logo name.
    if (kind == clinicKind)
        data["profileImage"] = logoName.toStdString();
    const Json values = form.values();
    for (const auto& [key, value] : values.items()) {
        // A tidied number stays a JSON string: "12." is sent as "12", not as the number 12. The
        // string test comes first because switches give values that are not strings, on which
        // get<std::string>() would throw.
        if (value.is_string() && presetNumberKeys().contains(QString::fromStdString(key)))
            data[key] = numericText(QString::fromStdString(value.get<std::string>())).toStdString();
        else
            data[key] = value;
    }
    Json body = Json::object();
    body["useModel"] = "BusinessInfo";
    body["useWhere"] = Json{{"status", 1}};
    body["useMessage"] = QString(kind + u" Info"_s).toStdString();
    // The data is moved into the body, so it must be complete by this point and is not to be read
    // afterwards.
    body["useData"] = std::move(data);
    // The id names the record to change, in the same way clearOneBody names a visit.
    body["useUpdateWhere"] = clinicId;
    return {u"common/updateOne"_s, u"PUT"_s, std::move(body)};
}

} // namespace clinic_forms
