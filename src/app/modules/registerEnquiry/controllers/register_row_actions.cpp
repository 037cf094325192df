// The register's rows: the row menu and its actions, the appointment dialog, and what a row's cell asks for.
#include "money_rules.h"
#include "register_enquiry_controller.h"

#include "app_pages.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "build_settings.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "not_saved_notice.h"
#include "number_format.h"
#include "register_enquiry_detail.h"
#include "shared_operations.h"
#include "stored_reading.h"
#include "variant_list_model.h"

#include <algorithm>
#include <functional>
#include <utility>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace register_enquiry {

namespace {

using controller_utils::text;
using detail::str;

// Wraps a list of conditions in the query form that fetchAppData takes, so the five checks below
// differ just in their conditions and order. The conditions are joined with $and, so a visit must
// meet each one to be found.
Json visitCheck(Json conditions, bool newestFirst)
{
    Json body = {{"useModel", "Appointment"}, {"useWhere", {{"$and", std::move(conditions)}}},
        {"useMessage", "Appointment Info"}};
    // Sorting by descending appointDate matters where runAction reads the date of the visit found:
    // with several open appointments the latest one is offered.
    if (newestFirst)
        body["useSort"] = {{"appointDate", -1}};
    return body;
}

} // namespace

// Finds a visit of today that still stands: booked, checked in or in the cabin. A visit already at
// CHECKOUT is not matched, so it does not stop a second check-in on the same day.
Json checkInCheck(const QString& patientId, const QString& today)
{
    return visitCheck(
        Json::array(
            {{{"patient", str(patientId)}}, {{"appointDate", str(today)}}, {{"status", 1}}, {{"entryType", "en"}},
                {{"$or",
                    Json::array({{{"appStatus", "PENDING"}}, {{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}}}),
        false);
}

// Finds an open appointment for today or later, unpaid and with the pharmacy not done. A match
// does not stop the action in runAction; it turns the dialog from "Give" into "Update" and
// supplies the date offered.
Json futureCheck(const QString& patientId, const QString& today)
{
    return visitCheck(Json::array({{{"patient", str(patientId)}}, {{"appointDate", {{"$gte", str(today)}}}},
                          {{"isPaymentDone", false}}, {{"isPharmacyDone", false}}, {{"status", 1}},
                          {{"entryType", "en"}}, {{"appStatus", "PENDING"}}}),
        true);
}

// The same idea as futureCheck for entries of type "case", without the payment and pharmacy
// conditions, so a case appointment that is already paid is still found and offered for update.
Json caseCheck(const QString& patientId, const QString& today)
{
    return visitCheck(Json::array({{{"patient", str(patientId)}}, {{"appointDate", {{"$gte", str(today)}}}},
                          {{"status", 1}}, {{"entryType", "case"}}, {{"appStatus", "PENDING"}}}),
        true);
}

// Matches today's visits of either entry type once the patient is checked in or in the cabin. A
// visit that is still PENDING does not match, so a mere booking does not block T-OPD or Direct.
Json directCheck(const QString& patientId, const QString& today)
{
    return visitCheck(Json::array({{{"patient", str(patientId)}}, {{"appointDate", str(today)}}, {{"status", 1}},
                          {{"$or", Json::array({{{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}}}),
        false);
}

// Here a match is what lets the action go on: runAction refuses a repeat when no finished visit is
// found. No date is set, so a checkout of any day counts.
Json repeatCheck(const QString& patientId)
{
    return visitCheck(
        Json::array({{{"patient", str(patientId)}}, {{"appStatus", "CHECKOUT"}}, {{"status", 1}}}), false);
}

// The first text of each item is the action key that runAction compares, so a key changed here
// must change there too, or the menu entry does nothing. The second text is the label.
QVariantList menuFor(const QString& patientType, int staffLevelStatus)
{
    QVariantList items{
        dropDownItem(u"CheckIn"_s, u"Check-In"_s), dropDownItem(u"FutureApp"_s, u"Future Appointment"_s)};
    if (patientType == u"ACUTE")
        items << dropDownItem(u"CaseApp"_s, u"Case Appointment"_s);
    items << dropDownItem(u"Repeat"_s, u"Repeat"_s);
    if (staffLevelStatus == 3)
        items << dropDownItem(u"tOpd"_s, u"T-OPD"_s) << dropDownItem(u"Direct"_s, u"Direct"_s);
    items << dropDownItem(u"Edit"_s, u"Edit"_s);
    return items;
}

// Keeps the ASCII digits and drops the rest, so "+91 123-45" becomes "9112345". Digits of other
// scripts are dropped as well, which QChar::isDigit would have let through. A text without digits
// gives nullopt, so callers need not test for an empty number.
std::optional<QString> digitsOf(const QString& number)
{
    QString digits;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    if (digits.isEmpty())
        return std::nullopt;
    return digits;
}

QVariantList chronicOptions(const mivora::BusinessInfo& clinic, const QString& configuredClinicId)
{
    QVariantList items;
    // The empty test comes first so that a build without a configured clinic does not match a
    // clinic whose id is also empty. The panel entry has its own key here, but saveDialog sends it
    // as BASIC CHRONIC.
    if (!configuredClinicId.isEmpty() && text(clinic.id) == configuredClinicId)
        items << dropDownItem(u"BASIC PANEL"_s, u"YES - BASIC PANEL - "_s + common_utils::indianPriceFormat(1000.0));
    items << dropDownItem(
        u"BASIC CHRONIC"_s, u"YES - BASIC CHRONIC - "_s + common_utils::indianPriceFormat(clinic.basicCaseAppAdvance));
    items << dropDownItem(u"ADVANCE CHRONIC"_s,
        u"YES - ADVANCE CHRONIC - "_s + common_utils::indianPriceFormat(clinic.advanceCaseAppAdvance));
    items << dropDownItem(u"NO"_s, u"NO"_s);
    return items;
}

} // namespace register_enquiry

namespace {

using controller_utils::global;
using controller_utils::itemsOf;
using controller_utils::text;
using controller_utils::valueText;

// A "y-MM-dd" text of a date field's value, or empty.
QString dayOf(const FormField* field)
{
    // A missing field and an invalid date both end as an empty text, so callers get one form of
    // "no day".
    if (!field)
        return {};
    const QDateTime day = field->dateValue();
    return day.isValid() ? date_time_handler::serverDateText(day.date()) : QString();
}

} // namespace

QVariantList RegisterEnquiryController::menuItems(int row) const
{
    const auto* patient = tab1Data()->record<mivora::MemberInfo>(row);
    // A row without a patient record gives an empty menu.
    return patient ? register_enquiry::menuFor(text(patient->patientType), staffLevelStatus()) : QVariantList();
}

void RegisterEnquiryController::rowAction(int row, const QString& action)
{
    const auto* patient = tab1Data()->record<mivora::MemberInfo>(row);
    // The id is handed over as its own QString rather than the record, because the task goes on
    // after this call returns and the list may be reloaded meanwhile.
    if (patient)
        runAction(text(patient->id), action); // not awaited
}

void RegisterEnquiryController::fileNumberTapped(int row)
{
    // A shortcut to the Direct action under the same staff level that menuFor asks for; at other
    // levels the tap does nothing.
    if (staffLevelStatus() == 3)
        rowAction(row, u"Direct"_s);
}

void RegisterEnquiryController::callPatient(int row)
{
    const auto* patient = tab1Data()->record<mivora::MemberInfo>(row);
    // No record and a contact without digits both come out as nullopt, and then no call is
    // started.
    const auto digits = patient ? register_enquiry::digitsOf(text(patient->memberContact)) : std::nullopt;
    if (digits)
        common_utils::makePhoneCall(*digits);
}

void RegisterEnquiryController::openProfile(int row)
{
    const auto* patient = tab1Data()->record<mivora::MemberInfo>(row);
    // The page gets a copy of the patient inside the QVariant, so a later reload of the list does
    // not touch it.
    if (patient)
        Navigator::instance().push(u"/member-profile"_s, QVariant::fromValue(*patient));
}

int RegisterEnquiryController::ageYears(int row) const
{
    const auto* patient = tab1Data()->record<mivora::MemberInfo>(row);
    if (!patient || !patient->memberDob.date().isValid())
        return 0;
    const QDate birth = patient->memberDob.date();
    const QDate today = date_time_handler::now().date();
    int years = today.year() - birth.year();
    // The year difference counts a birthday that may not have come yet. Born 15 August 2000 and
    // asked on 14 August 2024, it is 24 and is lowered to 23; a day later it stays 24.
    if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day()))
        --years;
    // A birth date in the future would give a negative age, which is shown as 0.
    return std::max(0, years);
}

// Runs one menu action: asks the server for the visit that matters to it, then books, opens the
// dialog, moves to the prescription or repeats, depending on whether one was found. The arguments
// are taken by value because they are used after the awaits, when the caller's texts may be gone.
QCoro::Task<> RegisterEnquiryController::runAction(QString patientId, QString action)
{
    QPointer<RegisterEnquiryController> self(this);
    const QString today = date_time_handler::myTodayDate();
    // Editing depends on no visit, so it leaves before any request is made.
    if (action == u"Edit") {
        prepareInputForm(u"EDIT"_s, patientId);
        co_return;
    }
    Json check;
    if (action == u"CheckIn")
        check = register_enquiry::checkInCheck(patientId, today);
    else if (action == u"FutureApp")
        check = register_enquiry::futureCheck(patientId, today);
    else if (action == u"CaseApp")
        check = register_enquiry::caseCheck(patientId, today);
    else if (action == u"tOpd" || action == u"Direct")
        check = register_enquiry::directCheck(patientId, today);
    else if (action == u"Repeat")
        check = register_enquiry::repeatCheck(patientId);
    else
        co_return;
    if (action == u"CheckIn" && isRowBusy(patientId))
        co_return; // a check-in of this patient is on its way
    // The row is marked busy just while the check runs. The mark is taken off before the
    // confirmation is asked, which is why the busy state is tested again after the answer.
    std::optional<BusyRow> checking;
    if (action == u"CheckIn")
        checking.emplace(this, patientId);
    const std::optional<Json> found = co_await dynamic_utils::fetchAppData(std::move(check));
    checking.reset();
    // A failed check stops the action: its banner has been shown and nothing is booked twice.
    if (!found || !self || self->isClosed())
        co_return;
    // An answer of null or an empty object means that no such visit exists; this is different from
    // a failed check, which has ended the action above.
    const bool exists = found->is_object() && !found->empty();
    // Looked up after the await, not before, since the list may have been reloaded and the patient
    // may no longer be in it.
    const mivora::MemberInfo* patient = self->memberOf(patientId);
    if (!patient)
        co_return;
    // A copy, because the awaits that follow could leave a pointer into the list dangling.
    const mivora::MemberInfo chosen = *patient;

    if (action == u"CheckIn") {
        // A check-in whose answer never came may be the visit found: it is sent again as it was, and the server
        // answers with the visit it stored (its token) or refuses it.
        const QString sent = patientId + u'/' + today;
        // The key holds patient and day, so yesterday's unanswered check-in is not taken up again
        // today. No earlier attempt gives a null pointer.
        std::shared_ptr<Submission> submission = self->checkIns_.value(sent);
        if (exists && !(submission && submission->isUnanswered())) {
            common_widgets::myMaterialBanner(u"Already in OPD"_s, u"error");
            co_return;
        }
        const bool confirmed = co_await DialogService::instance().confirm(
            u"Are you sure?"_s, u"Proceed for "_s + text(chosen.memberName), u"Check-In"_s);
        // The person may take any time to answer, so the controller, its page and the row are
        // tested anew; another check-in of this patient may have started meanwhile.
        if (!confirmed || !self || self->isClosed() || self->isRowBusy(patientId))
            co_return;
        // Stored before sending, so that the attempt can be found again if its answer is lost.
        if (!submission) {
            submission = std::make_shared<Submission>();
            self->checkIns_.insert(sent, submission);
        }
        // Keeps the row busy until this branch ends, over the whole save.
        const BusyRow busy(self, patientId);
        std::function<void()> refresh = [self] {
            if (self && !self->isClosed())
                common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s);
        };
        co_await dynamic_utils::saveAppData(
            chosen, today, u"CHECKIN"_s, date_time_handler::now().toString(u"HH:mm"_s), std::move(refresh), submission);
        // An answered attempt is finished and forgotten. An unanswered one stays, and the next
        // check-in of the same patient on the same day sends that submission again.
        if (self && !submission->isUnanswered())
            self->checkIns_.remove(sent);
    } else if (action == u"FutureApp" || action == u"CaseApp") {
        QDate offered = date_time_handler::now().date();
        QString verb = u"Give"_s;
        if (exists) {
            // The first ten characters are the date part: "2025-03-14T00:00:00" gives
            // "2025-03-14". If the text is not a date, today stays on offer, though the verb still
            // becomes "Update".
            const QDate booked = QDate::fromString(
                QString::fromStdString(found->value("appointDate", std::string())).left(10), Qt::ISODate);
            if (booked.isValid())
                offered = booked;
            verb = u"Update"_s;
        }
        if (self && !self->isClosed())
            self->openDialog(action, patientId, offered, verb);
    } else if (action == u"tOpd" || action == u"Direct") {
        if (exists) {
            common_widgets::myMaterialBanner(u"Already in OPD"_s, u"error");
            co_return;
        }
        // The empty appointId goes along because no visit has been booked for this prescription
        // yet.
        Navigator::instance().push(u"/prescription"_s,
            QVariantMap{{u"useProfileId"_s, patientId}, {u"entryType"_s, action == u"tOpd" ? u"TOPD"_s : u"Direct"_s},
                {u"appointId"_s, QString()}});
    } else if (action == u"Repeat") {
        if (!exists) {
            common_widgets::myMaterialBanner(u"No Previous Prescription"_s, u"error");
            co_return;
        }
        // repeatMedicine takes no argument, so the patient has to be set before the call.
        self->selectedMember_ = chosen;
        co_await self->repeatMedicine();
    }
}

void RegisterEnquiryController::openDialog(
    const QString& kind, const QString& patientId, const QDate& offered, const QString& verb)
{
    // The dialog's fields let go of the form before it goes: deleted under them, they read a null field.
    if (FormModel* old = std::exchange(dialogForm_, nullptr)) {
        emit dialogChanged();
        old->deleteLater();
    }
    // The controller is the parent, so a form that is still there when the controller goes is
    // deleted with it.
    auto* form = new FormModel(this);
    const QDate today = date_time_handler::now().date();
    const bool caseApp = kind == u"CaseApp";
    // The field has a different name for each kind, and saveDialog reads it by that name. The
    // start date is raised to today when the offered one is earlier, to stay inside the limits: 3
    // March offered on 5 March becomes 5 March.
    form->add(caseApp ? u"caseAppointDate"_s : u"appointDate"_s, FormField::Kind::Date, u"Appointment Date"_s)
        .dateLimits(today, QDate(2100, 12, 31))
        .initial(date_time_handler::serverDateText(std::max(offered, today)))
        .rules({form_validators::required()});
    if (caseApp) {
        const mivora::BusinessInfo clinic = global().businessInfo().value_or(mivora::BusinessInfo{});
        form->add(u"caseAdvanceAmt"_s, FormField::Kind::Number, u"Advance Amount"_s).rules(form_rules::amount());
        form->add(u"casePaymentMethod"_s, FormField::Kind::DropDown, u"Payment Method"_s)
            .choices(itemsOf(global().paymentMethodItems()))
            .initial(clinic.defaultPaymentMethod.empty() ? QVariant() : QVariant(text(clinic.defaultPaymentMethod)))
            .rules({form_validators::required()});
        FormField& chronic
            = form->add(u"caseMakeChronic"_s, FormField::Kind::DropDown, u"Make Chronic"_s)
                  .choices(register_enquiry::chronicOptions(clinic, QString::fromLatin1(build_settings::panelClinicId)))
                  .initial(clinic.useChronicSeries ? u"BASIC CHRONIC"_s : u"NO"_s);
        // Without the chronic series the field stands at "NO" and cannot be changed; with it, the
        // start is BASIC CHRONIC.
        chronic.setEnabled(clinic.useChronicSeries);
    }
    global().setInnerFormKey(form);
    // The members are all set before the signal, so whoever answers it reads one consistent
    // dialog, not the new form with the old patient.
    dialogForm_ = form;
    dialogKind_ = kind;
    dialogPatient_ = patientId;
    dialogAction_ = verb + (caseApp ? u" Case Appointment"_s : u" Appointment"_s);
    emit dialogChanged();
}

void RegisterEnquiryController::closeDialog()
{
    // An empty kind is what marks the dialog as closed, so a second close does nothing. The form
    // is left in place here; openDialog deletes it when the next dialog is made.
    if (dialogKind_.isEmpty())
        return;
    NotSavedNotice::drop(dialogForm_);
    dialogKind_.clear();
    dialogAction_.clear();
    emit dialogChanged();
}

void RegisterEnquiryController::confirmDialog()
{
    // One booking at a time: presses while it is on its way send nothing.
    if (!isDialogSaving_)
        sendDialog(); // not awaited
}

QCoro::Task<> RegisterEnquiryController::sendDialog()
{
    // Catches whatever saveDialog throws so that the saving flag is lowered on that path too. If
    // it stayed up, confirmDialog would ignore each later press.
    QPointer<RegisterEnquiryController> self(this);
    setDialogSaving(true);
    try {
        co_await saveDialog();
    } catch (const std::exception&) {
        // The REST client has shown its banner; the dialog stays for another try.
    }
    if (self)
        self->setDialogSaving(false);
}

void RegisterEnquiryController::setDialogSaving(bool saving)
{
    if (isDialogSaving_ == saving)
        return;
    isDialogSaving_ = saving;
    emit isDialogSavingChanged();
}

// Books what the open dialog holds and returns true once that is done. False means nothing new was
// booked by this press, or the controller is gone.
QCoro::Task<bool> RegisterEnquiryController::saveDialog()
{
    QPointer<RegisterEnquiryController> self(this);
    QPointer<FormModel> form = dialogForm_;
    if (dialogKind_.isEmpty() || !form || !form->validate())
        co_return false;
    const mivora::MemberInfo* found = memberOf(dialogPatient_);
    if (!found)
        co_return false;
    // Copied because both branches still need the patient around an await, when the list may have
    // changed.
    const mivora::MemberInfo patient = *found;
    std::function<void()> refresh = [self] {
        if (self && !self->isClosed())
            common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s);
    };
    if (dialogKind_ == u"FutureApp") {
        const QString day = dayOf(form->field(u"appointDate"_s));
        co_await dynamic_utils::saveAppData(
            patient, day, u"PENDING"_s, date_time_handler::now().toString(u"HH:mm"_s), std::move(refresh));
        if (self)
            self->closeDialog();
        co_return true;
    }
    // The case appointment: the day's calendar entry gives its start and limit.
    const QString day = dayOf(form->field(u"caseAppointDate"_s));
    const auto& calendar = global().clinicCalendar();
    const std::string wanted = day.toStdString();
    // Entries are matched by exact text, so the calendar's dates must be written the way
    // serverDateText writes them.
    const auto entry = std::find_if(
        calendar.begin(), calendar.end(), [&](const mivora::ClinicCalendar& e) { return e.entryDate == wanted; });
    // Refused before anything is sent, with the message tied to the date field, so another day can
    // be picked in the same dialog.
    if (entry == calendar.end() || entry->entryStatus == "OFF") {
        common_utils::refuseSave(form,
            entry == calendar.end() ? u"No Calendar Record Found"_s : u"Selected Date is a HOLIDAY"_s,
            u"caseAppointDate"_s);
        co_return false;
    }
    const mivora::BusinessInfo clinic = global().businessInfo().value_or(mivora::BusinessInfo{});
    // A half day changes two things in the body: the limit of case appointments for that day and
    // the patient category's start time.
    const bool half = entry->entryStatus == "HALF";
    // The panel choice has its own label and price in the list, but is booked under BASIC CHRONIC.
    QString chronic = valueText(form, u"caseMakeChronic"_s);
    if (chronic == u"BASIC PANEL")
        chronic = u"BASIC CHRONIC"_s;
    const QString operation = u"custom/giveCaseApp"_s;
    // All that is needed from the calendar entry goes into the body here, before the await: the
    // entry points into the global calendar, which may be replaced while the request runs.
    Json body = form->submission().bodyFor(operation, form->values(),
        {{"skipMiddleWare", true}, {"paySortId", patient.cabin}, {"memberId", patient.id},
            {"patientCategory", patient.patientCategory.id},
            {"patientCategoryName", patient.patientCategory.categoryName},
            {"useDayLimit", half ? clinic.caseAppHalfDayLimit : clinic.caseAppFullDayLimit},
            {"patientCabin", patient.cabin}, {"transDate", date_time_handler::myTodayDate().toStdString()},
            {"transTime", date_time_handler::myTodayNowTimeNumber().toStdString()}, {"appointDate", wanted},
            {"appointTime", half ? patient.patientCategory.halfDayStart : patient.patientCategory.fullDayStart},
            {"caseAdvanceAmt", valueText(form, u"caseAdvanceAmt"_s).toStdString()},
            {"casePaymentMethod", valueText(form, u"casePaymentMethod"_s).toStdString()},
            {"caseMakeChronic", chronic.toStdString()}});
    // The visit and its advance are booked once however often the dialog is confirmed after a lost reply.
    const QByteArray key = form->submission().key();
    // Both live outside the try so that the code after it can tell a fresh booking, with a reply,
    // from one that was already stored.
    Json reply;
    std::optional<api_utils::AlreadySaved> saved;
    try {
        reply = co_await BasicApiProvider::jsonApi(operation, u"POST"_s, std::move(body), true, key);
    } catch (const std::exception& failure) {
        // The dialog stays open (the client has shown its banner). When the appointment was booked before the
        // change, the dialog takes back what was booked and says what of the change was not; confirming again
        // gets the booking's own answer. A booking it cannot name closes the dialog, saying what is booked.
        saved = api_utils::alreadySaved(failure);
        if (!saved || !form)
            co_return false;
        if (common_utils::takeBackStoredSend(*form, saved->storedRequest, {u"caseAdvanceAmt"_s}))
            co_return false;
    }
    // Reached when the stored booking could not be put back into the dialog. After the notice,
    // control runs on into the common ending, with the reply still null.
    if (saved) {
        QStringList money{u"caseAdvanceAmt"_s};
        co_await common_utils::tellChangeNotSaved(
            form, stored_reading::caseAppointment(), saved->storedId, std::move(money));
    }
    // The early returns above skip this, so the submission stays open and the next confirm goes
    // out as the same one.
    if (form)
        form->submission().succeeded();
    if (!self)
        co_return false;
    self->closeDialog();
    common_widgets::myMaterialBanner(reply);
    refresh();
    co_return true;
}
