// The registration form: its rules, the form, its manual age and its save.
#include "registration_form.h"
#include "money_rules.h"

#include "banner_service.h"
#include "build_settings.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "media_uploads.h"
#include "number_format.h"
#include "prescription_rules.h"
#include "register_enquiry_controller.h"
#include "register_enquiry_detail.h"
#include "shared_operations.h"
#include "variant_list_model.h"

#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <optional>
#include <vector>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace register_enquiry {

namespace {

using controller_utils::itemsOf;
using controller_utils::text;
using detail::member;
using detail::str;

QString dateText(const mivora::DateTime& value)
{
    return QString::fromStdString(value.toDateText());
}

} // namespace

// Puts the age into the label, giving "Date Of Birth [Age : ...]". The label does not follow the
// date by itself, so each place that sets the date has to set it again.
QString dobLabel(const QDate& birth, const QDate& today)
{
    return u"Date Of Birth [Age : "_s + prescription_rules::ageText(birth, today) + u']';
}

// Turns a typed age into a birth date on 1 January. Since that birthday has passed on any day of
// the year, the age comes back as typed: "34" in 2025 gives 1 January 1991, which is 34 from
// January to December.
std::optional<QDate> manualAgeBirthday(const QString& years, const QDate& today)
{
    bool whole = false;
    const int n = years.trimmed().toInt(&whole);
    // An empty text, "3.5", a negative number and anything above 200 are refused; 0 is accepted
    // and gives 1 January of this year.
    if (!whole || n < 0 || n > 200)
        return std::nullopt;
    return QDate(today.year() - n, 1, 1);
}

// Completes the form's values for sending, or refuses them. A refusal carries a message and the
// name of the field to go to, with null values; success leaves both texts empty, and saveMember
// tells the two apart by the message.
Registration registrationValues(Json values, const QString& tehsil, const QString& district, const QString& occupation,
    const QString& today, const QString& now)
{
    // The text "null" counts as empty too, as it does for the birth date below.
    auto blank = [](const QString& value) { return value.trimmed().isEmpty() || value == u"null"; };
    if (blank(tehsil))
        return {Json(), u"Village/Tehsil is Required"_s, u"memberTehsilHelp"_s};
    if (blank(district))
        return {Json(), u"District is Required"_s, u"memberDistrictHelp"_s};
    // Setting keys on anything but an object or null would throw, so other values are replaced by
    // an empty object first.
    if (!values.is_object())
        values = Json::object();
    // The type-ahead fields carry names ending in "Help", while the record uses the names without
    // it; the typed texts are written under the record's names here.
    values["memberTehsil"] = str(tehsil);
    values["memberDistrict"] = str(district);
    values["memberOccupation"] = str(occupation);
    // The time of saving serves as both the appointment time and the check-in time, taken from one
    // value so that the two cannot differ by a minute.
    values["appointDate"] = str(today);
    values["appointTime"] = str(now);
    values["checkIn"] = str(now);
    // The type is tested first because get_ref throws on a value that is not a string. A missing,
    // empty or "null" date becomes today.
    const Json dob = member(values, "memberDob");
    if (!dob.is_string() || dob.get_ref<const std::string&>().empty() || dob.get_ref<const std::string&>() == "null")
        values["memberDob"] = str(today);
    return {std::move(values), QString(), QString()};
}

Json newMemberBody(const Json& values, const QString& profileImage)
{
    Json body = {{"skipMiddleWare", true}, {"profileImage", str(profileImage)}};
    // The form's values are written last, so a field with the same name as one of the two starting
    // keys would replace it.
    for (const auto& [key, value] : values.items())
        body[key] = value;
    return body;
}

// Differs from newMemberBody in its envelope, which names the model and the record to change, and
// in how it treats an empty file number.
Json updateMemberBody(const Json& values, const QString& profileImage, const QString& memberId)
{
    Json data = {{"profileImage", str(profileImage)}};
    for (const auto& [key, value] : values.items()) {
        const QString given
            = value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
        // Just null and texts that are empty or "null" count as blank; a number such as 0 does
        // not.
        const bool blank = value.is_null() || (value.is_string() && (given.isEmpty() || given == u"null"));
        // A blank file number is left out, so the update does not write over the stored one. Other
        // blank fields are sent, which lets a person clear an address or an email.
        if (key != "regNo" || !blank)
            data[key] = value;
    }
    return {{"useModel", "MemberInfo"}, {"useUpdateWhere", str(memberId)}, {"useData", std::move(data)}};
}

