/*
 * Lists the visits waiting for payment and runs the form that bills one of them. openForm() copies
 * the visit, clears the figures of the last bill, builds the form and then loads the patient's
 * balance. From there initCalculation() is the centre: it reads the form's texts, has payment_bill
 * compute the bill and writes the results back, and the fields' change handlers call it again.
 * saveForm() computes once more, builds the request from the bill and the form, and sends it. The
 * chosen visit, the deduction, the old balance and the current bill are shared by these steps, so
 * the visit and the form must be set before anything is computed.
 */
#include "clinic_payment_controller.h"

#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "form_actions.h"
#include "global_controller.h"
#include "list_utils.h"
#include "number_format.h"
#include "prescription_rules.h"
#include "record_rows.h"
#include "stored_reading.h"
#include "whole_rules.h"

#include <QPointer>

using mivora::Appointment;
using mivora::Json;
using namespace Qt::StringLiterals;

namespace {

// The small icon of a charge chip (Material Icons): the hospital for the consultation, the turning arrows for a
// re-activation, the calendar for a general visit, the tag for the discount.
QString chipIcon(const payment_bill::Chip& chip)
{
    // The discount is told by its flag, the other chips by how their text starts, so a change to
    // those texts has to be made here too; an unmatched text gets the calendar.
    if (chip.discount)
        return QString(QChar(0xe54e));
    if (chip.text.startsWith(u"Consultation"))
        return QString(QChar(0xe548));
    if (chip.text.startsWith(u"Re-activation"))
        return QString(QChar(0xe863));
    return QString(QChar(0xe878));
}

const QString paymentsTitle = QStringLiteral("Payments");

using controller_utils::liveGlobal;
using controller_utils::text;

// A missing form or field reads as an empty text. Several fields exist only under some clinic
// settings or patient types, so callers need not ask first.
QString fieldText(const FormModel* form, const QString& name)
{
    const FormField* field = form ? form->field(name) : nullptr;
    return field ? field->text() : QString();
}

// Does nothing when the field is missing, which lets initCalculation() write figures without
// knowing which fields this form was built with.
void setFieldText(FormModel* form, const QString& name, const QString& value)
{
    if (FormField* field = form ? form->field(name) : nullptr)
        field->setValue(value);
}

QString medicineName(const std::optional<mivora::CabinMedicine>& medicine)
{
    return medicine ? text(medicine->valueName) : QString();
}

// A value of spaces alone counts as empty; any other is returned as it is, untrimmed.
QString orDash(const QString& value)
{
    return value.trimmed().isEmpty() ? u"-"_s : value;
}

// Empty cells keep their place as a dash: "A", "" and "B" give "A  |  -  |  B", so the columns'
// meaning does not shift.
QString rowText(std::initializer_list<QString> cells)
{
    QStringList parts;
    for (const QString& cell : cells)
        parts << orDash(cell);
    return parts.join(u"  |  "_s);
}

QVariantList methodItems(const GlobalController* g)
{
    QVariantList items;
    if (!g)
        return items;
    for (const auto& method : g->paymentMethods())
        items << QVariantMap{{u"label"_s, text(method.methodName)}, {u"value"_s, text(method.id)}};
    return items;
}

// The fields whose figures make the debit, in the order the bill's bound blames them when none was edited.
const QStringList chargeFields{u"vialDays"_s, u"costPerDay"_s, u"additionalCharges"_s};

// Gives the value only if it is among the choices. A default method that the clinic's list does
// not hold, or an empty one, leaves the drop-down without a selection instead of holding an id it
// cannot show.
QVariant choiceOrNothing(const QVariantList& items, const QString& value)
{
    for (const QVariant& item : items) {
        if (item.toMap().value(u"value"_s).toString() == value && !value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

ClinicPaymentController::ClinicPaymentController()
    : ListController(1)
{
    connect(cabin_, &CabinFilter::chosen, this, &ClinicPaymentController::filterHelper);
}

ClinicPaymentController::~ClinicPaymentController() = default;

void ClinicPaymentController::onInit()
{
    controller_utils::setUpTab(tab(0), paymentsTitle,
        rowDecoder(&mivora::appointment::appointmentFromJson, &payment_bill::arrangeQueue),
        {.model = "Appointment", .sort = "cabinOut", .limit = payment_bill::pageSize, .message = "Payment Info"});
    // Read once here. The form's labels, the multiples rule and the calculation all use this
    // stored number, so they agree with each other; without the clinic's information it keeps the
    // value it had.
    const GlobalController* g = liveGlobal();
    if (g && g->businessInfo())
        medicineChargeDays_ = prescription_rules::chargeDaysMultiple(*g->businessInfo());
    ListController::onInit();
}

void ClinicPaymentController::onReady()
{
    ListController::onReady();
    filterHelper(QString());
}

// The title follows the chosen cabin, and the list starts again from its first page, since rows
// loaded under the old filter do not belong to the new one.
void ClinicPaymentController::filterHelper(const QString& staffId)
{
    tab(0)->setTitle(cabin_->apply(paymentsTitle, staffId));
    common_utils::resetThenFetchNewData(this, selectedTab(), u"filter"_s); // not awaited
}

Json ClinicPaymentController::pageRequest() const
{
    return pageBody(0, payment_bill::queueConditions(date_time_handler::myTodayDate(), cabin_->cabinFilter()));
}

// Nothing of the controller is used after the await, so no QPointer guard is needed here; adding a
// step behind it would call for one.
QCoro::Task<> ClinicPaymentController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    TabState* state = tab(index);
    if (index != 0 || !state || !state->moreData())
        co_return;
    co_await api_utils::fetchBodyData(this, 0, pageRequest());
}

const Appointment* ClinicPaymentController::rowOf(const QString& recordId) const
{
    return tab(0)->rows()->recordWithId<Appointment>(recordId);
}

QString ClinicPaymentController::earlierDate(const QString& recordId) const
{
    const Appointment* row = rowOf(recordId);
    if (!row)
        return {};
    // The days are compared as texts, which gives the right order only while both are written year
    // first, as in yyyy-MM-dd. A visit of today, of a later day or without a date gives an empty
    // text.
    const QString day = text(row->appointDate.toDateText());
    if (day.isEmpty() || day >= date_time_handler::myTodayDate())
        return {};
    return date_time_handler::myNowDateForUser(day);
}

QVariantList ClinicPaymentController::chargeChips() const
{
    QVariantList chips;
    for (const auto& chip : bill_.chips) {
        chips << QVariantMap{{u"text"_s, chip.text}, {u"discount"_s, chip.discount}, {u"icon"_s, chipIcon(chip)},
            {u"alert"_s, chip.discount}};
    }
    return chips;
}

// Builds the fields from the visit, the clinic's settings and the patient's type. The computed
// fields (medicine days and total, previous and current balance) get no initial value:
// initCalculation() fills them. Field names are the contract with initCalculation(), saveForm()
// and the payment rules, so renaming one means changing it there too.
FormModel* ClinicPaymentController::buildForm(const Appointment& visit)
{
    const GlobalController* g = liveGlobal();
    // A copy, or default settings when there is no clinic information, so the code below needs no
    // further null checks.
    const mivora::BusinessInfo clinic = g && g->businessInfo() ? *g->businessInfo() : mivora::BusinessInfo();
    const mivora::Patient& patient = visit.patient;
    const int n = medicineChargeDays_;
    using Kind = FormField::Kind;
    auto* form = new FormModel;
    // The handlers are stored in the form and may run later, so they hold a guarded pointer and do
    // nothing once the controller is gone.
    QPointer<ClinicPaymentController> self(this);
    auto recompute = [self](FormField&) {
        if (self)
            self->initCalculation();
    };
    auto chargeEdited = [self](FormField& field) {
        if (!self)
            return;
        // Noted before the calculation, which reads it to decide which charge gets the message
        // when the debit is too large. Only an edit of the vial days asks for a new appointment
        // date; a change of price leaves a date the person picked.
        self->chargeEdited_ = field.name();
        self->initCalculation(false, field.name() == u"vialDays");
    };
    // The charges together are one debit: it too stays below the server's bound, its message under the field
    // that took it there.
    auto boundRule = [self](const QString& name) {
        // The rule gets a function and not the name itself, so it sees the field blamed at the
        // moment of validation. A name copied here would stay what it was when the form was built.
        return payment_bill::billBoundRule(name, [self] { return self ? self->boundBlamed_ : QString(); });
    };
    auto amountRules = [] {
        return std::vector<FieldValidator>{form_validators::required(), form_validators::numeric()};
    };

    form->add(u"billHeader"_s, Kind::Heading,
            text(patient.memberName) + u' ' + text(patient.memberFavourOf) + u' ' + text(patient.memberFavourName)
                + u" | "_s + text(patient.regNo))
        .leadingIcon({u"MaterialIcons"_s, 0xe8b0, {}});
    if (visit.cabinMedicine) {
        form->add(u"cabinRow"_s, Kind::Heading,
            rowText({medicineName(visit.cabinMedicine), text(visit.cabinPotency), medicineName(visit.cabinPosology)}));
    }
    // The text "null" is treated like an empty one, so no row is drawn for it.
    if (!visit.sachitMedicine.empty() && visit.sachitMedicine != "null") {
        form->add(u"sachitRow"_s, Kind::Heading,
            rowText({text(visit.sachitMedicine), text(visit.noOfSachit), medicineName(visit.sachitPosology)}));
    }
    form->add(u"vialRow"_s, Kind::Heading, rowText({text(visit.vialMedicine), medicineName(visit.vialRepeat)}));
    FormField& vialDays = form->add(u"vialDays"_s, Kind::Number, prescription_rules::vialDaysLabel(n))
                              .digits()
                              .hintText(u"-"_s)
                              .initial(QString::number(visit.vialDays))
                              .rules({form_validators::numeric(), form_validators::required(),
                                  form_rules::wholeIn(u"vialDays"), form_validators::custom([n](const QVariant& value) {
                                      return prescription_rules::vialDaysFailure(value.toString(), n);
                                  }),
                                  boundRule(u"vialDays"_s)})
                              .onChange(chargeEdited)
                              .inPart(1);
    // A disabled field still holds its initial value, and the calculation reads it like a typed
    // one.
    if (!clinic.editMedicineDays)
        vialDays.disabled();
    if (!visit.appNote.empty())
        form->add(u"appNote"_s, Kind::Heading, text(visit.appNote));
    // These two fields exist only with this setting; initCalculation() tests the same setting
    // before it writes the date.
    if (clinic.askFutureApp) {
        form->add(u"futureApp"_s, Kind::CheckBox, u"Appointment Date"_s).initial(clinic.defaultFutureApp).inPart(2);
        form->add(u"appointDate"_s, Kind::Date, u"Appointment Date"_s)
            .initial(date_time_handler::myTodayDate())
            .rules({form_validators::required()})
            .inPart(2);
    }
    FormField& chips = form->add(u"chargeChips"_s, Kind::Chips, QString());
    // Shown from the start when the visit can have chips. Later calculations can only turn the row
    // on: they never hide it again, so the form does not jump while figures are typed.
    chips.setVisible(payment_bill::chipsPossible(visit));

    std::vector<FieldValidator> costRules = payment_bill::moneyRules();
    costRules.push_back(boundRule(u"costPerDay"_s));
    FormField& cost = form->add(u"costPerDay"_s, Kind::Number, payment_bill::costLabel(n))
                          .hintText(u"-"_s)
                          .initial(common_utils::realText(
                              prescription_rules::dayPriceOf(clinic, patient.patientType, patient.dayPrice)))
                          .rules(costRules)
                          .onChange(chargeEdited)
                          .inPart(3);
    if (!clinic.editCostPerDay)
        cost.disabled();
    // Disabled because it is a result: a value typed here would be overwritten by the next
    // calculation.
    form->add(u"medicineDays"_s, Kind::Number, u"Medicine Days"_s)
        .hintText(u"-"_s)
        .rules(amountRules())
        .disabled()
        .inPart(3);
    form->add(u"medicineTotal"_s, Kind::Number, u"Medicine Total"_s)
        .hintText(u"-"_s)
        .rules(amountRules())
        .disabled()
        .inPart(3);
    std::vector<FieldValidator> additionalRules = payment_bill::moneyRules();
    additionalRules.push_back(boundRule(u"additionalCharges"_s));
    form->add(u"additionalCharges"_s, Kind::Number, u"Additional Charges"_s)
        .hintText(u"-"_s)
        .initial(u"0"_s)
        .rules(additionalRules)
        .onChange(chargeEdited)
        .inPart(3);
    form->add(u"additionalRemarks"_s, Kind::Text, u"Additional Charges Remarks"_s)
        .hintText(u"-"_s)
        .wordsCapitalised()
        .onChange(recompute)
        .inPart(3);
    form->add(u"oldBalance"_s, Kind::Number, u"Previous Balance"_s)
        .hintText(u"-"_s)
        .rules(amountRules())
        .disabled()
        .inPart(3);
    form->add(u"paidAmount"_s, Kind::Number, u"Paid Amount"_s)
        .hintText(u"-"_s)
        .rules(payment_bill::moneyRules())
        .onChange(recompute)
        .endAction(u"Pay Full Amount"_s,
            [self](FormField&) {
                if (self)
                    self->initCalculation(true, false);
            })
        .inPart(3);
    const QVariantList methods = methodItems(g);
    const QVariant defaultMethod = choiceOrNothing(methods, text(clinic.defaultPaymentMethod));
    form->add(u"paymentMethod"_s, Kind::DropDown, u"Payment Method"_s)
        .choices(methods)
        .initial(defaultMethod)
        .onChange(recompute)
        .inPart(3);
    form->add(u"currentBalance"_s, Kind::Number, u"Current Balance"_s)
        .hintText(u"-"_s)
        .rules(amountRules())
        .disabled()
        .inPart(3);
    // Only acute patients get the part for a case appointment, with its own date, advance and
    // payment method. Its fields are missing from other patients' forms.
    if (patient.patientType == "ACUTE") {
        form->add(u"caseApp"_s, Kind::CheckBox, u"Case Appointment Date"_s).initial(visit.giveCaseApp).inPart(3);
        form->add(u"caseAppointDate"_s, Kind::Date, u"Case Appointment Date"_s)
            .initial(date_time_handler::myTodayDate())
            .rules({form_validators::required()})
            .inPart(3);
        form->add(u"caseAdvanceAmt"_s, Kind::Number, u"Case Appointment Advance Amount"_s)
            .hintText(u"-"_s)
            .initial(common_utils::realText(clinic.basicCaseAppAdvance))
            .rules(payment_bill::moneyRules())
            .inPart(3);
        form->add(u"casePaymentMethod"_s, Kind::DropDown, u"Payment Method"_s)
            .choices(methods)
            .initial(defaultMethod)
            .inPart(3);
    }
    vialDays.validate(); // the multiples rule shows at once
    return form;
}

// Opens the form at once and loads the balance afterwards, so the person sees the visit while the
// request runs.
QCoro::Task<> ClinicPaymentController::openForm(int index, QString formMode, QString editReference)
{
    Q_UNUSED(formMode)
    GlobalController* g = liveGlobal();
    if (index != 0 || !g || !g->isAddAllowed())
        co_return;
    // A row that left the list since it was drawn opens nothing.
    const Appointment* row = rowOf(editReference);
    if (!row)
        co_return;
    setFormEditReference(editReference);
    // A copy of the row, so that the bill stays on this visit even when the list is refetched
    // while the form is open.
    selectedAppointment_ = *row;
    // Figures of the bill opened before would otherwise enter this one's first calculation.
    oldBalance_ = 0;
    deduction_ = 0;
    bill_ = {};
    chargeEdited_.clear();
    boundBlamed_.clear();
    emit billChanged();
    // Set before the form is shown, since the calculation and saveForm() both work through form_.
    form_ = buildForm(*selectedAppointment_);
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, u"Payment Info"_s, u"EDIT"_s, form_, false, -1));
    // The raised number marks answers for forms opened earlier as stale: if the first form asked
    // with 1 and a second with 2, the first answer is dropped, even if it comes last.
    co_await loadBalance(++formGeneration_);
}

QCoro::Task<> ClinicPaymentController::loadBalance(quint64 generation)
{
    QPointer<ClinicPaymentController> self(this);
    // Used only to fill the request. After the await the visit is read through `self` again,
    // behind the check that the same form generation is still current.
    const Appointment& visit = *selectedAppointment_;
    Json body{{"memberId", visit.patient.id}};
    // Sent only when the visit has such a transaction; the text "null" counts as none.
    if (!visit.caseAppTransaction.empty() && visit.caseAppTransaction != "null")
        body["transactionId"] = visit.caseAppTransaction;
    Json reply;
    try {
        // The call is made before the await: g++ 12 destroys a copied argument inside a co_await twice.
        auto request = BasicApiProvider::jsonApi(u"custom/getPatientBalance"_s, u"POST"_s, std::move(body), true);
        reply = co_await std::move(request);
    } catch (const std::exception&) {
        co_return; // the REST client has shown its banner
    }
    if (!self || self->isClosed() || generation != self->formGeneration_)
        co_return;
    const auto data = reply.find("data");
    // The answer has to be a list whose first entry is the deduction and whose second is the
    // balance; with anything else the figures stay as they are.
    if (data == reply.end() || !data->is_array() || data->size() < 2)
        co_return;
    // Accepts a number or a number written as text: 350.5 is read through its dump "350.5", and
    // "200" directly. A null becomes the text "null", which does not convert, and `out` keeps its
    // value.
    auto number = [](const Json& item, double& out) {
        const QString itemText
            = item.is_string() ? QString::fromStdString(item.get<std::string>()) : QString::fromStdString(item.dump());
        bool ok = false;
        const double value = itemText.toDouble(&ok);
        if (ok)
            out = value;
        return ok;
    };
    double deduction = 0;
    double balance = 0;
    // Both have to be readable before either is stored, so the bill never mixes a loaded figure
    // with an old one.
    if (!number((*data)[0], deduction) || !number((*data)[1], balance))
        co_return;
    const auto opening
        = payment_bill::openingFigures(payment_bill::deductionApplies(*self->selectedAppointment_), deduction, balance);
    self->deduction_ = opening.deduction;
    self->oldBalance_ = opening.oldBalance;
    // The first calculation with the loaded figures; it also proposes the next appointment date.
    self->initCalculation(false, true);
}

// Takes the texts from the form, computes and writes the results back. `autoFillAmount` puts the
// full amount due into the paid field; `autoFillFutureDate` replaces the appointment date by the
// one that follows from the days. It ends early when a typed value is refused.
void ClinicPaymentController::initCalculation(bool autoFillAmount, bool autoFillFutureDate)
{
    if (!form_ || !selectedAppointment_)
        return;
    const Appointment& visit = *selectedAppointment_;
    payment_bill::Inputs in;
    in.priceHead = text(visit.patient.priceHead);
    in.priceValue = visit.patient.priceValue;
    in.discountPercent = visit.patient.discount;
    in.deductionApplies = payment_bill::deductionApplies(visit);
    in.deduction = deduction_;
    in.oldBalance = oldBalance_;
    in.chargeDays = medicineChargeDays_;
    in.vialDays = fieldText(form_, u"vialDays"_s);
    in.costPerDay = fieldText(form_, u"costPerDay"_s);
    in.additionalCharges = fieldText(form_, u"additionalCharges"_s);
    in.paidAmount = fieldText(form_, u"paidAmount"_s);
    in.additionalRemarks = fieldText(form_, u"additionalRemarks"_s);
    // The paid amount the pay-all button is about to replace does not hold the bill back.
    if (autoFillAmount)
        in.paidAmount.clear();
    FormField* chips = form_->field(u"chargeChips"_s);
    if (payment_bill::daysRefused(in.vialDays) || payment_bill::amountRefused(in.costPerDay)
        || payment_bill::amountRefused(in.additionalCharges) || payment_bill::amountRefused(in.paidAmount)) {
        // Nothing is computed from a value the server would refuse: the figures wait for one it keeps. The
        // chips of the visit's own charges stay; the discount, a share of the medicine, goes with the figures.
        payment_bill::Inputs charges = in;
        // The amounts are emptied so that this second computation does not work with a refused
        // one. Only its chips are kept; the rest of bill_ stays at its defaults.
        charges.costPerDay.clear();
        charges.additionalCharges.clear();
        charges.paidAmount.clear();
        bill_ = payment_bill::Bill{};
        bill_.chips = payment_bill::compute(charges).chips;
        // With a refused price but good days the medicine days remain right, so they are cleared
        // only when the days themselves are refused.
        if (payment_bill::daysRefused(in.vialDays))
            setFieldText(form_, u"medicineDays"_s, QString());
        setFieldText(form_, u"medicineTotal"_s, QString());
        setFieldText(form_, u"currentBalance"_s, QString());
        if (chips) {
            chips->setValue(chargeChips());
            chips->setVisible(chips->visible() || !bill_.chips.empty());
        }
        placeBoundMessage();
        emit billChanged();
        return;
    }
    bill_ = payment_bill::compute(in);
    // The computed deduction goes back in as the input of the next calculation.
    deduction_ = bill_.deduction;
    // Needs the new bill_, whose debit decides whether a charge field is blamed.
    placeBoundMessage();

    setFieldText(form_, u"medicineDays"_s, QString::number(bill_.days));
    setFieldText(form_, u"medicineTotal"_s, common_utils::realText(bill_.medicine));
    setFieldText(form_, u"oldBalance"_s, common_utils::realText(oldBalance_));
    setFieldText(form_, u"currentBalance"_s, common_utils::realText(bill_.currentBalance));
    if (chips) {
        chips->setValue(chargeChips());
        chips->setVisible(chips->visible() || !bill_.chips.empty());
    }
    const GlobalController* g = liveGlobal();
    const bool askFutureApp = g && g->businessInfo() && g->businessInfo()->askFutureApp;
    // Runs after the balance has loaded and after an edit of the vial days. Other edits skip it,
    // which keeps a date chosen by hand.
    if (askFutureApp && autoFillFutureDate) {
        const QDate next = payment_bill::nextAppointmentDate(date_time_handler::now().date(), bill_.days);
        setFieldText(form_, u"appointDate"_s, next.toString(u"yyyy-MM-dd"_s));
    }
    emit billChanged();
    // Comes last because the edit starts a nested calculation that reads the new paid amount and
    // writes its own figures; writes placed after it would put back those of the outer pass, made
    // with an empty paid amount.
    if (autoFillAmount) {
        // An edit of the paid amount: its change handler computes the bill again.
        if (FormField* paid = form_->field(u"paidAmount"_s))
            paid->edit(common_utils::realText(payment_bill::amountDue(bill_, oldBalance_)));
    }
}

// Chooses one charge field to carry the message about a debit out of bounds, from the field blamed
// so far and the one edited last. The name is stored first, as the fields' own bound rules read it
// when they validate.
void ClinicPaymentController::placeBoundMessage()
{
    boundBlamed_ = payment_bill::blamedField(
        *form_, chargeFields, !payment_bill::withinBounds(bill_.debitAmount), boundBlamed_, chargeEdited_);
    payment_bill::placeBoundMessage(*form_, chargeFields, boundBlamed_);
}

// Saves only if the open form is the one this controller built and a visit is chosen. Each early
// exit with a global controller at hand clears its saving flag.
QCoro::Task<> ClinicPaymentController::saveForm(int form)
{
    QPointer<ClinicPaymentController> self(this);
    GlobalController* g = liveGlobal();
    FormModel* open = common_utils::openForm();
    if (form != 0 || !open || open != form_ || !selectedAppointment_ || !g) {
        if (g)
            g->setSaving(false);
        co_return;
    }
    // The bill as the form stands now, remark included.
    initCalculation();
    payment_bill::SaveInput input;
    input.visit = &*selectedAppointment_;
    // Read after the calculation above, so the totals among the values match the bill passed
    // beside them.
    input.formValues = open->values();
    input.calendar = g->clinicCalendar();
    // Without the clinic's information these inputs keep their defaults.
    if (const auto& clinic = g->businessInfo()) {
        input.askFutureApp = clinic->askFutureApp;
        input.useSorting = clinic->useSorting;
        input.caseAppFullDayLimit = clinic->caseAppFullDayLimit;
        input.caseAppHalfDayLimit = clinic->caseAppHalfDayLimit;
    }
    input.debitAmount = bill_.debitAmount;
    input.currentBalance = bill_.currentBalance;
    input.description = bill_.description;
    input.today = date_time_handler::myTodayDate();
    input.now = date_time_handler::myTodayNowTimeNumber();
    const payment_bill::SaveBody built = payment_bill::saveBody(input);
    // A refusal is shown at the field it concerns and nothing is sent; the form stays open to be
    // corrected.
    if (!built.refusal.isEmpty()) {
        common_utils::refuseSave(open, built.refusal, built.field);
        g->setSaving(false);
        co_return;
    }
    // A bill stored before the person's change takes the stored figures back and says what was not saved.
    FormRequest sent{u"custom/prescriptionPayment"_s, u"POST"_s, built.body};
    // Names every money field a form can have; the case advance is present only for acute
    // patients.
    sent.moneyFields
        = {u"costPerDay"_s, u"additionalCharges"_s, u"paidAmount"_s, u"caseAdvanceAmt"_s, u"medicineTotal"_s};
    // One it cannot tell its stored send of reads the bill back from the patient's ledger.
    sent.readStored = stored_reading::ledgerPayment(
        QString::fromStdString(built.body.value("patient", "")), u"Payment"_s, stored_reading::VisitWrite::Changes);
    // The call stands before the await, as in loadBalance().
    auto request = common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(sent));
    const auto reply = co_await std::move(request);
    if (!self || self->isClosed())
        co_return;
    // An answer makes the queue reload. Without one the form may still be open, and its figures
    // are computed again, provided it is still this controller's form.
    if (reply)
        common_utils::resetThenFetchNewData(self, 0, u"server"_s); // not awaited
    else if (self->form_ && common_utils::openForm() == self->form_)
        self->initCalculation(); // the chips follow the values the form holds now
}
