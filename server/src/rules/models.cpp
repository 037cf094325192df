/*
 * Describes the fields of each model as a list of FieldRules that the record code reads to
 * convert, complete and show documents. The small helper functions make one rule each, the field
 * functions and buildSchemas put them in order, and schemaOf builds the whole set once, on its
 * first call, and then hands out references to it. Names, schemas and the Model enum are tied
 * together by position alone, so a new model has to be added at the same place in each. Integer
 * fields also need a range, which wholeRangeOf finds by key.
 */
#include "rules/models.h"

#include "rules/write_rules.h"

#include <cctype>
#include <initializer_list>
#include <limits>
#include <stdexcept>

namespace mivora::server {

namespace {

// The order is that of the Model enum: modelName indexes this array with the enum's number, and
// modelFromName pairs entry i with kAllModels[i]. Two names swapped here would still compile and
// silently exchange two tables. The size comes from kAllModels, so one name too many does not
// compile, but one too few leaves an empty name at the end.
constexpr std::array<std::string_view, kAllModels.size()> kModelNames = {
    "AccessLevel",
    "AdminStaff",
    "Appointment",
    "BusinessInfo",
    "ChronicSeries",
    "ClinicCalendar",
    "GeneralNote",
    "MedicalRecord",
    "MedicineInfo",
    "MemberEnquiry",
    "MemberInfo",
    "MemberMedia",
    "MemberTransaction",
    "PatientCategory",
    "PaymentMethod",
};

// Every whole number a request writes lies in its field's range; a value outside it is refused, never cut to fit.
// A key written with a capital first names that ending of the keys of the four patient types ("acute...").
struct WholeRangeOf {
    std::string_view key;
    WholeRange range;
};
constexpr std::int64_t kMostDays = 3'650; // ten years
constexpr std::int64_t kMostVisitsADay = 100'000;
// Ranges go by key and not by model, so the single "status" row serves every model and
// "fullDayLimit" means the same range wherever it appears. The first matching row wins. Both ends
// are allowed: 3650 vial days pass and 3651 are refused. coerceValue looks here for values from a
// request only, which is how the server itself can store a number outside a row.
constexpr WholeRangeOf kWholeRanges[] = {
    {"status", {0, 1}}, // deleted or live; the access levels' 2 and 3 are the server's own
    // the day's token, 0 for none; one past the day's next is replaced by it (common/updateOne)
    {"checkInNumber", {0, std::numeric_limits<std::int64_t>::max()}},
    {"vialDays", {0, kMostDays}}, // days of medicine a visit gives
    {"transTime", {0, 235'959}}, // a ledger entry's time of day, HHMMSS
    {"limitFrom", {0, kMaxFileNumber}}, // numbers of a chronic series, written into file numbers
    {"limitTill", {0, kMaxFileNumber}},
    {"currentlyAt", {0, kMaxFileNumber}},
    {"entryYear", {2000, 2100}}, // the calendar's years
    {"fullDayLimit", {0, kMostVisitsADay}}, // visits a day, 0 for no limit
    {"halfDayLimit", {0, kMostVisitsADay}},
    {"caseAppFullDayLimit", {0, kMostVisitsADay}},
    {"caseAppHalfDayLimit", {0, kMostVisitsADay}},
    {"ReactivationDays", {0, kMostDays}}, // days since the last medicine after which a visit re-activates
    {"SeriesOneStart", {0, kMaxFileNumber}},
    {"SeriesTwoStart", {0, kMaxFileNumber}},
    {"medicineChargeDays", {0, 365}}, // days one medicine charge covers (0 is read as 1)
    {"smsLimit", {0, 100'000'000}}, // messages left
    {"whatsappLimit", {0, 100'000'000}},
};

FieldRule text(std::string key, std::string fallback = {})
{
    // The six values follow the member order of FieldRule: key, kind, default, target, keys
    // omitted when shown, unique. The helpers below fill them the same way, so a member added in
    // the middle of the struct shifts all of them.
    return {std::move(key), Kind::Text, Json(std::move(fallback)), std::nullopt, {}, false};
}
FieldRule integer(std::string key, std::int64_t fallback = 0)
{
    // The call is made for its exception alone and the range is dropped. It has to come before the
    // key is moved into the rule, since a moved-from key would no longer name the field.
    static_cast<void>(wholeRangeOf(key)); // a key without a range stops the server at its start
    return {std::move(key), Kind::Integer, Json(fallback), std::nullopt, {}, false};
}
FieldRule real(std::string key, double fallback = 0.0)
{
    return {std::move(key), Kind::Real, Json(fallback), std::nullopt, {}, false};
}
FieldRule flag(std::string key, bool fallback = false)
{
    return {std::move(key), Kind::Flag, Json(fallback), std::nullopt, {}, false};
}
FieldRule dateTime(std::string key)
{
    // The null default is a marker: completeDocument writes the time of the write for a DateTime
    // that was not given.
    return {std::move(key), Kind::DateTime, Json(), std::nullopt, {}, false};
}
FieldRule of(std::string key, Kind kind, Json fallback = Json())
{
    return {std::move(key), kind, std::move(fallback), std::nullopt, {}, false};
}
FieldRule reference(std::string key, Model target, bool optional = false, std::vector<std::string> omit = {})
{
    // A required reference that was never set holds "", an optional one holds null. Either is
    // shown as null by writeRecord, because neither leads to a record.
    return {std::move(key), optional ? Kind::OptionalReference : Kind::Reference, optional ? Json() : Json(""), target,
        std::move(omit), false};
}
FieldRule unique(FieldRule rule)
{
    // The rule is taken by value, so this can wrap the result of any other helper, as in
    // unique(text("staffContact")).
    rule.unique = true;
    return rule;
}

// "_id" first, the record's own keys, then "status", "createdAt", "updatedAt" and any stored-only keys.
std::vector<FieldRule> withStandardKeys(std::initializer_list<FieldRule> own, std::vector<FieldRule> tail = {})
{
    // The order of this list is the order of keys in a stored document, and writeRecord passes a
    // field's place in it when it looks up a value. Inserting a key in the middle therefore moves
    // the place of every later key.
    std::vector<FieldRule> out;
    out.push_back(text("_id"));
    out.insert(out.end(), own.begin(), own.end());
    out.push_back(integer("status", 1));
    out.push_back(dateTime("createdAt"));
    out.push_back(dateTime("updatedAt"));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// The patient's keys in the order of the patient record.
std::vector<FieldRule> memberInfoFields()
{
    // The standard keys stand among the others here, so this list is written out in full instead
    // of going through withStandardKeys. The day price starts at -1, which amountAllowed accepts
    // as "not set" and keeps apart from a price of 0.
    return {
        text("_id"),
        text("memberContact"),
        integer("status", 1),
        real("priceValue"),
        real("discount"),
        real("dayPrice", -1.0),
        text("cabin"),
        text("courierAddress"),
        dateTime("createdAt"),
        text("memberAdditionalContact"),
        text("memberAddress"),
        text("memberBloodGp"),
        text("memberCountry"),
        text("memberDistrict"),
        dateTime("memberDob"),
        text("memberEmail"),
        dateTime("memberEntryDate"),
        dateTime("chronicDate"),
        text("memberFavourName"),
        text("memberFavourOf"),
        text("memberMarital"),
        text("memberName"),
        text("memberOccupation"),
        of("memberPassword", Kind::Password, Json("")),
        text("memberPinCode"),
        of("memberRelatives", Kind::UntypedList, Json::array()),
        text("memberState"),
        text("memberTehsil"),
        reference("patientCategory", Model::PatientCategory),
        text("patientType", "ACUTE"),
        text("priceHead"),
        text("preferredLanguage"),
        text("profileImage"),
        text("regNo"),
        of("profileLink", Kind::OptionalText),
        dateTime("updatedAt"),
    };
}

std::vector<FieldRule> appointmentFields()
{
    // The four medicine references at the end of the list share this omission, so an appointment
    // shown with its medicines leaves out their descriptions. The medicine records themselves
    // still hold the text.
    const std::vector<std::string> noRemarks{"materiaRemarks"};
    return {
        text("_id"),
        reference("patient", Model::MemberInfo),
        text("patientCategory"),
        text("cabin"),
        text("entryType", "en"),
        dateTime("appointDate"),
        text("appointTime"),
        text("checkIn"),
        text("cabinIn"),
        text("cabinOut"),
        text("visitDetails"),
        text("cabinPotency"),
        text("sachitMedicine"),
        text("noOfSachit"),
        text("vialMedicine"),
        integer("vialDays"),
        flag("giveCaseApp"),
        text("appNote"),
        text("rubrics1"),
        text("rubrics2"),
        text("rubrics3"),
        text("rubrics4"),
        text("rubrics5"),
        text("rubrics6"),
        text("appStatus", "PENDING"),
        flag("isPaymentDone"),
        flag("isPharmacyDone"),
        flag("isMedicinePrinted"),
        flag("isPaymentPrinted"),
        flag("isTOpd"),
        text("tOpdStatus"),
        flag("isAppBooked"),
        text("courierCompany"),
        text("awbNumber"),
        text("trackingNumber"),
        text("courierCharges"),
        integer("checkInNumber"),
        text("caseAppTransaction"),
        integer("status", 1),
        dateTime("createdAt"),
        dateTime("updatedAt"),
        of("attendCabin", Kind::OptionalText),
        of("paySortId", Kind::OptionalText),
        reference("vialRepeat", Model::MedicineInfo, true, noRemarks),
        reference("cabinMedicine", Model::MedicineInfo, true, noRemarks),
        reference("cabinPosology", Model::MedicineInfo, true, noRemarks),
        reference("sachitPosology", Model::MedicineInfo, true, noRemarks),
    };
}

std::vector<FieldRule> businessInfoFields()
{
    std::vector<FieldRule> out{
        text("_id"),
        text("businessName"),
        text("countryCode", "91"),
        text("businessTagline"),
        text("businessContact"),
        text("businessAdditionalContact"),
        text("businessWebsite"),
        text("businessEmail"),
        text("ownerName"),
        text("address"),
        text("city"),
        text("state"),
        text("country", "India"),
        text("pinCode"),
        text("mapLocation"),
        text("twitterBusiness"),
        text("facebookBusiness"),
        text("instagramBusiness"),
        text("whatsappBusiness"),
        text("profileImage"),
        text("invoiceWishes"),
        text("bankName"),
        text("bankBranchName"),
        text("bankType", "Saving"),
        text("bankHolder"),
        text("bankNumber"),
        text("bankIfsc"),
        text("termsConditions"),
        flag("printLogo", true),
        flag("printBankDetails"),
    };
    // Each type adds the same nine keys, 36 in all, such as "acuteConsultation" and
    // "nriSeriesSplit". The integer ones find their range by ending: "acuteReactivationDays"
    // matches the row "ReactivationDays". A suffix added here as an integer needs such a row with
    // a capital first letter, or building the schemas throws.
    for (const char* type : {"acute", "basic", "advance", "nri"}) {
        const std::string p(type);
        out.push_back(real(p + "Consultation"));
        out.push_back(real(p + "Daily"));
        out.push_back(integer(p + "ReactivationDays", 30));
        out.push_back(real(p + "ReactivationCharges"));
        out.push_back(text(p + "SeriesOne"));
        out.push_back(text(p + "SeriesTwo"));
        out.push_back(integer(p + "SeriesOneStart"));
        out.push_back(integer(p + "SeriesTwoStart"));
        out.push_back(flag(p + "SeriesSplit"));
    }
    // These keys are kept apart only because they follow the generated ones; they are appended
    // after the loop so that the order of the whole record stays fixed.
    const std::vector<FieldRule> rest{
        flag("useChronicSeries"),
        flag("isOldClinic"),
        flag("useSorting"),
        flag("medAfterPay"),
        flag("openWhatsApp"),
        flag("hideSachit"),
        flag("mutePharmacyNotify"),
        flag("allowOldReg"),
        real("generalVisitCharges"),
        real("basicCaseAppAdvance"),
        real("advanceCaseAppAdvance"),
        integer("caseAppFullDayLimit", 10),
        integer("caseAppHalfDayLimit", 5),
        integer("medicineChargeDays", 1),
        flag("askFutureApp"),
        flag("defaultFutureApp"),
        flag("editCostPerDay"),
        flag("editMedicineDays"),
        text("preferredLanguage", "HINDI"),
        text("defaultPaymentMethod"),
        flag("smsOnRegister"),
        flag("smsOnPayment"),
        flag("emailOnLogin"),
        text("mailNamespace"),
        text("mailUser"),
        of("mailPass", Kind::Secret, Json("")),
        text("appId"),
        of("appAuthId", Kind::Secret, Json("")),
        text("smsSenderId"),
        integer("smsLimit"),
        real("walletAmount"),
        integer("status", 1),
        dateTime("createdAt"),
        dateTime("updatedAt"),
        flag("whatsappOnRegister"),
        flag("whatsappOnApp"),
        flag("whatsappOnCaseApp"),
        flag("whatsappIfBalance"),
        flag("whatsappOnCalendarModify"),
        flag("whatsappOnAppReminder"),
        flag("whatsappOnBirthday"),
        flag("whatsappOnAnniversary"),
        text("whatsappSenderId"),
        integer("whatsappLimit"),
        text("softVersion"),
        flag("profileLink"),
    };
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::vector<ModelSchema> buildSchemas()
{
    // Schemas are added in the order of the Model enum, because schemaOf picks one by the enum's
    // number. An entry out of place would give a model the fields of another.
    std::vector<ModelSchema> out;
    // With the room reserved, adding a schema never relocates the earlier ones. Their indexes hold
    // views into their own key strings, and a copied schema would keep views into the strings of
    // the one it was copied from.
    out.reserve(kAllModels.size());
    out.emplace_back(Model::AccessLevel, true,
        withStandardKeys({text("accessName"), of("pageControls", Kind::UntypedMap, Json::object()),
            of("activityControls", Kind::UntypedMap, Json::object())}));
    // The login tokens go in the tail, after "updatedAt". Being Internal, they are stored with the
    // staff record but are skipped by writeRecord and by values from a request.
    out.emplace_back(Model::AdminStaff, true,
        withStandardKeys(
            {text("staffName"), unique(text("staffContact")), of("staffPassword", Kind::Password, Json("")),
                text("profileImage"), reference("accessLevel", Model::AccessLevel), of("otp", Kind::UntypedValue)},
            {of("loginToken", Kind::Internal, Json::array())}));
    out.emplace_back(Model::Appointment, true, appointmentFields());
    // The only model marked as not insertable.
    out.emplace_back(Model::BusinessInfo, false, businessInfoFields());
    out.emplace_back(Model::ChronicSeries, true,
        withStandardKeys({text("useSeries"), integer("limitFrom"), integer("limitTill"), integer("currentlyAt"),
            text("seriesStatus", "NEXT")}));
    out.emplace_back(Model::ClinicCalendar, true,
        withStandardKeys({unique(text("entryDate")), integer("entryYear"), text("entryStatus", "FULL")}));
    out.emplace_back(Model::GeneralNote, true, withStandardKeys({text("noteTitle"), text("noteBody")}));
    out.emplace_back(
        Model::MedicalRecord, true, withStandardKeys({text("patient"), text("complaints"), text("history")}));
    out.emplace_back(Model::MedicineInfo, true,
        withStandardKeys({text("valueType"), text("valueName"), text("cabinDataAbbreviation"), text("materiaRemarks"),
            text("cabinDataHindi"), text("cabinDataPunjabi"), text("cabinDataEnglish")}));
    out.emplace_back(Model::MemberEnquiry, true,
        withStandardKeys({text("memberName"), text("memberFavourOf"), text("memberFavourName"), text("memberContact"),
            text("memberAddress"), text("memberAdditionalContact"), text("memberEmail"), text("memberPinCode"),
            text("memberState"), text("memberCountry"), text("enquiryFor"), text("enquiryMsg"), text("appTime"),
            of("memberEntryDate", Kind::OptionalDateTime)}));
    out.emplace_back(Model::MemberInfo, true, memberInfoFields());
    out.emplace_back(Model::MemberMedia, true,
        withStandardKeys(
            {text("memberId"), text("entryType"), dateTime("mediaDate"), text("profileImage"), text("remarks")}));
    out.emplace_back(Model::MemberTransaction, true,
        withStandardKeys({text("memberId"), dateTime("transDate"), integer("transTime"), real("transAmount"),
            text("transDescription"), text("transType"), text("transSource"),
            reference("transPaymentMethod", Model::PaymentMethod, true), text("entryType"),
            of("paySortId", Kind::OptionalText), text("profileImage")}));
    out.emplace_back(Model::PatientCategory, true,
        withStandardKeys({text("categoryName"), integer("fullDayLimit"), text("fullDayStart"), text("fullDayEnd"),
            integer("halfDayLimit"), text("halfDayStart"), text("halfDayEnd")}));
    out.emplace_back(Model::PaymentMethod, true, withStandardKeys({text("methodName"), text("remarks")}));
    return out;
}

} // namespace

const WholeRange& wholeRangeOf(std::string_view key)
{
    for (const WholeRangeOf& entry : kWholeRanges) {
        // A capital first letter in the row turns the comparison into a test of the ending.
        // "basicSeriesOneStart" therefore finds "SeriesOneStart", while "caseAppFullDayLimit" does
        // not fall to "fullDayLimit", which is compared whole, and needs its own row.
        const bool ending = std::isupper(static_cast<unsigned char>(entry.key.front())) != 0;
        if (ending ? key.ends_with(entry.key) : key == entry.key)
            return entry.range;
    }
    // Reached when an integer key has no row. That is a mistake in the tables and not bad input,
    // hence a logic_error instead of a validation error.
    throw std::logic_error("no range for the whole number " + std::string(key));
}

std::optional<Model> modelFromName(std::string_view name)
{
    // The comparison is exact, so "memberinfo" is no model and gives nullopt. A plain scan is
    // enough for so short a list.
    for (std::size_t i = 0; i < kModelNames.size(); ++i) {
        if (kModelNames[i] == name)
            return kAllModels[i];
    }
    return std::nullopt;
}

std::string_view modelName(Model model)
{
    return kModelNames[static_cast<std::size_t>(model)];
}

ModelSchema::ModelSchema(Model model, bool insertable, std::vector<FieldRule> fields)
    : model_(model)
    , insertable_(insertable)
    , fields_(std::move(fields))
{
    // The index keys are views of the strings inside fields_, so fields_ must not be changed after
    // this loop. The loop reads the member and not the parameter, which has been moved from. If a
    // key stood twice, emplace would keep the first position.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        index_.emplace(fields_[i].key, i);
}

const FieldRule* ModelSchema::field(std::string_view key) const
{
    const auto it = index_.find(key);
    // The pointer leads into fields_ and lives as long as the schema. For the schemas behind
    // schemaOf that is until the program ends, so callers may keep it.
    return it == index_.end() ? nullptr : &fields_[it->second];
}

std::optional<std::size_t> ModelSchema::position(std::string_view key) const
{
    const auto it = index_.find(key);
    if (it == index_.end())
        return std::nullopt;
    return it->second;
}

const ModelSchema& schemaOf(Model model)
{
    // A local static is built once even when several threads arrive together. If buildSchemas
    // throws, it counts as not built, and the next call tries again.
    static const std::vector<ModelSchema> schemas = buildSchemas();
    return schemas[static_cast<std::size_t>(model)];
}

} // namespace mivora::server
