// The repeat of a previous prescription: its rules, its form, its figures and its save.
#include "register_enquiry_controller.h"

#include "appointment.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "number_format.h"
#include "payment_bill.h"
#include "prescription_rules.h"
#include "register_enquiry_detail.h"
#include "stored_reading.h"
#include "variant_list_model.h"
#include "whole_rules.h"

#include <algorithm>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace register_enquiry {

namespace {

using controller_utils::text;
using detail::member;
using detail::str;

// The "_id" of a populated reference or the reference itself; nothing for none.
std::optional<std::string> referenceId(const Json& value)
{
    // A populated reference yields only its "_id"; an object without a non-empty string there
    // yields nothing, so the whole object is never handed on as a reference.
    if (value.is_object()) {
        const auto it = value.find("_id");
        if (it != value.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
        return std::nullopt;
    }
    // The text "null" counts as no reference, just like an empty string, so neither is sent on as
    // an id.
    if (value.is_string() && !value.get_ref<const std::string&>().empty()
        && value.get_ref<const std::string&>() != "null")
        return value.get<std::string>();
    return std::nullopt;
}

} // namespace

// The three conditions must hold together: this patient, checked out, status 1. Sorting by
// appointDate descending before the limit of 5 gives the latest visits, and readPreviousVisits
// keeps the order in which they arrive.
Json previousVisitsBody(const QString& patientId)
{
    return {{"useModel", "Appointment"},
        {"useWhere",
            {{"$and", Json::array({{{"patient", str(patientId)}}, {{"appStatus", "CHECKOUT"}}, {{"status", 1}}})}}},
        {"useLimit", 5}, {"useSort", {{"appointDate", -1}}}};
}

int chargeDays(const mivora::BusinessInfo& clinic)
{
    return prescription_rules::chargeDaysMultiple(clinic);
}

// Takes the price that the clinic's rules give for the patient's type and own day price, and turns
// a negative one into 0, so the cost field never opens with a price below zero.
double dayPriceFor(const mivora::BusinessInfo& clinic, const mivora::MemberInfo& patient)
{
    const double price = prescription_rules::dayPriceOf(clinic, patient.patientType, patient.dayPrice);
    return price < 0 ? 0 : price;
}

// A multiple of 1 gives "Cost for 1 Day" and 7 gives "Cost for 7 Days"; the number is the divisor
// repeatFigures applies to the days.
QString costLabel(int multiple)
{
    return u"Cost for "_s + QString::number(multiple) + (multiple >= 2 ? u" Days"_s : u" Day"_s);
}

// The hint about multiples appears from 2 upwards: 7 gives "Medicine Days (Multiples of 7)", while
// 1 leaves the plain label, since every whole number is a multiple of 1.
QString medicineDaysLabel(int multiple)
{
    QString label = u"Medicine Days "_s;
    if (multiple >= 2)
        label += u"(Multiples of "_s + QString::number(multiple) + u')';
    return label;
}

// Returns the message to show, or nothing when the days are accepted. Empty text passes here
// because the form's own required rule reports it, and the refused-number check comes first so
// that vialDaysFailure only judges text that got past it.
std::optional<QString> medicineDaysFailure(const QString& days, int multiple)
{
    if (days.trimmed().isEmpty())
        return std::nullopt;
    if (payment_bill::daysRefused(days))
        return form_validators::invalidNumberText;
    return prescription_rules::vialDaysFailure(days, multiple);
}

// Pure arithmetic, with each step built on the rounded result of the one before. With cost 70, 14
// days, multiple 7, discount 10 percent, extra 50, old balance 100 and paid 90: total is 70 * 14 /
// 7 = 140, discount 14, net 140 + 50 - 14 = 176, current 176 + 100 - 90 = 186. The discount is
// taken from the medicine total alone, not from the additional charges.
RepeatFigures repeatFigures(const RepeatInput& in)
{
    using common_utils::roundToTwoDecimals;
    RepeatFigures out;
    // At least 1, so the division below can't be by zero. The days are divided as a double, so a
    // part of a multiple is charged in proportion instead of being cut off.
    const int multiple = std::max(1, in.multiple);
    // Money shown or sent is rounded to two decimals, so binary drift never reaches the form or the ledger.
    out.total = roundToTwoDecimals(in.cost * (static_cast<double>(in.days) / multiple));
    out.discount = roundToTwoDecimals(out.total * in.discountPercent / 100.0);
    // Net is this repeat's own charge and becomes the debit; the old balance and the payment enter
    // only the current balance, otherwise they would be counted in the ledger twice.
    out.net = roundToTwoDecimals(out.total + in.extra - out.discount);
    out.current = roundToTwoDecimals(out.net + in.oldBalance - in.paid);
    out.totalLabel = u"Medicine Total"_s;
    QString description = u"REPEAT PHARMACY TOTAL [Medicine Charges : "_s + common_utils::realText(out.total);
    // Remarks that are blank or the text "null" fall back to "Additional Charges", so the amount
    // in the description always has a name.
    if (in.extra > 0) {
        const QString remarks = in.remarks.trimmed();
        description += u" + "_s + (remarks.isEmpty() || remarks == u"null" ? u"Additional Charges"_s : remarks)
            + u" : "_s + common_utils::realText(in.extra);
    }
    // Tests the rounded discount, not the percentage: a discount that rounds to 0.00 is left out
    // of both the description and the label.
    if (out.discount > 0) {
        description += u" - Discount Amount : "_s + common_utils::realText(out.discount);
        out.totalLabel = u"Medicine Total with "_s + common_utils::realText(in.discountPercent) + u"% Discount @ "_s
            + common_utils::realText(out.discount);
    }
    out.description = description + u']';
    return out;
}

// What "Pay Full Amount" fills in. Net 176 with an old balance of 100 gives 276; net 100 with an
// old balance of -150 gives 0 instead of -50. It starts from net because the current balance
// already has the paid amount taken off.
double amountDue(const RepeatFigures& figures, double oldBalance)
{
    return std::max(0.0, common_utils::roundToTwoDecimals(figures.net + oldBalance));
}

// The balance is the second element of the reply's "data" array. Any other shape gives nothing,
// which lets the caller tell a missing balance from a balance of 0.
std::optional<double> balanceOf(const Json& reply)
{
    const auto data = reply.is_object() ? reply.find("data") : reply.end();
    // The order matters: each test guards the next, so the array is indexed only once it is known
    // to exist and to hold two elements.
    if (data == reply.end() || !data->is_array() || data->size() < 2 || !(*data)[1].is_number())
        return std::nullopt;
    return (*data)[1].get<double>();
}

// Fills two matching lists: the returned items carry a visit's id as their value, and `visits`
// receives the raw JSON that initCalculation later finds by that id. It appends to `visits`
// without clearing it, so the caller has to empty it first.
QVariantList readPreviousVisits(const Json& reply, std::vector<Json>& visits)
{
    QVariantList items;
    if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_object())
        return items;
    const Json& page = reply["data"];
    if (!page.contains("docs") || !page["docs"].is_array())
        return items;
    for (const Json& visit : page["docs"]) {
        try {
            const auto decoded = mivora::Appointment::fromJson(visit);
            // Stored only after decoding succeeded, so a visit that throws ends up in neither
            // list. The raw JSON is kept, not the decoded object, because repeatVisit copies its
            // fields by key.
            visits.push_back(visit);
            const QDate day = decoded.appointDate.date();
            items << dropDownItem(text(decoded.id),
                date_time_handler::dateLocale().toString(day, u"dd-MMM-yyyy"_s) + u" | "_s
                    + QString::number(decoded.vialDays) + u" Days"_s);
        } catch (const std::exception&) {
            // One unreadable visit is dropped without losing the others.
            continue;
        }
    }
    return items;
}

