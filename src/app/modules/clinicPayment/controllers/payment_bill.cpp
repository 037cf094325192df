/*
 * Turns a checked-out visit and its typed form values into a bill, and the bill into the body of a
 * payment save. The typed texts go through one set of reading and refusal helpers, the figures are
 * worked out from them in a single pass, and the description and chips are built from those same
 * figures. A second group of functions decides which charge field carries the message of a too
 * large bill. The save step takes finished figures from its caller, checks bookings and payment
 * first, and returns either a complete body or a refusal with no body. Nothing is kept between
 * calls, so the same input gives the same result.
 */
#include "payment_bill.h"

#include "date_time_handler.h"
#include "money_rules.h"
#include "number_format.h"
#include "whole_rules.h"

#include <algorithm>
#include <cmath>

using mivora::Appointment;
using mivora::Json;
using namespace Qt::StringLiterals;

namespace payment_bill {

namespace {

using common_utils::realText;
using common_utils::roundToTwoDecimals;

std::string stdText(const QString& text)
{
    return text.toStdString();
}

// A form value as text: "" for a missing or null value.
QString valueText(const Json& values, const char* key)
{
    const auto it = values.find(key);
    if (it == values.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // A value that is not a string is given as its JSON text, so the number 7 becomes "7" and true
    // becomes "true".
    return QString::fromStdString(it->dump());
}

// Only a JSON boolean true counts as ticked; a missing key, the text "true" or the number 1 is
// read as not ticked, without an error.
bool valueTicked(const Json& values, const char* key)
{
    const auto it = values.find(key);
    return it != values.end() && it->is_boolean() && it->get<bool>();
}

// The word "null" counts as empty too. The text is not trimmed, so a lone space is not empty and
// goes on to the number rules.
bool isEmptyValue(const QString& text)
{
    return text.isEmpty() || text == u"null";
}

} // namespace

std::vector<Json> queueConditions(const QString& today, const QString& cabinFilter)
{
    std::vector<Json> conditions{
        {{"appointDate", {{"$lte", stdText(today)}}}}, {{"appStatus", "CHECKOUT"}}, {{"isPaymentDone", false}}};
    if (!cabinFilter.isEmpty())
        conditions.push_back({{"cabin", stdText(cabinFilter)}});
    return conditions;
}

void arrangeQueue(std::vector<Appointment>& rows)
{
    // The partition must be the stable one, or the server's order inside each part would be lost:
    // topd A, case B, topd C, en D becomes B, D, A, C.
    std::stable_partition(rows.begin(), rows.end(), [](const Appointment& row) { return row.entryType != "topd"; });
}

std::vector<Appointment> queueFromJson(std::string_view text)
{
    std::vector<Appointment> rows = mivora::appointment::appointmentFromJson(text);
    arrangeQueue(rows);
    return rows;
}

bool deductionApplies(const Appointment& visit)
{
    // Both days are tested for validity below because two invalid QDates compare equal, which
    // would otherwise grant a deduction to a visit with no readable dates.
    const QDate chronic = date_time_handler::calendarDayOf(visit.patient.chronicDate);
    const QDate visitDay = date_time_handler::calendarDayOf(visit.appointDate);
    // A patient never made chronic holds the empty (epoch) date, which no visit matches.
    return visit.entryType == "case" && visit.patient.chronicDate != mivora::DateTime() && chronic.isValid()
        && visitDay.isValid() && chronic == visitDay;
}

// The advance lowers what the patient owes once, by one route or the other. With an advance of 500
// and a balance of 200 without it, the result is a deduction of 500 and an old balance of 200
// where it applies, else no deduction and an old balance of -300, which is credit.
Opening openingFigures(bool applies, double advance, double balanceWithoutAdvance)
{
    if (applies)
        return {advance, balanceWithoutAdvance};
    return {0, roundToTwoDecimals(balanceWithoutAdvance - advance)};
}

Bill compute(const Inputs& in)
{
    Bill bill;
    // The price goes to exactly one of three charges. Any other head, an empty one included, ends
    // up as a visit charge, so a price is not dropped for an unknown head.
    if (in.priceHead == u"consultation_charges")
        bill.consultation = in.priceValue;
    else if (in.priceHead == u"reactivation")
        bill.reactivation = in.priceValue;
    else
        bill.visit = in.priceValue;
    bill.deduction = in.deductionApplies ? in.deduction : 0;

    bill.days = daysOf(in.vialDays);
    // The amounts as the server keeps them, rounded to paise: the figures are those the ledger will hold.
    const double cost = common_utils::keptAmount(in.costPerDay);
    bill.additional = common_utils::keptAmount(in.additionalCharges);
    const double paid = common_utils::keptAmount(in.paidAmount);

    // Keeps the divisor at 1 or more. The days are made a double before dividing, since whole
    // division would cut 10 / 7 to 1: a cost of 70 for 7 days gives 100 for 10 days, not 70.
    const int chargeDays = std::max(1, in.chargeDays);
    bill.medicine = roundToTwoDecimals(cost * (static_cast<double>(bill.days) / chargeDays));
    // The percentage is taken from the medicine alone; the other charges are not discounted.
    bill.discount = roundToTwoDecimals(bill.medicine * in.discountPercent / 100.0);
    // Medicine 100 at 10% discount, consultation 200 and additional 50 give a debit of 340. A
    // deduction of 300 leaves a bill of 40, and with an old balance of 25 and 65 paid the current
    // balance is 0.
    bill.debitAmount = roundToTwoDecimals(
        bill.medicine + bill.consultation + bill.reactivation + bill.visit + bill.additional - bill.discount);
    bill.billAmount = roundToTwoDecimals(bill.debitAmount - bill.deduction);
    bill.currentBalance = roundToTwoDecimals(bill.billAmount + in.oldBalance - paid);

    QString text = u"PHARMACY TOTAL [Medicine Charges : "_s + realText(bill.medicine);
    if (bill.consultation > 0) {
        text += u" + Consultation Charges : "_s + realText(bill.consultation);
        bill.chips.push_back({u"Consultation Charges @ "_s + realText(bill.consultation), false});
    }
    if (bill.reactivation > 0) {
        text += u" + Re-Activation Charges : "_s + realText(bill.reactivation);
        bill.chips.push_back({u"Re-activation Charges @ "_s + realText(bill.reactivation), false});
    }
    if (bill.visit > 0) {
        text += u" + Visit Charges : "_s + realText(bill.visit);
        bill.chips.push_back({u"General Visit Charges @ "_s + realText(bill.visit), false});
    }
    // Additional charges appear in the description only, under the typed remark if there is one,
    // and get no chip. chipsPossible relies on this.
    if (bill.additional > 0) {
        const QString remark = in.additionalRemarks.trimmed();
        text += u" + "_s + (remark.isEmpty() ? u"Additional Charges"_s : remark) + u" : "_s + realText(bill.additional);
    }
    if (bill.discount > 0) {
        text += u" - Discount Amount : "_s + realText(bill.discount);
        bill.chips.push_back({realText(in.discountPercent) + u"% Discount @ "_s + realText(bill.discount), true});
    }
    if (bill.deduction > 0)
        bill.chips.push_back({u"Case Advance Deducted @ "_s + realText(bill.deduction), false});
    bill.description = text + u']';
    return bill;
}

double amountDue(const Bill& bill, double oldBalance)
{
    // Built from billAmount and not from currentBalance, which already has the paid amount taken
    // off; filling in the result therefore does not change the amount due. A bill of 40 with an
    // old balance of -100 gives 0.
    return std::max(0.0, roundToTwoDecimals(bill.billAmount + oldBalance));
}

QDate nextAppointmentDate(const QDate& today, int days)
{
    // Negative days count as 0, so the date does not fall before today.
    return today.addDays(std::max(0, days));
}

QString costLabel(int chargeDays)
{
    return u"Cost for "_s + QString::number(chargeDays) + u" Day"_s + (chargeDays > 1 ? u"s"_s : QString());
}

std::optional<QString> negativeAmountFailure(const QString& text)
{
    bool number = false;
    const double value = text.trimmed().toDouble(&number);
    if (number && value < 0)
        return u"Invalid Number"_s;
    return std::nullopt;
}

std::vector<FieldValidator> moneyRules()
{
    return form_rules::amount();
}

bool amountRefused(const QString& text)
{
    return !isEmptyValue(text) && form_validators::firstFailure(moneyRules(), text).has_value();
}

bool daysRefused(const QString& text)
{
    return !isEmptyValue(text) && form_rules::wholeIn(u"vialDays").check(text).has_value();
}

int daysOf(const QString& text)
{
    if (isEmptyValue(text) || daysRefused(text))
        return 0;
    // Refused texts have returned above, before the value is narrowed to int.
    return static_cast<int>(common_utils::wholeFromText(text).value_or(0));
}

bool withinBounds(double debitAmount)
{
    // The bound itself is already outside, and the absolute value applies the same limit to a
    // negative debit.
    return std::fabs(debitAmount) < form_rules::moneyBound;
}

namespace {

// A name the form does not have counts as not editable, so callers may pass fields that a given
// form leaves out.
bool editable(const FormModel& form, const QString& name)
{
    const FormField* field = form.field(name);
    return field && field->enabled() && field->visible();
}

} // namespace

QString boundField(const FormModel& form, const QStringList& fields, const QString& edited)
{
    if (fields.contains(edited) && editable(form, edited))
        return edited;
    for (const QString& name : fields) {
        if (editable(form, name))
            return name;
    }
    // With no editable charge field there is no name to blame, and the message is shown nowhere.
    return {};
}

QString blamedField(
    const FormModel& form, const QStringList& fields, bool over, const QString& blamed, const QString& edited)
{
    if (!over)
        return {};
    // Keeps the message in place while the bill stays too large: if one charge field is blamed and
    // the person then edits another, the message does not jump to the second.
    if (fields.contains(blamed) && editable(form, blamed))
        return blamed;
    return boundField(form, fields, edited);
}

FieldValidator billBoundRule(QString name, std::function<QString()> blamed)
{
    // The rule ignores the field's own value and asks for the blamed name each time it runs. The
    // caller must therefore update that name before validating, and whatever the callback refers
    // to must live as long as the rule.
    return form_validators::custom(
        [name = std::move(name), blamed = std::move(blamed)](const QVariant&) -> std::optional<QString> {
            if (blamed() == name)
                return billTooLargeText;
            return std::nullopt;
        });
}

void placeBoundMessage(FormModel& form, const QStringList& fields, const QString& blamed)
{
    for (const QString& name : fields) {
        FormField* field = form.field(name);
        // Matching the shown text finds the field that carried the message before, whose rules
        // must run again to clear it. Other fields are left alone, so their own errors do not
        // appear early.
        if (field && (name == blamed || field->errorText() == billTooLargeText))
            field->validate();
    }
}

bool chipsPossible(const Appointment& visit)
{
    // These are the sources of chips in compute; a new kind of chip there needs its condition here
    // as well.
    return visit.patient.priceValue > 0 || visit.patient.discount > 0 || deductionApplies(visit);
}

Day bookingDay(const std::vector<mivora::ClinicCalendar>& calendar, const QString& day, bool caseAppointment)
{
    const std::string wanted = stdText(day);
    // Dates are compared as text, so the day must be written just as the calendar writes it. With
    // duplicate entries the first one decides.
    const auto entry = std::find_if(
        calendar.begin(), calendar.end(), [&wanted](const mivora::ClinicCalendar& c) { return c.entryDate == wanted; });
    // A day missing from the calendar is refused, not taken for a working day.
    if (entry == calendar.end())
        return {u"No Calendar Record Found"_s, false};
    if (entry->entryStatus == "OFF")
        return {caseAppointment ? u"Selected Case Appointment Date is a HOLIDAY"_s : u"Selected Date is a HOLIDAY"_s,
            false};
    // Any status other than "OFF" and "HALF" is booked as a full day.
    return {std::nullopt, entry->entryStatus == "HALF"};
}

// The checks run in the order case appointment, future appointment, payment, and the first failure
// returns at once, so only one field is named even when several are wrong.
SaveBody saveBody(const SaveInput& in)
{
    // Must come before the references below, which dereference the pointer.
    if (!in.visit)
        return {Json(), u"Appointment Not Found"_s, {}};
    const Appointment& visit = *in.visit;
    const mivora::Patient& patient = visit.patient;
    const mivora::PatientCategory& category = patient.patientCategory;
    const Json& values = in.formValues;

    // The tick counts for "ACUTE" patients only; for others it is ignored, not refused.
    const bool caseRequested = patient.patientType == "ACUTE" && valueTicked(values, "caseApp");
    Json caseApp;
    if (caseRequested) {
        const QString day = valueText(values, "caseAppointDate");
        const Day rule = bookingDay(in.calendar, day, true);
        if (rule.refusal)
            return {Json(), *rule.refusal, u"caseAppointDate"_s};
        const QString advanceText = valueText(values, "caseAdvanceAmt");
        const auto advanceNumber
            = isEmptyValue(advanceText) ? std::optional<double>(0.0) : common_utils::amountFromText(advanceText);
        if (!advanceNumber)
            return {Json(), u"Invalid Number"_s, u"caseAdvanceAmt"_s};
        // Rounded before the method check, so an advance of 0.004 becomes 0 and needs no payment
        // method.
        const double advance = common_utils::roundToTwoDecimals(*advanceNumber);
        const QString method = valueText(values, "casePaymentMethod");
        if (advance > 0 && isEmptyValue(method))
            return {Json(), u"Case Appointment Payment Method Required"_s, u"casePaymentMethod"_s};
        caseApp = Json::object();
        caseApp["patient"] = patient.id;
        caseApp["patientCategory"] = category.id;
        caseApp["patientCategoryName"] = category.categoryName;
        // Case appointments take their day limits from the input, while the future appointment
        // below takes them from the patient's category.
        caseApp["useDayLimit"] = rule.half ? in.caseAppHalfDayLimit : in.caseAppFullDayLimit;
        caseApp["cabin"] = patient.cabin;
        caseApp["appointDate"] = stdText(day);
        caseApp["appointTime"] = rule.half ? category.halfDayStart : category.fullDayStart;
        caseApp["entryType"] = "case";
        caseApp["caseAdvanceAmt"] = advance;
        caseApp["casePaymentMethod"] = isEmptyValue(method) ? Json() : Json(stdText(method));
        caseApp["paySortId"] = patient.cabin;
    }

    const bool futureRequested = in.askFutureApp && valueTicked(values, "futureApp");
    Json futureApp;
    if (futureRequested) {
        const QString day = valueText(values, "appointDate");
        const Day rule = bookingDay(in.calendar, day, false);
        if (rule.refusal)
            return {Json(), *rule.refusal, u"appointDate"_s};
        futureApp = Json::object();
        futureApp["patient"] = patient.id;
        futureApp["patientCategory"] = category.id;
        futureApp["patientCategoryName"] = category.categoryName;
        futureApp["useDayLimit"] = rule.half ? category.halfDayLimit : category.fullDayLimit;
        futureApp["cabin"] = patient.cabin;
        futureApp["appointDate"] = stdText(day);
        futureApp["appointTime"] = rule.half ? category.halfDayStart : category.fullDayStart;
        futureApp["appointEndTime"] = rule.half ? category.halfDayEnd : category.fullDayEnd;
        futureApp["entryType"] = "en";
    }

    const QString paidText = valueText(values, "paidAmount");
    const auto paidNumber
        = isEmptyValue(paidText) ? std::optional<double>(0.0) : common_utils::amountFromText(paidText);
    // An unreadable amount becomes -1, so that it shares the refusal of negative amounts below.
    const double paid = paidNumber ? roundToTwoDecimals(*paidNumber) : -1;
    if (paid < 0)
        return {Json(), u"Invalid Number"_s, u"paidAmount"_s};
    const QString method = valueText(values, "paymentMethod");
    if (paid > 0 && isEmptyValue(method))
        return {Json(), u"Payment Method Required"_s, u"paymentMethod"_s};

    const std::string date = stdText(in.today);
    const std::string time = stdText(in.now);
    const std::string description = stdText(in.description);
    Json body = Json::object();
    body["patient"] = patient.id;
    body["patientName"] = patient.memberName;
    body["memberContact"] = patient.memberContact;
    // The balance, debit amount and description are copied without being recomputed here, so the
    // caller must take all three from the same bill.
    body["nowNetBalance"] = in.currentBalance;
    body["appointId"] = visit.id;
    body["transDate"] = date;
    body["transTime"] = time;
    body["skipMiddleWare"] = true;
    body["useSorting"] = in.useSorting;
    // Cost and days go out as the typed text, not as the numbers the bill was computed with.
    body["memberInfo"] = Json{{"dayPrice", stdText(valueText(values, "costPerDay"))}};
    Json appData = Json::object();
    appData["vialDays"] = stdText(valueText(values, "vialDays"));
    appData["paySortId"] = patient.cabin;
    appData["isPaymentDone"] = true;
    body["appData"] = appData;
    // An appointment that was not requested leaves its key out of the body altogether, instead of
    // sending null.
    if (caseRequested)
        body["caseApp"] = caseApp;
    if (futureRequested)
        body["futureApp"] = futureApp;

    Json debit = Json::object();
    debit["memberId"] = patient.id;
    // The charges before the deduction: in a bill with charges of 340 and a deduction of 300 this
    // is 340, although the patient is asked for 40.
    debit["transAmount"] = in.debitAmount;
    debit["transDate"] = date;
    debit["transTime"] = time;
    debit["transDescription"] = description;
    debit["transType"] = "Debit";
    debit["transSource"] = "Payment";
    debit["entryType"] = "Service";
    body["debitData"] = debit;
    // With nothing paid, only the debit is sent. A credit repeats the debit's date, time and
    // description, which ties the two entries together.
    if (paid > 0) {
        Json credit = Json::object();
        credit["memberId"] = patient.id;
        credit["transDate"] = date;
        credit["transTime"] = time;
        credit["transAmount"] = paid;
        credit["transDescription"] = "PAID AMOUNT FOR " + description;
        credit["transType"] = "Credit";
        credit["transSource"] = "Payment";
        credit["entryType"] = "Service";
        credit["transPaymentMethod"] = stdText(method);
        body["creditData1"] = credit;
    }
    // An empty refusal marks success; the caller must test it before sending the body.
    return {body, QString(), QString()};
}

} // namespace payment_bill