// Builds the chat link from the base address, the country code and contact reduced to digits, and
// the tagline as the text. Without digits in the contact, or without a valid https base with a
// host, there is no link.
std::optional<QString> chatAddress(
    const QString& base, const QString& countryCode, const QString& contact, const QString& tagline)
{
    const QUrl url(base, QUrl::StrictMode);
    const auto country = digitsOf(countryCode);
    const auto number = digitsOf(contact);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !number)
        return std::nullopt;
    QUrl address = url;
    QString path = url.path();
    // Exactly one slash must separate the base path from the number. With an empty path, country
    // "+91" and contact "123-45", the path becomes "/9112345"; a missing country code leaves the
    // contact alone.
    if (!path.endsWith(u'/'))
        path += u'/';
    address.setPath(path + country.value_or(QString()) + *number);
    QUrlQuery query;
    // QUrlQuery leaves a plus as it is, and receivers commonly read it as a space, while a bare
    // ampersand would begin another parameter. Both are escaped beforehand: "A+B" goes in as
    // "A%2BB".
    query.addQueryItem(u"text"_s, QString(tagline).replace(u'+', u"%2B"_s).replace(u'&', u"%26"_s));
    address.setQuery(query);
    return address.toString(QUrl::FullyEncoded);
}

// Builds the form for three cases: editing a patient, registering from an enquiry, or a new
// patient. A patient wins over an enquiry if both are given. The form has no parent, so the caller
// must see to its deletion, as takeStoredPatient does. Field names become keys of the saved
// record, so renaming one changes what is sent.
FormModel* registrationForm(const RegistrationStart& start, const RegistrationOwner& owner, GlobalController& global)
{
    const mivora::MemberInfo* patient = start.patient;
    const mivora::MemberEnquiry* enquiry = patient ? nullptr : start.enquiry;
    const bool editing = patient != nullptr;
    // When the clinic's data is not loaded, a default-made one stands in, and the starting values
    // taken from it are its defaults.
    const mivora::BusinessInfo clinic = global.businessInfo().value_or(mivora::BusinessInfo{});
    const QString countryCode = text(clinic.countryCode);
    // A key of the patient when editing, else the new patient's starting value.
    auto pick
        = [&](std::string_view fromMember, std::string_view fallback) { return text(editing ? fromMember : fallback); };
    // A key the patient shares with the enquiry: the patient's, the enquiry's, or the new patient's start.
    auto shared = [&](mivora::Text mivora::MemberInfo::*ofPatient, mivora::Text mivora::MemberEnquiry::*ofEnquiry,
                      std::string_view fallback) {
        // The patient comes first, then the enquiry, then the fallback. An empty value in the
        // enquiry stays empty; the fallback is not used to fill it.
        if (patient)
            return text(patient->*ofPatient);
        return text(enquiry ? (enquiry->*ofEnquiry).view() : fallback);
    };
    using Info = mivora::MemberInfo;
    using Enquiry = mivora::MemberEnquiry;

    auto* form = new FormModel;
    form->add(u"photo"_s, FormField::Kind::Image)
        .uploadArea(owner.upload, QString::fromUtf16(upload_rules::profilePicture));
    form->add(u"memberName"_s, FormField::Kind::Text, u"Name"_s)
        .initial(shared(&Info::memberName, &Enquiry::memberName, {}))
        .wordsCapitalised()
        .rules({form_validators::required()})
        .inPart(2);
    form->add(u"memberFavourOf"_s, FormField::Kind::DropDown, u"Favour Of"_s)
        .choices(itemsOf(global.relationItems()))
        .initial(shared(&Info::memberFavourOf, &Enquiry::memberFavourOf, "S/O"))
        .rules({form_validators::required()})
        .inPart(2);
    form->add(u"memberFavourName"_s, FormField::Kind::Text, u"Favour Name"_s)
        .initial(shared(&Info::memberFavourName, &Enquiry::memberFavourName, {}))
        .wordsCapitalised()
        .rules({form_validators::required()})
        .inPart(2);
    // Digits are asked for everywhere. For country code 91 both length rules are added, so the
    // contact must have exactly 10 of them.
    std::vector<FieldValidator> contactRules{form_validators::numeric()};
    if (countryCode == u"91") {
        contactRules.push_back(form_validators::maxLength(10));
        contactRules.push_back(form_validators::minLength(10, form_validators::invalidNumberText));
    }
    form->add(u"memberContact"_s, FormField::Kind::Text, u"Contact"_s)
        .hintText(u"-"_s)
        .digits()
        .initial(shared(&Info::memberContact, &Enquiry::memberContact, {}))
        .rules(contactRules)
        .inPart(2);
    FormField& dob = form->add(u"memberDob"_s, FormField::Kind::Date, u"Date Of Birth"_s);
    dob.dateLimits(QDate(1900, 1, 1), date_time_handler::now().date())
        .rules({form_validators::required()})
        .onChange([](FormField& field) {
            // An invalid date, such as a half-typed one, leaves the last label standing.
            if (field.dateValue().isValid())
                field.setLabel(dobLabel(field.dateValue().date(), date_time_handler::now().date()));
        })
        .inPart(2);
    // The age prompt ends in an ordinary edit of the date field. The returned false tells the
    // prompt that the years were refused, and then the date is left alone.
    dob.endPrompt(u"Manual Age"_s, u"Manual Age For Date of Birth"_s, [](FormField& field, const QString& years) {
        const auto birthday = manualAgeBirthday(years, date_time_handler::now().date());
        if (birthday)
            field.edit(date_time_handler::serverDateText(*birthday));
        return birthday.has_value();
    });
    // A patient without a valid birth date leaves the field empty with its plain label, and the
    // required rule then asks for one.
    if (patient && patient->memberDob.date().isValid()) {
        dob.initial(dateText(patient->memberDob));
        dob.setLabel(dobLabel(patient->memberDob.date(), date_time_handler::now().date()));
    }
    form->add(u"memberAddress"_s, FormField::Kind::Text, u"Address"_s)
        .initial(shared(&Info::memberAddress, &Enquiry::memberAddress, {}))
        .inPart(2);
    // The argument tests the patient itself although pick chooses by mode: arguments are evaluated
    // before the call, so reading the member directly would go through a null pointer for a new
    // patient. The other pick calls do the same.
    form->add(u"memberTehsilHelp"_s, FormField::Kind::TypeAhead, u"Village/Tehsil"_s)
        .hintText(u"-"_s)
        .typeAheadOver(u"memberTehsil"_s)
        .initial(pick(patient ? patient->memberTehsil.view() : std::string_view(), {}))
        .inPart(2);
    form->add(u"memberDistrictHelp"_s, FormField::Kind::TypeAhead, u"District"_s)
        .hintText(u"-"_s)
        .typeAheadOver(u"memberDistrict"_s)
        .initial(pick(patient ? patient->memberDistrict.view() : std::string_view(), {}))
        .inPart(2);
    // A new patient starts with no category, and the cabin below likewise, so the required rule
    // makes the person choose rather than accept a default.
    form->add(u"patientCategory"_s, FormField::Kind::DropDown, u"Patient Category"_s)
        .choices(itemsOf(global.patientCategoryItems()))
        .initial(patient ? QVariant(text(patient->patientCategory.id)) : QVariant())
        .rules({form_validators::required()})
        .inPart(2);
    form->add(u"cabin"_s, FormField::Kind::DropDown, u"Doctor Cabin"_s)
        .choices(itemsOf(global.doctorItems()))
        .initial(patient ? QVariant(text(patient->cabin)) : QVariant())
        .rules({form_validators::required()})
        .inPart(2);
    // Offered for a new registration only, and ticked from the start.
    if (!editing)
        form->add(u"giveAppointment"_s, FormField::Kind::CheckBox, u"Give Appointment For Now"_s)
            .initial(true)
            .inPart(1);
    // A stored price of -1 or less leaves the field out, while 0 shows it.
    if (editing && patient->dayPrice > -1)
        form->add(u"dayPrice"_s, FormField::Kind::Number, u"Medicine Day Charges"_s)
            .hintText(u"-"_s)
            .initial(common_utils::realText(patient->dayPrice))
            .rules(form_rules::dayPrice())
            .inPart(2);
    if (editing)
        form->add(u"discount"_s, FormField::Kind::Number, u"Medicine Discount Percent (%)"_s)
            .hintText(u"-"_s)
            .initial(common_utils::realText(patient->discount))
            .rules(form_rules::percent())
            .inPart(2);

    form->add(u"additionalInfo"_s, FormField::Kind::Heading, u"Additional Info"_s);
    // The choice between a new and an old registration exists just for new patients of clinics
    // that allow it. Without it, the file number keeps the state the owner gave it.
    if (!editing && clinic.allowOldReg) {
        const auto setFileNumberEnabled = owner.setFileNumberEnabled;
        form->add(u"registrationType"_s, FormField::Kind::DropDown, u"Registration Type"_s)
            .choices(itemsOf(global.registrationTypeItems()))
            .initial(u"NEW"_s)
            .rules({form_validators::required()})
            .onChange([setFileNumberEnabled, form](FormField& field) {
                // The change goes to the owner and to the field. The file number field is added
                // further down, so it does not exist yet when this handler is made; it is looked
                // up by name each time the choice changes.
                const bool enabled = field.text() == u"OLD";
                if (setFileNumberEnabled)
                    setFileNumberEnabled(enabled);
                if (FormField* number = form->field(u"regNo"_s))
                    number->setEnabled(enabled);
            })
            .inPart(2);
    }
    // Starts open or locked as the owner says, so openForm has to settle that before it builds the
    // form.
    form->add(u"regNo"_s, FormField::Kind::Text, u"File Number"_s)
        .initial(pick(patient ? patient->regNo.view() : std::string_view(), {}))
        .inPart(2)
        .setEnabled(owner.fileNumberEnabled);
    // The edit form has no patient type, which is why takeStoredPatient fills that field
    // separately.
    if (!editing)
        form->add(u"patientType"_s, FormField::Kind::DropDown, u"Patient Type"_s)
            .choices(itemsOf(global.patientTypeItems()))
            .initial(u"ACUTE"_s)
            .rules({form_validators::required()})
            .inPart(2);
    form->add(u"memberAdditionalContact"_s, FormField::Kind::Text, u"Additional Contact"_s)
        .digits()
        .initial(shared(&Info::memberAdditionalContact, &Enquiry::memberAdditionalContact, {}))
        .rules({form_validators::numeric()})
        .inPart(2);
    form->add(u"memberEmail"_s, FormField::Kind::Email, u"Email-Id"_s)
        .hintText(u"name@example.com"_s)
        .initial(shared(&Info::memberEmail, &Enquiry::memberEmail, {}))
        .rules({form_validators::email()})
        .inPart(2);
    form->add(u"memberOccupationHelp"_s, FormField::Kind::TypeAhead, u"Occupation"_s)
        .hintText(u"-"_s)
        .typeAheadOver(u"memberOccupation"_s)
        .initial(pick(patient ? patient->memberOccupation.view() : std::string_view(), {}))
        .inPart(2);
    form->add(u"memberBloodGp"_s, FormField::Kind::DropDown, u"Blood Group"_s)
        .choices(itemsOf(global.bloodGroupItems()))
        .initial(pick(patient ? patient->memberBloodGp.view() : std::string_view(), "NOT KNOWN"))
        .rules({form_validators::required()})
        .inPart(2);
    form->add(u"memberMarital"_s, FormField::Kind::DropDown, u"Marital Status"_s)
        .choices(itemsOf(global.maritalItems()))
        .initial(pick(patient ? patient->memberMarital.view() : std::string_view(), "NOT KNOWN"))
        .rules({form_validators::required()})
        .inPart(2);
    // A new patient starts with the clinic's language; the two lists above start at "NOT KNOWN",
    // so their required rules are met without a choice.
    form->add(u"preferredLanguage"_s, FormField::Kind::DropDown, u"Language"_s)
        .choices(itemsOf(global.languageItems()))
        .initial(pick(patient ? patient->preferredLanguage.view() : std::string_view(), clinic.preferredLanguage))
        .rules({form_validators::required()})
        .inPart(2);

    form->add(u"addressInfo"_s, FormField::Kind::Heading, u"Address Info"_s);
    FormField& postcode = form->add(u"memberPinCode"_s, FormField::Kind::Text, u"Postcode"_s).inPart(2);
    // An enquiry's postcode may stay empty but must be numeric. Otherwise it is required, may hold
    // letters, and starts from the clinic's own for a new patient.
    if (enquiry)
        postcode.digits().initial(text(enquiry->memberPinCode)).rules({form_validators::numeric()});
    else
        postcode.initial(pick(patient ? patient->memberPinCode.view() : std::string_view(), clinic.pinCode))
            .rules({form_validators::required()});
    // An enquiry's State follows the clinic's country code; the registration's its outside-India flag and mode.
    const bool stateList = enquiry ? countryCode == u"91" : !owner.outsideIndia && !editing;
    QString state = pick(patient ? patient->memberState.view() : std::string_view(), clinic.state);
    // An enquiry's state is taken over where the list is shown. With free text it starts empty and
    // must be typed, as the field is required.
    if (enquiry)
        state = stateList ? text(enquiry->memberState) : QString();
    form->add(u"memberState"_s, stateList ? FormField::Kind::SearchableDropDown : FormField::Kind::Text, u"State"_s)
        .choices(stateList ? itemsOf(global.stateItems()) : QVariantList())
        .hintText(stateList ? u"Select State"_s : QString())
        .initial(state)
        .rules({form_validators::required()})
        .inPart(2);
    FormField& country = form->add(u"memberCountry"_s, FormField::Kind::Text, u"Country"_s)
                             .initial(shared(&Info::memberCountry, &Enquiry::memberCountry, clinic.country))
                             .rules({form_validators::required()})
                             .inPart(2);
    // The handler can just switch the outside-India state on; typing India again does not switch
    // it off here. Case and outer spaces do not matter, so " india " counts as India, and an empty
    // field is ignored.
    if (owner.setOutsideIndia) {
        const auto setOutsideIndia = owner.setOutsideIndia;
        country.onChange([setOutsideIndia](FormField& field) {
            const QString typed = field.text().trimmed();
            if (!typed.isEmpty() && typed != u"null" && typed.toUpper() != u"INDIA")
                setOutsideIndia(true);
        });
    }
    form->add(u"courierAddress"_s, FormField::Kind::Text, u"Courier Address"_s)
        .initial(pick(patient ? patient->courierAddress.view() : std::string_view(), {}))
        .inPart(2);
    return form;
}