// Builds a new appointment from three sources: patient and category from the patient as selected
// now, the medicines, notes and rubrics from the previous visit, and the days and times from the
// arguments. It is created already checked out, so its arrival, cabin and leaving times are all
// the same `now`.
Json repeatVisit(
    const mivora::MemberInfo& patient, const Json& previous, int days, const QString& today, const QString& now)
{
    Json visit = {{"patient", patient.id}, {"patientCategory", patient.patientCategory.id},
        {"cabin", member(previous, "cabin")}, {"attendCabin", member(previous, "attendCabin")}, {"entryType", "repeat"},
        {"appointDate", str(today)}, {"appointTime", str(now)}, {"checkIn", str(now)}, {"cabinIn", str(now)},
        {"cabinOut", str(now)}, {"visitDetails", member(previous, "visitDetails")}};
    // Reduces a reference, populated or not, to its id. When there is none the key is left out of
    // the visit altogether, not sent as null.
    auto reference = [&](const char* key) {
        if (const auto id = referenceId(member(previous, key)))
            visit[key] = *id;
    };
    // The cabins are already in the visit as the previous one held them; they are replaced only
    // when an id is found, and otherwise stay as copied.
    if (const auto cabin = referenceId(visit["cabin"]))
        visit["cabin"] = *cabin;
    if (const auto attend = referenceId(visit["attendCabin"]))
        visit["attendCabin"] = *attend;
    reference("cabinMedicine");
    visit["cabinPotency"] = member(previous, "cabinPotency");
    reference("cabinPosology");
    visit["sachitMedicine"] = member(previous, "sachitMedicine");
    visit["noOfSachit"] = member(previous, "noOfSachit");
    reference("sachitPosology");
    visit["vialMedicine"] = member(previous, "vialMedicine");
    reference("vialRepeat");
    // The days come from the form, since the person may have changed those of the previous visit.
    visit["vialDays"] = days;
    visit["appNote"] = member(previous, "appNote");
    for (const char* key : {"rubrics1", "rubrics2", "rubrics3", "rubrics4", "rubrics5", "rubrics6"})
        visit[key] = member(previous, key);
    visit["appStatus"] = "CHECKOUT";
    visit["isPaymentDone"] = true;
    // Falls back to the cabin when the previous visit has no reference here. This has to come
    // after the cabin was reduced to its id above, or a populated object could be sent.
    const auto paySort = referenceId(member(previous, "paySortId"));
    visit["paySortId"] = paySort ? Json(*paySort) : visit["cabin"];
    return visit;
}

