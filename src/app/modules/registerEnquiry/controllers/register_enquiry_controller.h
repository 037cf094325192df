#pragma once

#include "business_info.h"
#include "list_controller.h"
#include "list_filters.h"
#include "member_info.h"
#include "pattern_search.h"
#include "record_coding.h"
#include "submission.h"
#include "upload_slot.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

#include "form_model.h"

// The rules of the patient register, kept apart from the controller so that they can be checked on their own.
namespace register_enquiry {

inline const QString title = QStringLiteral("Patients");

// The fields the first search text is matched against, in order.
const QStringList& searchFields();

// The list's search: the clause and the text the list remembers as its search text.
struct Search {
    std::optional<mivora::Json> clause;
    QString searchText;
};
// The first text over the six fields, the second over the chosen field (both escaped); both together.
Search searchClause(const QString& first, const QString& pattern, const QString& second);
// {"$and": [date clause, search clause, {"cabin": cabin}, {"status": 1}]}, each but the last when present.
mivora::Json listWhere(const std::optional<mivora::Json>& dateClause, const std::optional<mivora::Json>& searchClause,
    const QString& cabin);

// The pre-checks of the row actions ("common/getOne" on the visits).
mivora::Json checkInCheck(const QString& patientId, const QString& today);
mivora::Json futureCheck(const QString& patientId, const QString& today);
mivora::Json caseCheck(const QString& patientId, const QString& today);
mivora::Json directCheck(const QString& patientId, const QString& today);
mivora::Json repeatCheck(const QString& patientId);
// The last five checked-out visits of the patient, newest first.
mivora::Json previousVisitsBody(const QString& patientId);

// The row menu: {"label", "value"} for the patient's type and the signed-in staff's level status.
QVariantList menuFor(const QString& patientType, int staffLevelStatus);

// Digits of a number, for telephone and chat addresses; nothing when none is left.
std::optional<QString> digitsOf(const QString& number);
// The click-to-chat address: the base with the country code's and the contact's digits as its path and the
// tagline as "text". Nothing without a usable base or contact.
std::optional<QString> chatAddress(
    const QString& base, const QString& countryCode, const QString& contact, const QString& tagline);

// "Date Of Birth [Age : Years: y, Months: m, Days: d]".
QString dobLabel(const QDate& birth, const QDate& today);
// 1 January of (this year - years); nothing for a text that is not a whole number of years or below 0.
std::optional<QDate> manualAgeBirthday(const QString& years, const QDate& today);

// The registration's values as they are saved, or the banner that refuses them.
struct Registration {
    mivora::Json values;
    QString refusal;
    // The form field the refusal names, where the keyboard goes.
    QString field;
};
Registration registrationValues(mivora::Json formValues, const QString& tehsil, const QString& district,
    const QString& occupation, const QString& today, const QString& now);
// "custom/saveNewMember" for a new patient, "common/updateOne" on "MemberInfo" for a registered one. An update never
// sends an empty file number: the number the server gave stays.
mivora::Json newMemberBody(const mivora::Json& values, const QString& profileImage);
mivora::Json updateMemberBody(const mivora::Json& values, const QString& profileImage, const QString& memberId);

// The case appointment's "Make Chronic" options; the extra panel only for the configured clinic.
QVariantList chronicOptions(const mivora::BusinessInfo& clinic, const QString& configuredClinicId);

// The repeat's rules. N: the days the clinic's day charge covers, at least 1.
int chargeDays(const mivora::BusinessInfo& clinic);
// The patient's day charge: its own, or the clinic's daily rate for its type when it holds -1.
double dayPriceFor(const mivora::BusinessInfo& clinic, const mivora::MemberInfo& patient);
QString costLabel(int multiple);
QString medicineDaysLabel(int multiple);
// Whole days as the server reads them ("7.0" is 7) within a visit's range, and multiples of N.
std::optional<QString> medicineDaysFailure(const QString& days, int multiple);

struct RepeatInput {
    double cost = 0;
    int days = 0;
    int multiple = 1;
    double discountPercent = 0;
    double extra = 0;
    QString remarks;
    double oldBalance = 0;
    double paid = 0;
};
struct RepeatFigures {
    double total = 0;
    double discount = 0;
    double net = 0;
    double current = 0;
    QString description;
    QString totalLabel;
};
RepeatFigures repeatFigures(const RepeatInput& input);
// What "Pay Full Amount" puts in "Paid Amount": the whole amount due, the repeat and the previous balance; 0 when
// the patient is in credit.
double amountDue(const RepeatFigures& figures, double oldBalance);

// The balance of "custom/getPatientBalance" (its second figure).
std::optional<double> balanceOf(const mivora::Json& reply);
// The previous visits of a "common/getAll" page, kept as sent, and their drop-down items.
QVariantList readPreviousVisits(const mivora::Json& reply, std::vector<mivora::Json>& visits);
// The visit map of the repeat ("repeatApp") from the chosen previous visit as the server gave it.
mivora::Json repeatVisit(const mivora::MemberInfo& patient, const mivora::Json& previous, int days,
    const QString& today, const QString& now);
// The ledger entries of the repeat.
mivora::Json repeatDebit(
    const QString& memberId, const QString& today, const QString& timeNumber, double net, const QString& description);
mivora::Json repeatCredit(const QString& memberId, const QString& today, const QString& timeNumber, double paid,
    const QString& description, const QString& method);

} // namespace register_enquiry