// Reads the form and the three type-ahead texts, and passes them with the current day and time to
// registrationValues. It does not send anything; the caller must look at the refusal first.
Registration registrationOf(const FormModel& form)
{
    using controller_utils::valueText;
    const QString now = date_time_handler::now().toString(u"HH:mm"_s);
    auto registration = registrationValues(form.values(), valueText(&form, u"memberTehsilHelp"_s),
        valueText(&form, u"memberDistrictHelp"_s), valueText(&form, u"memberOccupationHelp"_s),
        date_time_handler::myTodayDate(), now);
    // Refused for a field left empty: the keyboard goes to it.
    if (FormField* field = registration.field.isEmpty() ? nullptr : form.field(registration.field))
        emit field->focusRequested();
    return registration;
}

// Turns a form that was filled in for a new patient into one over the stored patient: untouched
// fields take the stored values, changed ones keep what the person typed. Filling has to come
// before the comparison at the end, which reports just the changed fields.
void takeStoredPatient(FormModel& form, const mivora::MemberInfo& stored, GlobalController& global)
{
    // The edit form of the stored patient gives each field's stored value as the form shows it.
    const std::unique_ptr<FormModel> edit(registrationForm({&stored, nullptr}, RegistrationOwner{}, global));
    for (FormField* field : form.fields()) {
        // Headings hold no value, and a changed field must not lose the person's input.
        if (!field->holdsValue() || field->changed())
            continue;
        if (const FormField* from = edit->field(field->name()))
            field->setValue(from->value());
    }
    // Taken from the record itself, because the edit form has no such field to copy from.
    if (FormField* type = form.field(u"patientType"_s); type && !type->changed())
        type->setValue(text(stored.patientType));
    // The date may just have been replaced by the stored one, so the age in the label is worked
    // out again.
    if (FormField* dob = form.field(u"memberDob"_s); dob && dob->dateValue().isValid())
        dob->setLabel(dobLabel(dob->dateValue().date(), date_time_handler::now().date()));
    // Both fields belong to creating a patient and are absent from an edit form, so they are
    // locked now that the patient exists. Either may be missing, as registrationType is in clinics
    // that do not allow old registrations.
    for (const QString& name : {u"giveAppointment"_s, u"registrationType"_s}) {
        if (FormField* field = form.field(name))
            field->setEnabled(false);
    }
    // What the person changed that the stored patient does not hold yet, said under each such field.
    Json storedValues = Json::object();
    for (const FormField* field : form.fields()) {
        if (!field->holdsValue() || !field->changed())
            continue;
        // The value is taken in the form in which it would be sent. Changed fields that the edit
        // form lacks, such as patientType, are left out of the comparison.
        if (const FormField* from = edit->field(field->name()))
            storedValues[field->name().toStdString()] = from->sendValue();
    }
    common_utils::tellChangeToApply(form, storedValues);
}