// The ledger row for the charge. `net` leaves out the old balance and the payment, which have, or
// get, rows of their own.
Json repeatDebit(
    const QString& memberId, const QString& today, const QString& timeNumber, double net, const QString& description)
{
    return {{"memberId", str(memberId)}, {"transDate", str(today)}, {"transTime", str(timeNumber)},
        {"transAmount", net}, {"transDescription", str(description)}, {"transType", "Debit"}, {"transSource", "Repeat"},
        {"entryType", "Service"}};
}

// The ledger row for the payment, with a positive amount; "Credit" in transType is what sets it
// apart from the debit. Its description repeats the debit's behind a prefix, so the two can be
// matched by reading them.
Json repeatCredit(const QString& memberId, const QString& today, const QString& timeNumber, double paid,
    const QString& description, const QString& method)
{
    return {{"memberId", str(memberId)}, {"transDate", str(today)}, {"transTime", str(timeNumber)},
        {"transAmount", paid}, {"transDescription", str(u"PAID AMOUNT FOR "_s + description)}, {"transType", "Credit"},
        {"transSource", "Repeat"}, {"entryType", "Service"}, {"transPaymentMethod", str(method)}};
}

} // namespace register_enquiry

namespace {

using controller_utils::global;
using controller_utils::itemsOf;
using controller_utils::text;
using controller_utils::valueText;

// The repeat's fields whose figures make the debit, in the order the bound blames them when none was edited.
const QStringList repeatChargeFields{u"costPerDay"_s, u"medicineDays"_s, u"additionalCharges"_s};

} // namespace