// The patient register: the patients with two searches, the cabin and registration-date filters, the registration
// form, the row actions (check-in, future and case visits, T-OPD and direct visits, calls) and the repeat of a
// previous prescription.
class RegisterEnquiryController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(PatternSearch* search READ search CONSTANT)
    Q_PROPERTY(CabinFilter* cabin READ cabin CONSTANT)
    Q_PROPERTY(DateRangeFilter* range READ range CONSTANT)
    Q_PROPERTY(QString dateTypeFilter READ dateTypeFilter NOTIFY dateTypeFilterChanged)
    Q_PROPERTY(QVariantList dateTypeItems READ dateTypeItems CONSTANT)
    Q_PROPERTY(UploadSlot* upload READ upload CONSTANT)
    Q_PROPERTY(bool isOutsideIndia READ isOutsideIndia NOTIFY isOutsideIndiaChanged)
    Q_PROPERTY(bool isFileNumberEnabled READ isFileNumberEnabled NOTIFY isFileNumberEnabledChanged)
    Q_PROPERTY(bool isDropLoading READ isDropLoading NOTIFY isDropLoadingChanged)
    Q_PROPERTY(QString medicineTotalLabel READ medicineTotalLabel NOTIFY figuresChanged)
    Q_PROPERTY(int staffLevelStatus READ staffLevelStatus CONSTANT)
    // The appointment dialog of a row: "" while closed, "FutureApp" or "CaseApp" while open.
    Q_PROPERTY(QString dialogKind READ dialogKind NOTIFY dialogChanged)
    Q_PROPERTY(FormModel* dialogForm READ dialogForm NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogAction READ dialogAction NOTIFY dialogChanged)
    // The dialog's booking is on its way: its confirm is off and shows a progress ring until the answer.
    Q_PROPERTY(bool isDialogSaving READ isDialogSaving NOTIFY isDialogSavingChanged)
