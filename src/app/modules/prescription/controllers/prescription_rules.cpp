/*
 * Turns prescription-visit data into charges, display values and JSON request bodies, through free
 * functions that keep no state between calls. Opening a visit goes through readArguments and a
 * body builder, and readOpenedVisit unpacks an array reply into the notes and visits that
 * charging, prefilling and dose cards work from. Saving runs the form values through shared group
 * checks first, so a SaveBody carries either a complete body or a refusal text with the field it
 * concerns. The later functions cover the patient's level, the history and media lists behind the
 * tabs, and the cards shown for past visits.
 */
#include "prescription_rules.h"

#include "controller_utils.h"
#include "date_time_handler.h"
#include "number_format.h"

#include <QUrl>

#include <algorithm>
#include <array>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace prescription_rules {

namespace {

// One row per patient type, holding pointers to BusinessInfo members instead of amounts. The table
// can therefore be constant while the prices are read from whichever clinic is passed in, as in
// clinic.*found->daily.
struct TypeCharges {
    const char* patientType;
    double mivora::BusinessInfo::*consultation;
    double mivora::BusinessInfo::*daily;
    std::int64_t mivora::BusinessInfo::*reactivationDays;
    double mivora::BusinessInfo::*reactivationCharges;
};

// The type texts serve twice: chargesOf compares them exactly, including case, and chargeFor puts
// them in front of the charge label. Changing a spelling here changes both the lookup and the
// label.
constexpr std::array<TypeCharges, 4> typeCharges{{
    {"ACUTE", &mivora::BusinessInfo::acuteConsultation, &mivora::BusinessInfo::acuteDaily,
        &mivora::BusinessInfo::acuteReactivationDays, &mivora::BusinessInfo::acuteReactivationCharges},
    {"BASIC CHRONIC", &mivora::BusinessInfo::basicConsultation, &mivora::BusinessInfo::basicDaily,
        &mivora::BusinessInfo::basicReactivationDays, &mivora::BusinessInfo::basicReactivationCharges},
    {"ADVANCE CHRONIC", &mivora::BusinessInfo::advanceConsultation, &mivora::BusinessInfo::advanceDaily,
        &mivora::BusinessInfo::advanceReactivationDays, &mivora::BusinessInfo::advanceReactivationCharges},
    {"NRI", &mivora::BusinessInfo::nriConsultation, &mivora::BusinessInfo::nriDaily,
        &mivora::BusinessInfo::nriReactivationDays, &mivora::BusinessInfo::nriReactivationCharges},
}};

using controller_utils::text;

} // namespace

// Only useProfileId is required. A missing entryType or appointId comes through as an empty
// string, and the later body builders pass it on like that.
std::optional<VisitArguments> readArguments(const QVariantMap& arguments)
{
    VisitArguments read{arguments.value(u"useProfileId"_s).toString(), arguments.value(u"entryType"_s).toString(),
        arguments.value(u"appointId"_s).toString()};
    if (read.useProfileId.isEmpty())
        return std::nullopt;
    return read;
}

namespace {

// Returns a pointer into the constant table, so it stays valid for the whole run and must not be
// freed. An unknown type gives nullptr, which both callers have to test before using a member
// pointer.
const TypeCharges* chargesOf(const std::string& patientType)
{
    const auto found = std::find_if(typeCharges.begin(), typeCharges.end(),
        [&](const TypeCharges& type) { return patientType == type.patientType; });
    return found == typeCharges.end() ? nullptr : &*found;
}

} // namespace

// A patient's own day price wins when it is zero or more, so 0 is a real price and a negative
// number means none was set. With -1 and type "NRI" the result is clinic.nriDaily; with -1 and an
// unknown type it is 0.
double dayPriceOf(const mivora::BusinessInfo& clinic, const std::string& patientType, double dayPrice)
{
    if (dayPrice >= 0)
        return dayPrice;
    const TypeCharges* found = chargesOf(patientType);
    return found ? clinic.*found->daily : 0;
}