QCoro::Task<> RegisterEnquiryController::repeatMedicine()
{
    // The controller may be destroyed during either wait below, so after each one it is reached
    // through this guarded pointer and checked before use.
    QPointer<RegisterEnquiryController> self(this);
    if (!selectedMember_ || !global().isAddAllowed())
        co_return;
    // A copy, so the form and the balance request concern the same patient even if the selection
    // changes while the visits load.
    const mivora::MemberInfo patient = *selectedMember_;
    // The previous visits are the form's choices: they are in before it opens.
    co_await fetchDropData();
    if (!self || self->isClosed())
        co_return;
    self->openRepeatForm(patient);
    // The form opens without waiting for the balance. Until it arrives, and also when the request
    // fails or its reply holds no number, the old balance counts as 0.
    self->oldBalance_ = 0;
    Json balanceBody = Json::object();
    balanceBody["memberId"] = patient.id;
    Json reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(
            u"custom/getPatientBalance"_s, u"POST"_s, std::move(balanceBody), true);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || self->isClosed())
        co_return;
    if (const auto balance = register_enquiry::balanceOf(reply)) {
        self->oldBalance_ = *balance;
        // The person may have been typing already, so the figures are computed again from the
        // form's present values plus the balance.
        self->initCalculation();
    }
}

// Builds the form and wires its fields to initCalculation, which does all the computing. The
// handlers hold a guarded pointer to the controller and do nothing once it is gone, as the form
// can call them later than that.
void RegisterEnquiryController::openRepeatForm(const mivora::MemberInfo& patient)
{
    QPointer<RegisterEnquiryController> self(this);
    const mivora::BusinessInfo clinic = global().businessInfo().value_or(mivora::BusinessInfo{});
    const int n = medicineChargeDays_;

    auto* form = new FormModel;
    auto calculate = [self](FormField&) {
        if (self)
            self->initCalculation();
    };
    // For the fields that make up the debit. The name is stored before calculating because
    // placeBoundMessage, called from there, uses it to decide which field gets the message.
    auto chargeEdited = [self](FormField& field) {
        if (!self)
            return;
        self->chargeEdited_ = field.name();
        self->initCalculation();
    };
    // The charges together are one debit: it too stays below the server's bound, its message under the field
    // that took it there.
    auto boundRule = [self](const QString& name) {
        // The blamed field is looked up each time the rule runs; a copy of the name taken here
        // would stay as it was when the form was built.
        return payment_bill::billBoundRule(name, [self] { return self ? self->boundBlamed_ : QString(); });
    };
    // These members outlive a form, so what an earlier repeat left in them is reset before the new
    // fields read them.
    chargeEdited_.clear();
    boundBlamed_.clear();
    netAmount_ = 0;
    medicineTotalLabel_ = u"Medicine Total"_s;
    form->add(u"repeatCard"_s, FormField::Kind::Heading,
        text(patient.memberName) + u' ' + text(patient.memberFavourOf) + u' ' + text(patient.memberFavourName)
            + u" | "_s + text(patient.regNo));
    // Choosing a visit also copies its days into the medicine days, replacing what was typed
    // there; the other fields' handlers leave the days alone.
    form->add(u"repeatPrescription"_s, FormField::Kind::DropDown, u"Previous Prescription"_s)
        .choices(previousVisitItems_)
        .rules({form_validators::required()})
        .onChange([self](FormField&) {
            if (self)
                self->initCalculation(false, true);
        });
    std::vector<FieldValidator> costRules = payment_bill::moneyRules();
    costRules.push_back(boundRule(u"costPerDay"_s));
    FormField& cost = form->add(u"costPerDay"_s, FormField::Kind::Number, register_enquiry::costLabel(n))
                          .hintText(u"-"_s)
                          .initial(common_utils::realText(register_enquiry::dayPriceFor(clinic, patient)))
                          .rules(costRules)
                          .onChange(chargeEdited)
                          .inPart(2);
    // The clinic's setting decides whether the price may be changed for one repeat; a locked field
    // still feeds its value to the calculation.
    cost.setEnabled(clinic.editCostPerDay);
    form->add(u"medicineDays"_s, FormField::Kind::Number, register_enquiry::medicineDaysLabel(n))
        .hintText(u"-"_s)
        .rules({form_validators::required(), form_validators::numeric(), form_rules::wholeIn(u"vialDays"),
            form_validators::custom(
                [n](const QVariant& value) { return register_enquiry::medicineDaysFailure(value.toString(), n); }),
            boundRule(u"medicineDays"_s)})
        .onChange(chargeEdited)
        .inPart(2);
    form->add(u"medicineTotal"_s, FormField::Kind::Number, medicineTotalLabel_)
        .hintText(u"-"_s)
        .disabled()
        .rules({form_validators::required(), form_validators::numeric()})
        .inPart(2);
    std::vector<FieldValidator> additionalRules = payment_bill::moneyRules();
    additionalRules.push_back(boundRule(u"additionalCharges"_s));
    form->add(u"additionalCharges"_s, FormField::Kind::Number, u"Additional Charges"_s)
        .hintText(u"-"_s)
        .initial(u"0"_s)
        .rules(additionalRules)
        .onChange(chargeEdited)
        .inPart(2);
    // The remarks are part of the ledger's description: they recalculate too.
    form->add(u"additionalRemarks"_s, FormField::Kind::Text, u"Additional Charges Remarks"_s)
        .hintText(u"-"_s)
        .wordsCapitalised()
        .onChange(calculate)
        .inPart(2);
    form->add(u"oldBalance"_s, FormField::Kind::Number, u"Previous Balance"_s)
        .hintText(u"-"_s)
        .disabled()
        .rules({form_validators::required(), form_validators::numeric()})
        .inPart(2);
    // Typing here recalculates with the plain handler, not chargeEdited: a payment changes the
    // current balance but not the debit, so it can't be to blame for the debit's bound.
    form->add(u"paidAmount"_s, FormField::Kind::Number, u"Paid Amount"_s)
        .hintText(u"-"_s)
        .rules(payment_bill::moneyRules())
        .onChange(calculate)
        .endAction(u"Pay Full Amount"_s,
            [self](FormField&) {
                if (self)
                    self->initCalculation(true);
            })
        .inPart(2);
    form->add(u"paymentMethod"_s, FormField::Kind::DropDown, u"Payment Method"_s)
        .choices(itemsOf(global().paymentMethodItems()))
        .initial(clinic.defaultPaymentMethod.empty() ? QVariant() : QVariant(text(clinic.defaultPaymentMethod)))
        .onChange(calculate)
        .inPart(2);
    form->add(u"currentBalance"_s, FormField::Kind::Number, u"Current Balance"_s)
        .hintText(u"-"_s)
        .disabled()
        .rules({form_validators::required(), form_validators::numeric()})
        .inPart(2);
    // Set before the form is shown, because initCalculation and saveRepeatMedicine reach the form
    // through this member and return at once while it is null.
    repeatForm_ = form;
    common_utils::openCommonArea(common_utils::commonAreaArguments(
        u"Repeat Medicine"_s, u"NEW"_s, form,
        [self] {
            if (self)
                self->saveRepeatMedicine(); // not awaited
        },
        [] {}, false));
}

