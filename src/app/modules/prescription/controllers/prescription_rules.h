#pragma once

#include "appointment.h"
#include "business_info.h"
#include "member_info.h"
#include "record_coding.h"
#include "staff_info.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

// The rules of the prescription visit, kept apart from the controller so that they can be checked on their own.
namespace prescription_rules {

// The page's arguments.
struct VisitArguments {
    QString useProfileId;
    QString entryType; // "Cabin", "Cabin Case", "TOPD" or "Direct"
    QString appointId;
};
// Nothing when the patient is missing.
std::optional<VisitArguments> readArguments(const QVariantMap& arguments);
// The edit page's argument that carries a doctor's change not yet stored (JSON text: "form" values and "rubrics").
inline const QString keptChangeKey = QStringLiteral("keptChange");

// The visit's charge: its head, the label of the price field, the price and the daily medicine charge.
struct Charge {
    QString priceHead;
    QString label;
    double price = 0;
    double dayPrice = 0;
    friend bool operator==(const Charge&, const Charge&) = default;
};

// The day price of a patient: its own, or the clinic's daily rate of its type when it holds -1 ("not set"; 0 for a
// type without rates). Any other price below 0 was never a price: it too counts as not set.
double dayPriceOf(const mivora::BusinessInfo& clinic, const std::string& patientType, double dayPrice);

// The charge of a visit on `today` of `patient`, whose previous visit is `previous`. A repeat visit (a previous
// one and no case visit) is a re-activation when more days than the type's limit have passed since its medicine
// ran out ("appointDate" plus "vialDays"), else a general visit; a first or case visit is a registration. Days
// are calendar days: a stored day (UTC midnight) is that day in every time zone.
Charge chargeFor(const mivora::BusinessInfo& clinic, const mivora::MemberInfo& patient,
    const std::optional<mivora::Appointment>& previous, const QString& entryType, const mivora::DateTime& today);

// The patient's request ("common/getOne").
mivora::Json patientBody(const QString& patientId);
// The rubric search of a typed text, sent in lower case.
mivora::Json rubricSearchBody(const QString& typed);

// The body of "custom/updateCabinVisit".
mivora::Json openVisitBody(
    const VisitArguments& arguments, const QString& staffId, const QString& now, bool isOldClinic);

// The reply of "custom/updateCabinVisit", read by position; a missing or null position is nothing.
struct OpenedVisit {
    QString complaints;
    QString history;
    bool hasNotes = false;
    std::optional<mivora::Appointment> previous;
    std::optional<mivora::Appointment> lastDose;
    std::optional<mivora::Appointment> edited; // the stored visit of an edit; nothing when unreadable
};
// Throws for a reply whose present positions do not decode.
OpenedVisit readOpenedVisit(const mivora::Json& data);

// The body of "custom/updateCabinVisit" for the edit of a stored visit.
mivora::Json editOpenVisitBody(const VisitArguments& arguments);

// The form of an edit filled from the stored visit: the fields in the order they are set, the rubrics and the
// visit's day ("dd-MMM-y").
struct EditPrefill {
    std::vector<std::pair<QString, QVariant>> fields;
    QStringList rubrics;
    QString visitDate;
};
EditPrefill editPrefill(const mivora::Appointment& visit, const QStringList& cabinMedicineIds, bool acutePatient);

// The charge of an edited visit: the visit's own medicine days when it is paid, else the previous visit's.
Charge editChargeFor(const mivora::BusinessInfo& clinic, const mivora::MemberInfo& patient,
    const std::optional<mivora::Appointment>& previous, const mivora::Appointment& edited,
    const mivora::DateTime& today);

// The "Last Cabin Dose" card's texts; nothing for a visit without cabin medicine or posology.
struct DoseCard {
    QString date; // "dd-MMM-yyyy"
    QString medicine;
    QString potency;
    QString posology;
    QString note;
};
std::optional<DoseCard> doseCardOf(const mivora::Appointment& visit);

// The days a vial is charged in: the clinic's "medicineChargeDays", at least 1.
int chargeDaysMultiple(const mivora::BusinessInfo& clinic);

} // namespace prescription_rules