// Picks one of three price heads: consultation for a first visit, reactivation after a long gap,
// otherwise a general visit. The order matters, because the gap can be worked out only once a
// previous visit is known to exist.
Charge chargeFor(const mivora::BusinessInfo& clinic, const mivora::MemberInfo& patient,
    const std::optional<mivora::Appointment>& previous, const QString& entryType, const mivora::DateTime& today)
{
    const TypeCharges* found = chargesOf(patient.patientType);
    const double dayPrice = dayPriceOf(clinic, patient.patientType, patient.dayPrice);
    // A type outside the table has no clinic prices to read, so it is a general visit at price 0
    // whatever the previous visit was. The day price still follows the patient's own setting.
    if (!found)
        return {u"gen_visit_charges"_s, u"GENERAL VISIT"_s, 0, dayPrice};

    const QString word = QString::fromLatin1(found->patientType);
    Charge charge;
    charge.dayPrice = dayPrice;
    // A "Cabin Case" is charged as a registration even when the patient has a previous visit.
    const bool repeatVisit = previous.has_value() && entryType != u"Cabin Case"_s;
    if (!repeatVisit) {
        charge.priceHead = u"consultation_charges"_s;
        charge.label = word + u" REGISTRATION"_s;
        charge.price = clinic.*found->consultation;
        return charge;
    }
    // Days since the previous medicine ran out; zero or below while it lasts.
    const int days = static_cast<int>(date_time_handler::calendarDayOf(previous->appointDate)
                                          .daysTo(date_time_handler::calendarDayOf(today)))
        - static_cast<int>(previous->vialDays);
    // The comparison is strict. A previous visit 30 days ago with 10 vial days gives 30 - 10 = 20:
    // with a limit of 20 this is still a general visit, with a limit of 19 it is a reactivation.
    if (days > clinic.*found->reactivationDays) {
        charge.priceHead = u"reactivation"_s;
        charge.label = word + u" RE-ACTIVATION"_s;
        charge.price = clinic.*found->reactivationCharges;
        return charge;
    }
    charge.priceHead = u"gen_visit_charges"_s;
    charge.label = u"GENERAL VISIT"_s;
    // The patient's stored price counts only if it was stored under this same head; a value kept
    // for another head is ignored in favour of the clinic's general charge.
    charge.price = patient.priceHead == "gen_visit_charges" ? patient.priceValue : clinic.generalVisitCharges;
    return charge;
}

Json patientBody(const QString& patientId)
{
    // The double braces around "_id" make a nested JSON object. A single pair would become a
    // two-element array instead.
    return {
        {"useModel", "MemberInfo"}, {"useWhere", {{"_id", patientId.toStdString()}}}, {"useMessage", "Patient Info"}};
}

Json rubricSearchBody(const QString& typed)
{
    return {{"searchData", typed.toLower().toStdString()}, {"useMessage", "Rubrics Data"}};
}

Json openVisitBody(const VisitArguments& arguments, const QString& staffId, const QString& now, bool isOldClinic)
{
    return {{"patient", arguments.useProfileId.toStdString()}, {"entryType", arguments.entryType.toStdString()},
        {"appointId", arguments.appointId.toStdString()}, {"attendCabin", staffId.toStdString()},
        {"cabinIn", now.toStdString()}, {"isOldClinic", isOldClinic}};
}

// The reply is read by position: 0 notes, 1 previous visit, 2 last dose, 3 the visit being edited.
// A short array or a null slot leaves that part at its default, and anything other than an array
// gives an empty result.
OpenedVisit readOpenedVisit(const Json& data)
{
    OpenedVisit opened;
    if (!data.is_array())
        return opened;
    auto at = [&data](std::size_t index) -> const Json* {
        return index < data.size() && !data[index].is_null() ? &data[index] : nullptr;
    };
    // hasNotes records that a notes object arrived, even if it holds no usable text. Complaints or
    // history that are absent or not strings become empty strings.
    if (const Json* notes = at(0); notes && notes->is_object()) {
        opened.hasNotes = true;
        const auto complaints = notes->find("complaints");
        const auto history = notes->find("history");
        opened.complaints
            = complaints != notes->end() && complaints->is_string() ? text(complaints->get<std::string>()) : QString();
        opened.history
            = history != notes->end() && history->is_string() ? text(history->get<std::string>()) : QString();
    }
    if (const Json* previous = at(1))
        opened.previous = mivora::Appointment::fromJson(*previous);
    if (const Json* dose = at(2))
        opened.lastDose = mivora::Appointment::fromJson(*dose);
    if (const Json* edited = at(3)) {
        try {
            opened.edited = mivora::Appointment::fromJson(*edited);
        } catch (const std::exception&) {
            // an unreadable stored visit prefills nothing
        }
    }
    return opened;
}