// Loads the choices for the previous prescription. Both lists are emptied together before the
// request, so a failure leaves no choices instead of those of another patient, and the loading
// flag is lowered on failure as well as on success.
QCoro::Task<> RegisterEnquiryController::fetchDropData()
{
    QPointer<RegisterEnquiryController> self(this);
    previousVisits_.clear();
    previousVisitItems_.clear();
    setDropLoading(true);
    Json body = register_enquiry::previousVisitsBody(selectedMember_ ? text(selectedMember_->id) : QString());
    Json reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(u"common/getAll"_s, u"POST"_s, std::move(body), true);
    } catch (const std::exception&) {
        if (self)
            self->setDropLoading(false);
        co_return;
    }
    if (!self)
        co_return;
    self->previousVisitItems_ = register_enquiry::readPreviousVisits(reply, self->previousVisits_);
    self->setDropLoading(false);
}

// Recomputes every figure from the form's present values, so it can be called after any change.
// `autoFillDays` first copies the chosen visit's days into the form; `autoFillAmount` ends by
// writing the amount due into the paid amount. The results stay in members, from which
// saveRepeatMedicine builds its request.
void RegisterEnquiryController::initCalculation(bool autoFillAmount, bool autoFillDays)
{
    FormModel* form = repeatForm_;
    if (!form || !selectedMember_)
        return;
    const std::string chosen = valueText(form, u"repeatPrescription"_s).toStdString();
    const auto found = std::find_if(previousVisits_.begin(), previousVisits_.end(),
        [&](const Json& visit) { return visit.value("_id", std::string()) == chosen; });
    // Reset to nothing when no loaded visit has the chosen id, so a visit chosen earlier can't be
    // saved by mistake.
    selectedVisit_ = found != previousVisits_.end() ? std::optional<Json>(*found) : std::nullopt;
    // Has to run before the days are read below, so that the figures already use the copied value.
    // Days that are not a number become 0.
    if (autoFillDays && selectedVisit_) {
        const Json days = selectedVisit_->value("vialDays", Json());
        if (FormField* field = form->field(u"medicineDays"_s))
            field->setValue(QString::number(days.is_number() ? static_cast<qlonglong>(days.get<double>()) : 0));
    }
    medicineDays_ = payment_bill::daysOf(valueText(form, u"medicineDays"_s));
    // The paid amount the pay-all button is about to replace does not hold the figures back.
    const QString paidText = autoFillAmount ? QString() : valueText(form, u"paidAmount"_s);
    if (payment_bill::daysRefused(valueText(form, u"medicineDays"_s))
        || payment_bill::amountRefused(valueText(form, u"costPerDay"_s))
        || payment_bill::amountRefused(valueText(form, u"additionalCharges"_s))
        || payment_bill::amountRefused(paidText)) {
        // Nothing is computed from a value the server would refuse: the figures, and the discount named in the
        // total's label, wait for one it keeps.
        netAmount_ = 0;
        transDescription_.clear();
        medicineTotalLabel_ = u"Medicine Total"_s;
        if (FormField* field = form->field(u"medicineTotal"_s)) {
            field->setValue(QString());
            field->setLabel(medicineTotalLabel_);
        }
        if (FormField* field = form->field(u"currentBalance"_s))
            field->setValue(QString());
        // Needed in this branch too: the net amount has just become 0, so a bound message from the
        // earlier figures has to be judged anew.
        placeBoundMessage(*form);
        emit figuresChanged();
        return;
    }
    // The amounts as the server keeps them, rounded to paise: the figures are those the ledger will hold.
    register_enquiry::RepeatInput input;
    input.cost = common_utils::keptAmount(valueText(form, u"costPerDay"_s));
    input.days = medicineDays_;
    input.multiple = medicineChargeDays_;
    input.discountPercent = selectedMember_->discount;
    input.extra = common_utils::keptAmount(valueText(form, u"additionalCharges"_s));
    input.remarks = valueText(form, u"additionalRemarks"_s);
    input.oldBalance = oldBalance_;
    input.paid = common_utils::keptAmount(paidText);
    const auto figures = register_enquiry::repeatFigures(input);
    netAmount_ = figures.net;
    transDescription_ = figures.description;
    medicineTotalLabel_ = figures.totalLabel;
    if (FormField* field = form->field(u"medicineTotal"_s)) {
        field->setValue(common_utils::realText(figures.total));
        field->setLabel(medicineTotalLabel_);
    }
    if (FormField* field = form->field(u"oldBalance"_s))
        field->setValue(common_utils::realText(oldBalance_));
    if (FormField* field = form->field(u"currentBalance"_s))
        field->setValue(common_utils::realText(figures.current));
    // After netAmount_ is set, since the bound is tested against that member.
    placeBoundMessage(*form);
    emit figuresChanged();
    // Last, because the edit runs this method again through the field's handler. That inner call
    // has `autoFillAmount` false, so it doesn't repeat itself. With net 176 and old balance 100 it
    // writes 276, and the second pass brings the current balance to 0.
    if (autoFillAmount) {
        // An edit of the paid amount: its change handler computes the figures again.
        if (FormField* paid = form->field(u"paidAmount"_s))
            paid->edit(common_utils::realText(register_enquiry::amountDue(figures, input.oldBalance)));
    }
}