namespace prescription_rules {

// What the save adds to the form's values.
struct SaveInput {
    mivora::Json formValues; // the form's values, as FormModel::values gives them
    bool hideSachit = false;
    bool acutePatient = false;
    QStringList rubrics;
    QString complaints;
    QString history;
    QString priceHead;
    VisitArguments arguments;
    QString staffId;
    QString patientCategory;
    QString patientCabin;
    QString today; // "y-MM-dd"
    QString now; // "HH:mm"
};

// The body of "custom/savePrescription", or the refusal's banner text ("Cabin Potency Required", ...) with the
// field it names.
struct SaveBody {
    mivora::Json body;
    QString refusal;
    QString field;
};
SaveBody saveBody(const SaveInput& input);

// What the save of an edit adds to the form's values: no check-out and no new visit.
struct EditSaveInput {
    mivora::Json formValues;
    bool acutePatient = false;
    QStringList rubrics;
    QString complaints;
    QString history;
    QString priceHead;
    VisitArguments arguments;
};
SaveBody editSaveBody(const EditSaveInput& input);

// "Vial No Of Days ", with "(Multiples of N)" when N is 2 or more.
QString vialDaysLabel(int multiple);
// The vial days rule: a whole number that is not a multiple of N is refused. Days are read as the server reads
// them (`common_utils::wholeFromText`: "14.0" is 14); a text that is no whole number is left to the number rules.
std::optional<QString> vialDaysFailure(const QString& days, int multiple);

// The age shown for a birth date on `today`: "Years: y, Months: m, Days: d".
QString ageText(const QDate& birth, const QDate& today);

// Only web addresses open from the page.
bool isOpenableLink(const QString& link);

} // namespace prescription_rules

namespace prescription_rules {

// What a tap on the patient's avatar does.
enum class ChronicAction { None, Conversion, LevelDialog };
ChronicAction chronicActionFor(const std::string& patientType, bool useChronicSeries);

// "custom/convertToChronic" and the level change ("common/updateOne").
mivora::Json conversionBody(const QString& patientId);
mivora::Json levelChangeBody(const QString& patientId, const QString& level);
// Only the two chronic levels may be chosen.
bool isChronicLevel(const QString& level);

} // namespace prescription_rules

namespace prescription_rules {

// The page's four lists by tab index: 0 the earlier visits, 1 the writing images, 2 the before and 3 the after
// reports.
inline constexpr int historyList = 0;
inline constexpr int writingList = 1;
inline constexpr int beforeList = 2;
inline constexpr int afterList = 3;
inline constexpr int listPageSize = 20;

// The bottom tabs' titles, the wide ones when the window is wide at opening.
QStringList tabTitles(bool wide);
// The list shown under the form on bottom tab `selectedIndex`: the history on 0 and 1, else the tab's media.
int listOfTab(int selectedIndex);

// The query a list keeps ("useModel", "useWhere", "useSort", "useMessage", "useLimit"), and the conditions of
// its "$and" besides {"status": 1}: the history leaves out the visit being written ("appointId", when given)
// and lists the patient's checked-out visits; the media lists their own "entryType".
mivora::Json listQuery(int list);
std::vector<mivora::Json> listConditions(int list, const QString& patientId, const QString& appointId);

// The media record of an uploaded file ("common/insertOne"): "Writing", "Before" or "After", dated today.
mivora::Json mediaInsertBody(
    const QString& fileName, const QString& patientId, const QString& entryType, const QString& today);
// The live medium that names the file ("common/getOne").
mivora::Json mediaOfFileBody(const QString& fileName);
// The kind of a report uploaded on bottom tab `selectedIndex`: "Before" on tab 3, else "After".
QString reportEntryType(int selectedIndex);
// The soft delete of a medium ("common/updateOne").
mivora::Json mediaDeleteBody(const QString& mediaId);
// The profile link's update ("common/updateOne").
mivora::Json profileLinkBody(const QString& patientId, const QString& link);

// What the history card shows of an earlier visit.
struct HistoryCard {
    QString entryType;
    QString day; // "07"
    QString monthYear; // "Mar - 2024"
    QString visitDetails;
    bool hasCabin = false;
    QString cabinMedicine, cabinPotency, cabinPosology;
    bool hasSachit = false;
    QString sachitMedicine, noOfSachit, sachitPosology;
    QString vialMedicine, vialRepeat, vialDays;
    QString appNote;
    QStringList rubrics;
    QString daysAgo; // "7 Days Ago"
    QString doctor; // the attending doctor's name, or "Doctor"
};
HistoryCard historyCard(
    const mivora::Appointment& visit, const std::vector<mivora::StaffInfo>& doctors, const mivora::DateTime& now);
// The card as the visit cells read it: one key per member.
QVariantMap historyCardMap(const HistoryCard& card);

} // namespace prescription_rules
