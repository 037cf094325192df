#pragma once

#include "appointment.h"
#include "clinic_calendar.h"
#include "form_model.h"
#include "record_coding.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The bill of a checked-out visit and the body of its payment, kept apart from the controller so that they can
// be checked on their own.
namespace payment_bill {

inline constexpr int pageSize = 1000;

// The queue's conditions before {"status": 1}: checked-out unpaid visits up to `today`, of one cabin unless empty.
std::vector<mivora::Json> queueConditions(const QString& today, const QString& cabinFilter);
// The queue's order: "topd" visits after all others, each part in the server's order.
void arrangeQueue(std::vector<mivora::Appointment>& rows);
// A page of the queue, decoded and arranged.
std::vector<mivora::Appointment> queueFromJson(std::string_view text);

// The figures the bill reads from the form, the visit and the balance reply.
struct Inputs {
    QString priceHead;
    double priceValue = 0;
    double discountPercent = 0;
    bool deductionApplies = false;
    double deduction = 0;
    double oldBalance = 0;
    int chargeDays = 1; // the days one cost per day covers, at least 1
    QString vialDays;
    QString costPerDay;
    QString additionalCharges;
    QString paidAmount;
    QString additionalRemarks;
};

struct Chip {
    QString text;
    bool discount = false; // drawn red with white text
    friend bool operator==(const Chip&, const Chip&) = default;
};

struct Bill {
    int days = 0;
    double medicine = 0;
    double consultation = 0;
    double reactivation = 0;
    double visit = 0;
    double additional = 0;
    double discount = 0;
    double deduction = 0; // what was deducted: 0 unless it applies
    double billAmount = 0; // what this visit asks for now: the charges less the deduction, below 0 when it exceeds them
    double debitAmount = 0; // what the ledger's debit records: the charges, the advance being a credit of its own
    double currentBalance = 0;
    QString description;
    std::vector<Chip> chips;
};

// An advance counts only on a "case" visit dated the day the patient became chronic (calendar days: both are
// stored as that day's UTC midnight).
bool deductionApplies(const mivora::Appointment& visit);

// The figures of the balance reply ([advance, balance without that advance]) as the bill uses them: the advance
// deducted where it applies, else counted in the previous balance as the money already paid that it is.
struct Opening {
    double deduction = 0;
    double oldBalance = 0;
};
Opening openingFigures(bool deductionApplies, double advance, double balanceWithoutAdvance);

// The bill. Money shown or sent is rounded to two decimals, so binary drift never reaches a bill or the ledger.
// The description and the charge chips name the charges the debit records; a deducted advance adds its chip.
Bill compute(const Inputs& inputs);

// What the pay-all button puts in "Paid Amount": the whole amount due, the bill and the previous balance; 0 when
// the patient is in credit.
double amountDue(const Bill& bill, double oldBalance);

// The day of the next visit when the medicine of `days` runs out.
QDate nextAppointmentDate(const QDate& today, int days);

// "Cost for N Day", "s" appended when N is 2 or more.
QString costLabel(int chargeDays);
// A paid amount or advance below 0 is refused ("Invalid Number"); empty and unreadable texts are left to the
// numeric rule.
std::optional<QString> negativeAmountFailure(const QString& text);
// The rules of an amount of money typed in a form: required, a number, from 0 to below the server's bound.
std::vector<FieldValidator> moneyRules();
// Whether a typed amount breaks those rules (an empty one counts as 0); the figures are then not computed from it.
bool amountRefused(const QString& text);
// Whether typed days of medicine are a whole number the server refuses for a visit's days (an empty text is not).
bool daysRefused(const QString& text);
// Typed days of medicine as the server reads them ("7.0" is 7): the one reading of the days' field rule and of the
// figures. 0 for an empty text and for one `daysRefused` refuses.
int daysOf(const QString& text);
// Whether the bill's debit is an amount the server keeps: the charges together stay below its bound.
bool withinBounds(double debitAmount);

// The message under the charge field that takes a bill to the server's bound or beyond.
inline const QString billTooLargeText = QStringLiteral("Bill Must Stay Below \u20B91,00,00,000");
// Which of the charge fields `fields` the message stands under: `edited` (the one edited last) when it is one of
// them and a person may edit it, else the first of them that may be edited.
QString boundField(const FormModel& form, const QStringList& fields, const QString& edited);
// The field blamed for the bill now: none while the bill is within the bound (`over` false); while it stays past
// the bound, the one blamed before (`blamed`) as long as it may be edited; else, as the bill passes the bound,
// boundField of the field being edited.
QString blamedField(
    const FormModel& form, const QStringList& fields, bool over, const QString& blamed, const QString& edited);
// The rule of the charge field `name`: the message while `blamed` (blamedField as it stands) names this field.
FieldValidator billBoundRule(QString name, std::function<QString()> blamed);
// Runs the rules of the charge fields again where the message is due or still shown, so that it stands under the
// field `blamed` alone (none: nowhere).
void placeBoundMessage(FormModel& form, const QStringList& fields, const QString& blamed);
// Whether the bill of `visit` may show charge chips at all (a charge, a discount or a deduction): the chips' row
// is then kept from the start, so chips coming and going never move the fields below.
bool chipsPossible(const mivora::Appointment& visit);

// A booking day against the clinic calendar: the refusal, or whether the day is a half day.
struct Day {
    std::optional<QString> refusal;
    bool half = false;
};
Day bookingDay(const std::vector<mivora::ClinicCalendar>& calendar, const QString& day, bool caseAppointment);

// What the save reads.
struct SaveInput {
    const mivora::Appointment* visit = nullptr;
    mivora::Json formValues; // as FormModel::values gives them
    std::vector<mivora::ClinicCalendar> calendar;
    bool askFutureApp = false;
    bool useSorting = false;
    std::int64_t caseAppFullDayLimit = 0;
    std::int64_t caseAppHalfDayLimit = 0;
    double debitAmount = 0;
    double currentBalance = 0;
    QString description;
    QString today; // "y-MM-dd"
    QString now; // "HHmmss"
};

// The body of "custom/prescriptionPayment", or the refusal's banner text with the field it names.
struct SaveBody {
    mivora::Json body;
    QString refusal;
    QString field;
};
SaveBody saveBody(const SaveInput& input);

} // namespace payment_bill