// Chooses which charge field carries the message when the net amount is out of bounds, given the
// field blamed so far and the one last edited. boundBlamed_ is updated first because the fields'
// bound rules read it.
void RegisterEnquiryController::placeBoundMessage(FormModel& form)
{
    boundBlamed_ = payment_bill::blamedField(
        form, repeatChargeFields, !payment_bill::withinBounds(netAmount_), boundBlamed_, chargeEdited_);
    payment_bill::placeBoundMessage(form, repeatChargeFields, boundBlamed_);
}

// Validates, recalculates, then sends the visit and its ledger rows in one request. Gives true
// only when a reply came back; each refusal before that returns false with nothing sent.
QCoro::Task<bool> RegisterEnquiryController::saveRepeatMedicine()
{
    QPointer<RegisterEnquiryController> self(this);
    QPointer<FormModel> form = repeatForm_;
    if (!form || !form->validate() || !selectedMember_)
        co_return false;
    // The figures and the description as the form holds them now, whichever field changed last.
    initCalculation();
    // Checked after initCalculation, which is what sets selectedVisit_ from the form's choice.
    if (!selectedVisit_)
        co_return false;
    const double paid = common_utils::keptAmount(valueText(form, u"paidAmount"_s));
    const QString method = valueText(form, u"paymentMethod"_s);
    // A method is needed only when something is paid; with 0 paid there is no credit row to carry
    // it.
    if (paid > 0 && method.isEmpty()) {
        common_utils::refuseSave(form, u"Payment Method Required"_s, u"paymentMethod"_s);
        co_return false;
    }
    // A net below zero would turn the debit into a negative charge, so it is refused here.
    if (netAmount_ < 0) {
        common_widgets::myMaterialBanner(form_validators::invalidNumberText, u"error");
        co_return false;
    }
    // Read once each and shared, so the visit, the debit and the credit don't drift apart when the
    // minute changes while the body is built.
    const QString today = date_time_handler::myTodayDate();
    const QString now = date_time_handler::now().toString(u"HH:mm"_s);
    const QString timeNumber = date_time_handler::myTodayNowTimeNumber();
    const QString memberId = text(selectedMember_->id);
    Json body = {{"skipMiddleWare", true},
        {"repeatApp", register_enquiry::repeatVisit(*selectedMember_, *selectedVisit_, medicineDays_, today, now)},
        {"debitData", register_enquiry::repeatDebit(memberId, today, timeNumber, netAmount_, transDescription_)}};
    // Without a payment the key is absent, so no credit of 0 is sent.
    if (paid > 0)
        body["creditData1"]
            = register_enquiry::repeatCredit(memberId, today, timeNumber, paid, transDescription_, method);
    // A page id of 0 means the form has none of its own, so the page of the open form is used.
    const quint64 page = form->pageId() != 0 ? form->pageId() : common_utils::openFormPageId();
    FormRequest request{u"custom/repeatPrescription"_s, u"POST"_s, std::move(body)};
    // A repeat stored before the person's change takes the stored figures back and says what was not saved.
    request.moneyFields = {u"costPerDay"_s, u"additionalCharges"_s, u"paidAmount"_s};
    request.readStored = stored_reading::ledgerPayment(memberId, u"Repeat"_s, stored_reading::VisitWrite::Makes);
    const auto reply = co_await common_utils::sendFormRequest(page, std::move(request));
    // During the wait the controller or form may have gone, or another form may have opened; the
    // figures are recomputed only if this form is still the open one.
    if (!reply && self && form && common_utils::openForm() == form)
        self->initCalculation(); // the figures and the description follow the values the form holds now
    co_return reply.has_value();
}

// Signals only a real change, so setting the same value twice notifies no one.
void RegisterEnquiryController::setDropLoading(bool loading)
{
    if (isDropLoading_ == loading)
        return;
    isDropLoading_ = loading;
    emit isDropLoadingChanged();
}