// Fetches the stored patient by id and lays it under the open form. The form is held by a QPointer
// because nobody awaits this task and the page may be closed before the answer comes.
QCoro::Task<> readBackStoredPatient(QPointer<FormModel> form, QString patientId)
{
    Json query{{"useModel", "MemberInfo"}, {"useMessage", "Patient Info"}};
    query["useWhere"] = Json{{"_id", patientId.toStdString()}};
    const auto data = co_await dynamic_utils::fetchAppData(std::move(query));
    // Asked for after the await, since the global controller may be gone by then. A closed form, a
    // failed fetch or an empty answer leaves things as they are.
    GlobalController* global = controller_utils::liveGlobal();
    if (!form || !global || !data || !data->is_object() || data->empty())
        co_return;
    std::optional<mivora::MemberInfo> stored;
    try {
        stored = mivora::MemberInfo::fromJson(*data);
    } catch (const std::exception&) {
        co_return; // a record that cannot be read leaves the form as the person left it
    }
    takeStoredPatient(*form, *stored, *global);
}

} // namespace register_enquiry

namespace {

using controller_utils::global;
using controller_utils::text;

} // namespace

// Prepares the controller's state and opens the form for a new patient or, in EDIT mode, for the
// one named by editReference. The right to add or edit is tested before a form is built, and an
// edit reference that is not in the list opens nothing.
QCoro::Task<> RegisterEnquiryController::openForm(int index, QString formMode, QString editReference)
{
    if (index != 0)
        co_return;
    GlobalController& global = ::global();
    // File number state and picture are reset first, so nothing from the form opened before shows
    // up in this one.
    setFileNumberEnabled(false);
    common_utils::removeImage(upload_);
    const bool editing = formMode == u"EDIT";
    const mivora::MemberInfo* patient = nullptr;
    if (editing) {
        if (!global.isEditAllowed())
            co_return;
        patient = memberOf(editReference);
        if (!patient)
            co_return;
        // Saving reads this reference to choose between creating and updating, and to name the
        // record to change.
        setFormEditReference(editReference);
        // The stored image name can be the text "null", which counts as no picture.
        if (!patient->profileImage.empty() && patient->profileImage != "null") {
            upload_->setFirstImageName(text(patient->profileImage));
            upload_->setFileSelected(true);
        }
        // The file number of an existing patient opens only if the staff member's controls hold
        // edit_file_number as the boolean true. No staff data, a missing key, or the text "true"
        // keeps it locked.
        const auto& staff = global.staffInfo();
        const Json& controls = staff ? staff->accessLevel.activityControls.value : Json();
        const auto it = controls.is_object() ? controls.find("edit_file_number") : controls.end();
        setFileNumberEnabled(controls.is_object() && it != controls.end() && *it == Json(true));
    } else if (!global.isAddAllowed()) {
        co_return;
    }
    // The form keeps these callbacks and may call them later, so they hold the controller through
    // a QPointer and do nothing once it is gone.
    QPointer<RegisterEnquiryController> self(this);
    // Reads the file number state as it stands now, so this must come after the access test above.
    register_enquiry::RegistrationOwner owner{upload_, isFileNumberEnabled_, isOutsideIndia_,
        [self](bool enabled) {
            if (self)
                self->setFileNumberEnabled(enabled);
        },
        [self](bool outside) {
            if (self)
                self->setOutsideIndia(outside);
        }};
    FormModel* form = register_enquiry::registrationForm({patient, nullptr}, owner, global);
    registrationForm_ = form;
    const QString title = QString::fromStdString(tab(0)->query().value("useMessage", std::string("Patient Info")));
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, title, editing ? u"EDIT"_s : u"NEW"_s, form, true, 0));
}