public:
    RegisterEnquiryController();
    ~RegisterEnquiryController() override;

    void onInit() override;
    void onReady() override;

    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;
    // A new patient stored before the person's change: the form edits that patient, filled from it.
    bool editStoredRecord(FormModel* form, const QString& operation, const QString& storedId) override;

    // The body of the next page, as fetchData sends it.
    mivora::Json pageRequest() const;

    Q_INVOKABLE void filterHelper(const QString& cabinId);
    // "Show Data": "" or "Date-Range"; clears the cabin.
    Q_INVOKABLE void chooseDateType(const QString& dateType);

    // The row menu of a row and its actions.
    Q_INVOKABLE QVariantList menuItems(int row) const;
    Q_INVOKABLE void rowAction(int row, const QString& action);
    QCoro::Task<> runAction(QString patientId, QString action);
    // The row's file number: Direct for cabin staff, nothing for others.
    Q_INVOKABLE void fileNumberTapped(int row);
    Q_INVOKABLE void callPatient(int row);
    Q_INVOKABLE void openProfile(int row);
    Q_INVOKABLE int ageYears(int row) const;

    // The appointment dialog's buttons.
    Q_INVOKABLE void confirmDialog();
    Q_INVOKABLE void closeDialog();
    QCoro::Task<bool> saveDialog();

    // The repeat form.
    QCoro::Task<> repeatMedicine();
    QCoro::Task<> fetchDropData();
    Q_INVOKABLE void initCalculation(bool autoFillAmount = false, bool autoFillDays = false);
    QCoro::Task<bool> saveRepeatMedicine();

    // Manual age on the open registration form.
    Q_INVOKABLE bool setManualAge(const QString& years);

    PatternSearch* search() const { return search_; }
    CabinFilter* cabin() const { return cabin_; }
    DateRangeFilter* range() const { return range_; }
    QString dateTypeFilter() const { return dateTypeFilter_; }
    static QVariantList dateTypeItems();
    UploadSlot* upload() const { return upload_; }
    bool isOutsideIndia() const { return isOutsideIndia_; }
    bool isFileNumberEnabled() const { return isFileNumberEnabled_; }
    bool isDropLoading() const { return isDropLoading_; }
    QString medicineTotalLabel() const { return medicineTotalLabel_; }
    int staffLevelStatus() const;
    QString dialogKind() const { return dialogKind_; }
    FormModel* dialogForm() const { return dialogForm_; }
    QString dialogAction() const { return dialogAction_; }
    bool isDialogSaving() const { return isDialogSaving_; }
    int medicineChargeDays() const { return medicineChargeDays_; }
    const std::vector<mivora::Json>& previousVisits() const { return previousVisits_; }
    double oldBalance() const { return oldBalance_; }
    double netAmount() const { return netAmount_; }
    QString transDescription() const { return transDescription_; }
    int medicineDays() const { return medicineDays_; }
    FormModel* repeatForm() const { return repeatForm_; }

signals:
    void dateTypeFilterChanged();
    void isOutsideIndiaChanged();
    void isFileNumberEnabledChanged();
    void isDropLoadingChanged();
    void figuresChanged();
    void dialogChanged();
    void isDialogSavingChanged();

private:
    QCoro::Task<> saveMember();
    void openRepeatForm(const mivora::MemberInfo& patient);
    // The message of a repeat past the server's bound under the charge field to blame, and nowhere else.
    void placeBoundMessage(FormModel& form);
    void openDialog(const QString& kind, const QString& patientId, const QDate& offered, const QString& verb);
    void setOutsideIndia(bool outside);
    void setFileNumberEnabled(bool enabled);
    void setDropLoading(bool loading);
    void setDialogSaving(bool saving);
    QCoro::Task<> sendDialog();
    const mivora::MemberInfo* memberOf(const QString& id) const;

    PatternSearch* search_ = new PatternSearch(this);
    CabinFilter* cabin_ = new CabinFilter(this);
    DateRangeFilter* range_ = new DateRangeFilter(this);
    UploadSlot* upload_ = new UploadSlot(this);
    QString dateTypeFilter_;
    bool isOutsideIndia_ = false;
    bool isFileNumberEnabled_ = false;
    bool isDropLoading_ = false;
    int medicineChargeDays_ = 1;
    QPointer<FormModel> registrationForm_;
    // The appointment dialog.
    QString dialogKind_;
    QString dialogAction_;
    QString dialogPatient_;
    QPointer<FormModel> dialogForm_;
    bool isDialogSaving_ = false;
    // Check-ins sent without an answer, by patient and day: pressed again, they are sent again as they were.
    QHash<QString, std::shared_ptr<Submission>> checkIns_;
    // The repeat.
    std::optional<mivora::MemberInfo> selectedMember_;
    std::vector<mivora::Json> previousVisits_;
    QVariantList previousVisitItems_;
    std::optional<mivora::Json> selectedVisit_;
    QPointer<FormModel> repeatForm_;
    QString medicineTotalLabel_ = QStringLiteral("Medicine Total");
    double oldBalance_ = 0;
    double netAmount_ = 0;
    QString chargeEdited_; // the repeat's charge field edited last
    QString boundBlamed_; // the charge field the message of a repeat past the bound stands under; none within it
    QString transDescription_;
    int medicineDays_ = 0;
};