Json editOpenVisitBody(const VisitArguments& arguments)
{
    return {{"patient", arguments.useProfileId.toStdString()}, {"entryType", arguments.entryType.toStdString()},
        {"appointId", arguments.appointId.toStdString()}};
}

// Collects name and value pairs under the same keys that saveBody and editSaveBody read back. An
// absent posology or repeat adds no pair at all, while cabinMedicine always gets one, possibly
// empty.
EditPrefill editPrefill(const mivora::Appointment& visit, const QStringList& cabinMedicineIds, bool acutePatient)
{
    EditPrefill prefill;
    auto set = [&prefill](const char* name, const QVariant& value) {
        prefill.fields.emplace_back(QString::fromLatin1(name), value);
    };
    // A medicine no longer offered leaves its field empty; the rest is still filled.
    const QString medicine = visit.cabinMedicine ? text(visit.cabinMedicine->id) : QString();
    set("cabinMedicine", cabinMedicineIds.contains(medicine) ? medicine : QString());
    set("cabinPotency", text(visit.cabinPotency));
    if (visit.cabinPosology)
        set("cabinPosology", text(visit.cabinPosology->id));
    set("sachitMedicine", text(visit.sachitMedicine));
    set("noOfSachit", text(visit.noOfSachit));
    if (visit.sachitPosology)
        set("sachitPosology", text(visit.sachitPosology->id));
    set("vialMedicine", text(visit.vialMedicine));
    if (visit.vialRepeat)
        set("vialRepeat", text(visit.vialRepeat->id));
    set("vialDays", QString::number(visit.vialDays));
    set("appNote", text(visit.appNote));
    set("visitDetails", text(visit.visitDetails));
    // Mirrors addWriting, which removes giveCaseApp again for patients who are not acute.
    if (acutePatient)
        set("giveCaseApp", visit.giveCaseApp);
    for (const mivora::Text* rubric :
        {&visit.rubrics1, &visit.rubrics2, &visit.rubrics3, &visit.rubrics4, &visit.rubrics5, &visit.rubrics6}) {
        // Texts shorter than two characters are skipped and the rest close up. If just rubrics1
        // and rubrics3 are filled, the list has two entries, and saving it through addWriting
        // stores them as rubrics1 and rubrics2.
        if (text(*rubric).size() >= 2)
            prefill.rubrics << text(*rubric);
    }
    prefill.visitDate = date_time_handler::peopleDateText(date_time_handler::calendarDayOf(visit.appointDate));
    return prefill;
}

Charge editChargeFor(const mivora::BusinessInfo& clinic, const mivora::MemberInfo& patient,
    const std::optional<mivora::Appointment>& previous, const mivora::Appointment& edited,
    const mivora::DateTime& today)
{
    // A paid visit counts its own medicine days; an unpaid one the previous visit's.
    std::optional<mivora::Appointment> base = previous;
    // The edited visit replaces the base only when a previous visit exists. A patient without one
    // is still charged a registration, paid or not.
    if (base && edited.isPaymentDone)
        base = edited;
    // "Edit" differs from "Cabin Case", so in chargeFor the presence of a base visit alone decides
    // between registration and the repeat charges.
    return chargeFor(clinic, patient, base, u"Edit"_s, today);
}

// A card needs both the cabin medicine and its posology, since both names are read through their
// optionals. An empty potency or note does not prevent it.
std::optional<DoseCard> doseCardOf(const mivora::Appointment& visit)
{
    if (!visit.cabinMedicine || !visit.cabinPosology)
        return std::nullopt;
    return DoseCard{date_time_handler::myDateForDisplay(visit.appointDate), text(visit.cabinMedicine->valueName),
        text(visit.cabinPotency), text(visit.cabinPosology->valueName), text(visit.appNote)};
}