bool RegisterEnquiryController::setManualAge(const QString& years)
{
    FormField* dob = registrationForm_ ? registrationForm_->field(u"memberDob"_s) : nullptr;
    // False when no form is open or when the years are refused; the work is done by the prompt
    // handler set in registrationForm.
    return dob && dob->answerPrompt(years);
}

QCoro::Task<> RegisterEnquiryController::saveForm(int form)
{
    if (form == 0)
        co_await saveMember();
}

// Reads the open form, refuses or sends it, then reloads the list and, for a new patient, may open
// a chat. The two exits before sending clear the global saving flag themselves, as sendFormRequest
// is not reached on them.
QCoro::Task<> RegisterEnquiryController::saveMember()
{
    QPointer<RegisterEnquiryController> self(this);
    FormModel* form = common_utils::openForm();
    GlobalController& global = ::global();
    if (!form) {
        global.setSaving(false);
        co_return;
    }
    const auto registration = register_enquiry::registrationOf(*form);
    if (!registration.refusal.isEmpty()) {
        common_widgets::myMaterialBanner(registration.refusal, u"error");
        global.setSaving(false);
        co_return;
    }
    // A reference that is empty or "0" stands for no stored patient, so the save creates one; any
    // other is updated. Kept in a local because it is needed again after the await.
    const bool created = formEditReference() == u"0" || formEditReference().isEmpty();
    FormRequest request;
    if (created)
        request = {u"custom/saveNewMember"_s, u"POST"_s,
            register_enquiry::newMemberBody(registration.values, upload_->firstImageName())};
    else
        request = {u"common/updateOne"_s, u"PUT"_s,
            register_enquiry::updateMemberBody(registration.values, upload_->firstImageName(), formEditReference())};
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
    // Without a reply nothing was confirmed as saved, so neither the reload nor the chat follows.
    if (!reply || !self || self->isClosed())
        co_return;
    common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
    const auto& clinic = ::global().businessInfo();
    // Only a newly created patient gets the chat; saving an edit does not open it.
    if (created && clinic && clinic->openWhatsApp) {
        // A contact that is missing or not a text is passed on as empty, and chatAddress then
        // gives no link.
        const Json contact = registration.values.value("memberContact", Json());
        const auto address
            = register_enquiry::chatAddress(QString::fromLatin1(build_settings::chatBase), text(clinic->countryCode),
                contact.is_string() ? text(contact.get<std::string>()) : QString(), text(clinic->businessTagline));
        // The link is a parameter of the lambda, not a capture: the lambda is a temporary that
        // ends with this statement, while a parameter lives on in the coroutine. The catch is
        // inside because nobody awaits the task to receive an exception.
        if (address)
            [](QString url) -> QCoro::Task<> {
                try {
                    co_await common_utils::launchInBrowser(std::move(url));
                } catch (const std::exception&) {
                    // a failed launch is not reported
                }
            }(*address); // not awaited
    }
}

bool RegisterEnquiryController::editStoredRecord(FormModel* form, const QString& operation, const QString& storedId)
{
    // The base class decides first; if it declines, no patient is fetched. True is returned at
    // once, so the form is still filled with the old values until the read-back has finished.
    if (!ListController::editStoredRecord(form, operation, storedId))
        return false;
    register_enquiry::readBackStoredPatient(form, storedId); // not awaited
    return true;
}

void RegisterEnquiryController::setFileNumberEnabled(bool enabled)
{
    // Signals real changes only. The registration type handler calls this on each change of its
    // field, often with the state already set.
    if (isFileNumberEnabled_ == enabled)
        return;
    isFileNumberEnabled_ = enabled;
    emit isFileNumberEnabledChanged();
}