// Keeps the result between 1 and 365, so 0 becomes 1 and 400 becomes 365. The minimum is taken in
// 64 bits before the cast, so a huge setting cannot overflow the int. A result of 1 means no
// restriction to vialDaysLabel and vialDaysFailure.
int chargeDaysMultiple(const mivora::BusinessInfo& clinic)
{
    return clinic.medicineChargeDays < 1 ? 1 : static_cast<int>(std::min<std::int64_t>(clinic.medicineChargeDays, 365));
}

} // namespace prescription_rules

namespace prescription_rules {

namespace {

// Absent, the empty text, null, or the four letters "null".
bool isEmptyValue(const Json& values, const char* key)
{
    const auto found = values.find(key);
    if (found == values.end() || found->is_null())
        return true;
    if (found->is_string()) {
        const std::string& value = found->get_ref<const std::string&>();
        return value.empty() || value == "null";
    }
    return false;
}

} // namespace

namespace {

// The cabin group: all three or none; the refusal's banner text and field when only some are given.
SaveBody checkCabinGroup(Json& body)
{
    if (isEmptyValue(body, "cabinMedicine")) {
        for (const char* key : {"cabinMedicine", "cabinPotency", "cabinPosology"})
            body.erase(key);
    } else if (isEmptyValue(body, "cabinPotency")) {
        return {{}, u"Cabin Potency Required"_s, u"cabinPotency"_s};
    } else if (isEmptyValue(body, "cabinPosology")) {
        return {{}, u"Cabin Posology Required"_s, u"cabinPosology"_s};
    }
    return {};
}

// The sachit group with a medicine: its count and posology are needed.
SaveBody checkSachitCount(const Json& body)
{
    if (isEmptyValue(body, "noOfSachit"))
        return {{}, u"No Of Sachit Required"_s, u"noOfSachit"_s};
    if (isEmptyValue(body, "sachitPosology"))
        return {{}, u"Sachit Posology Required"_s, u"sachitPosology"_s};
    return {};
}

// The case appointment box, the rubrics and the patient's standing notes.
void addWriting(Json& body, bool acutePatient, const QStringList& rubrics, const QString& complaints,
    const QString& history, const QString& priceHead)
{
    // giveCaseApp leaves here as a real boolean for acute patients, so a missing value or a text
    // such as "true" becomes false. For others the key is removed.
    if (!acutePatient)
        body.erase("giveCaseApp");
    else if (!body.contains("giveCaseApp") || !body["giveCaseApp"].is_boolean())
        body["giveCaseApp"] = false;
    // Writes all six keys each time, with empty text for unused slots, so a rubric taken off the
    // form is sent as blank instead of being left out. Entries beyond the sixth are not sent.
    for (int i = 0; i < 6; ++i) {
        const std::string key = "rubrics" + std::to_string(i + 1);
        body[key] = i < rubrics.size() ? rubrics.at(i).toStdString() : std::string();
    }
    body["complaints"] = complaints.toStdString();
    body["history"] = history.toStdString();
    body["priceHead"] = priceHead.toStdString();
}

} // namespace

// Builds the body for finishing a new visit. Callers must look at the refusal first, because a
// refused result carries an empty body.
SaveBody saveBody(const SaveInput& input)
{
    // Starts from a copy of the form, so fields not named below, such as the vial ones, pass
    // through as they are.
    Json body = input.formValues.is_object() ? input.formValues : Json::object();
    if (SaveBody refused = checkCabinGroup(body); !refused.refusal.isEmpty())
        return refused;
    // A hidden sachit group is dropped even if the form still holds values for it, and its count
    // and posology are then not demanded.
    if (input.hideSachit || isEmptyValue(body, "sachitMedicine")) {
        for (const char* key : {"sachitMedicine", "noOfSachit", "sachitPosology"})
            body.erase(key);
    } else if (SaveBody refused = checkSachitCount(body); !refused.refusal.isEmpty()) {
        return refused;
    }
    addWriting(body, input.acutePatient, input.rubrics, input.complaints, input.history, input.priceHead);
    const bool walkIn = input.arguments.entryType == u"TOPD"_s;
    // The keys from here on are set after the form copy, so a form value with the same name is
    // overwritten.
    body["patient"] = input.arguments.useProfileId.toStdString();
    body["nowEntryType"] = input.arguments.entryType.toStdString();
    body["appointId"] = input.arguments.appointId.toStdString();
    body["attendCabin"] = input.staffId.toStdString();
    body["appStatus"] = "CHECKOUT";
    body["cabinOut"] = input.now.toStdString();
    body["skipMiddleWare"] = true;
    // Describes the appointment as it stood at check-in, hence CHECKIN here beside CHECKOUT in the
    // outer body. The same input.now fills every time in both. Entry type "TOPD" gives "topd" with
    // isTOpd true, and all others give "en" with false.
    body["appData"] = Json{{"patient", input.arguments.useProfileId.toStdString()},
        {"patientCategory", input.patientCategory.toStdString()}, {"cabin", input.patientCabin.toStdString()},
        {"entryType", walkIn ? "topd" : "en"}, {"isTOpd", walkIn}, {"appointDate", input.today.toStdString()},
        {"appointTime", input.now.toStdString()}, {"checkIn", input.now.toStdString()},
        {"cabinIn", input.now.toStdString()}, {"appStatus", "CHECKIN"}};
    return {std::move(body), {}, {}};
}

// Shares the checks and the writing step with saveBody, but sends no status, staff, cabin times or
// appData, as the visit already exists.
SaveBody editSaveBody(const EditSaveInput& input)
{
    Json body = input.formValues.is_object() ? input.formValues : Json::object();
    if (SaveBody refused = checkCabinGroup(body); !refused.refusal.isEmpty())
        return refused;
    if (isEmptyValue(body, "sachitMedicine")) {
        // The key stays in the body with empty text, where saveBody removes it, so the edit states
        // that there is no sachit medicine.
        body["sachitMedicine"] = "";
        body.erase("noOfSachit");
        body.erase("sachitPosology");
    } else if (SaveBody refused = checkSachitCount(body); !refused.refusal.isEmpty()) {
        return refused;
    }
    addWriting(body, input.acutePatient, input.rubrics, input.complaints, input.history, input.priceHead);
    body["patient"] = input.arguments.useProfileId.toStdString();
    body["nowEntryType"] = input.arguments.entryType.toStdString();
    body["appointId"] = input.arguments.appointId.toStdString();
    body["skipMiddleWare"] = true;
    return {std::move(body), {}, {}};
}

QString vialDaysLabel(int multiple)
{
    QString label = u"Vial No Of Days "_s;
    if (multiple >= 2)
        label += u"(Multiples of "_s + QString::number(multiple) + u')';
    return label;
}

// Returns the message when the count breaks the rule, and nullopt when it passes. With a multiple
// of 7, 14 passes and 10 fails because 10 % 7 is 3. Text that yields no whole number also gives
// nullopt, so this is not a check that the field is filled.
std::optional<QString> vialDaysFailure(const QString& days, int multiple)
{
    const auto number = common_utils::wholeFromText(days);
    if (!number || multiple < 2 || *number % multiple == 0)
        return std::nullopt;
    return u"Only multiples of "_s + QString::number(multiple) + u" are acceptable"_s;
}

QString ageText(const QDate& birth, const QDate& today)
{
    int years = 0, months = 0, days = 0;
    // An invalid date or a birth after today skips the calculation and shows zeros for all three
    // parts.
    if (birth.isValid() && today.isValid() && birth <= today) {
        years = today.year() - birth.year();
        months = today.month() - birth.month();
        days = today.day() - birth.day();
        if (days < 0) {
            --months;
            days += QDate(today.year(), today.month(), 1).addDays(-1).day();
        }
        // Has to come after the day step, which can take the months from 0 to -1; that then
        // becomes 11 months and one year less.
        if (months < 0) {
            --years;
            months += 12;
        }
    }
    return u"Years: "_s + QString::number(years) + u", Months: "_s + QString::number(months) + u", Days: "_s
        + QString::number(days);
}

// Accepts a link only with an http or https scheme and a host. Text without a scheme, such as a
// bare host name, is turned down.
bool isOpenableLink(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

} // namespace prescription_rules

namespace prescription_rules {

// NRI patients get no action even with the chronic series on. Any type other than ACUTE and NRI,
// including an unknown one, leads to the level dialog.
ChronicAction chronicActionFor(const std::string& patientType, bool useChronicSeries)
{
    if (!useChronicSeries || patientType == "NRI")
        return ChronicAction::None;
    return patientType == "ACUTE" ? ChronicAction::Conversion : ChronicAction::LevelDialog;
}

Json conversionBody(const QString& patientId)
{
    return {{"memberId", patientId.toStdString()}, {"skipMiddleWare", true}};
}

Json levelChangeBody(const QString& patientId, const QString& level)
{
    return {{"useModel", "MemberInfo"}, {"useWhere", Json::object()}, {"useMessage", "Patient Info"},
        {"useData", {{"patientType", level.toStdString()}}}, {"useUpdateWhere", patientId.toStdString()},
        {"skipMiddleWare", true}};
}

// These spellings must match the typeCharges rows, because a level stored as patientType is later
// looked up there for its charges.
bool isChronicLevel(const QString& level)
{
    return level == u"BASIC CHRONIC"_s || level == u"ADVANCE CHRONIC"_s;
}

} // namespace prescription_rules

namespace prescription_rules {

// Both variants keep the same order, which listOfTab and reportEntryType depend on when they
// interpret a tab index.
QStringList tabTitles(bool wide)
{
    if (wide)
        return {u"Prescription"_s, u"History"_s, u"Writing Pad"_s, u"Before Reports"_s, u"After Reports"_s};
    return {u"Prescription"_s, u"History"_s, u"Writing"_s, u"Before"_s, u"After"_s};
}

// Tabs 0 and 1 both use the history list; tabs 2, 3 and 4 become lists 1, 2 and 3. The list
// constants compared in listConditions have to agree with this shift.
int listOfTab(int selectedIndex)
{
    return selectedIndex <= 1 ? historyList : selectedIndex - 1;
}

// Leaves useWhere empty; the filters for the same list come separately from listConditions, so
// both must be called with the same list number. The -1 sorts by date with the newest first.
Json listQuery(int list)
{
    const bool history = list == historyList;
    return {{"useModel", history ? "Appointment" : "MemberMedia"}, {"useWhere", Json::object()},
        {"useSort", {{history ? "appointDate" : "mediaDate", -1}}},
        {"useMessage", history ? "Timeline Info" : "Media Info"}, {"useLimit", listPageSize}};
}

std::vector<Json> listConditions(int list, const QString& patientId, const QString& appointId)
{
    const std::string patient = patientId.toStdString();
    if (list == historyList) {
        std::vector<Json> conditions{{{"patient", patient}}};
        // Leaves the current appointment out of its own history. With no appointment id there is
        // nothing to exclude, and the condition is skipped.
        if (!appointId.isEmpty())
            conditions.push_back({{"_id", {{"$ne", appointId.toStdString()}}}});
        conditions.push_back({{"appStatus", "CHECKOUT"}});
        return conditions;
    }
    const char* entryType = list == writingList ? "Writing" : (list == beforeList ? "Before" : "After");
    return {{{"memberId", patient}}, {{"entryType", entryType}}};
}

Json mediaInsertBody(const QString& fileName, const QString& patientId, const QString& entryType, const QString& today)
{
    return {{"useModel", "MemberMedia"}, {"useWhere", Json::object()},
        {"useData",
            {{"profileImage", fileName.toStdString()}, {"memberId", patientId.toStdString()},
                {"entryType", entryType.toStdString()}, {"mediaDate", today.toStdString()}}}};
}

Json mediaOfFileBody(const QString& fileName)
{
    // Asks for status 1, so an entry that mediaDeleteBody has set to status 0 no longer matches.
    return {{"useModel", "MemberMedia"},
        {"useWhere", {{"$and", Json::array({{{"profileImage", fileName.toStdString()}}, {{"status", 1}}})}}},
        {"useMessage", "Media"}};
}

// Index 3 is the "Before" tab; every other index gives "After", so call it only for the two report
// tabs. The words must equal the entry types that listConditions filters on.
QString reportEntryType(int selectedIndex)
{
    return selectedIndex == 3 ? u"Before"_s : u"After"_s;
}

Json mediaDeleteBody(const QString& mediaId)
{
    return {{"useModel", "MemberMedia"}, {"useWhere", Json::object()}, {"useMessage", "Media Entry"},
        {"useData", {{"status", 0}}}, {"useUpdateWhere", mediaId.toStdString()}, {"skipMiddleWare", true},
        {"isDelete", true}};
}

Json profileLinkBody(const QString& patientId, const QString& link)
{
    return {{"useModel", "MemberInfo"}, {"useWhere", Json::object()}, {"useSort", "memberName"}, {"useLimit", 1},
        {"useMessage", "Patient Info"}, {"useData", {{"profileLink", link.toStdString()}}},
        {"useUpdateWhere", patientId.toStdString()}, {"skipMiddleWare", true}};
}

// Fills the display texts for one past visit. Cabin and sachit details are set only when their
// flag is true, so the flags have to be read before those fields.
HistoryCard historyCard(
    const mivora::Appointment& visit, const std::vector<mivora::StaffInfo>& doctors, const mivora::DateTime& now)
{
    const auto nameOr
        = [](const std::optional<mivora::CabinMedicine>& value) { return value ? text(value->valueName) : u"-"_s; };
    HistoryCard card;
    card.entryType = text(visit.entryType);
    const QDate day = date_time_handler::calendarDayOf(visit.appointDate);
    const QLocale locale = date_time_handler::dateLocale();
    card.day = locale.toString(day, u"dd"_s);
    card.monthYear = locale.toString(day, u"MMM"_s) + u" - "_s + QString::number(day.year());
    card.visitDetails = text(visit.visitDetails);
    card.hasCabin = visit.cabinMedicine.has_value();
    if (card.hasCabin) {
        card.cabinMedicine = text(visit.cabinMedicine->valueName);
        card.cabinPotency = text(visit.cabinPotency);
        card.cabinPosology = nameOr(visit.cabinPosology);
    }
    card.hasSachit = !visit.sachitMedicine.empty();
    if (card.hasSachit) {
        card.sachitMedicine = text(visit.sachitMedicine);
        card.noOfSachit = text(visit.noOfSachit);
        card.sachitPosology = nameOr(visit.sachitPosology);
    }
    card.vialMedicine = text(visit.vialMedicine);
    card.vialRepeat = nameOr(visit.vialRepeat);
    card.vialDays = QString::number(visit.vialDays);
    card.appNote = text(visit.appNote);
    for (const mivora::Text* rubric :
        {&visit.rubrics1, &visit.rubrics2, &visit.rubrics3, &visit.rubrics4, &visit.rubrics5, &visit.rubrics6}) {
        if (!rubric->empty())
            card.rubrics << text(*rubric);
    }
    // Built from the visit's calendar day alone, so its time of day does not influence the count.
    const int days = date_time_handler::daysBetween(mivora::DateTime::local(day.year(), day.month(), day.day()), now);
    card.daysAgo = QString::number(days) + u" Days Ago"_s;
    // This word stays when the visit has no attending id or when no listed doctor has that id.
    card.doctor = u"Doctor"_s;
    if (visit.attendCabin) {
        for (const mivora::StaffInfo& doctor : doctors) {
            if (doctor.id == *visit.attendCabin) {
                card.doctor = text(doctor.staffName);
                break;
            }
        }
    }
    return card;
}

} // namespace prescription_rules

namespace prescription_rules {

// The keys repeat the HistoryCard field names. A field added to the card does not reach the map
// until it is listed here as well.
QVariantMap historyCardMap(const HistoryCard& card)
{
    return {{u"entryType"_s, card.entryType}, {u"day"_s, card.day}, {u"monthYear"_s, card.monthYear},
        {u"visitDetails"_s, card.visitDetails}, {u"hasCabin"_s, card.hasCabin},
        {u"cabinMedicine"_s, card.cabinMedicine}, {u"cabinPotency"_s, card.cabinPotency},
        {u"cabinPosology"_s, card.cabinPosology}, {u"hasSachit"_s, card.hasSachit},
        {u"sachitMedicine"_s, card.sachitMedicine}, {u"noOfSachit"_s, card.noOfSachit},
        {u"sachitPosology"_s, card.sachitPosology}, {u"vialMedicine"_s, card.vialMedicine},
        {u"vialRepeat"_s, card.vialRepeat}, {u"vialDays"_s, card.vialDays}, {u"appNote"_s, card.appNote},
        {u"rubrics"_s, card.rubrics}, {u"daysAgo"_s, card.daysAgo}, {u"doctor"_s, card.doctor}};
}

} // namespace prescription_rules
