/*
 * Keeps two lists, the clinic's calendar days from today on and the payment methods, each with its
 * own form. The tab index selects the request body, the form and the way it is saved. Adding a
 * calendar takes the longest path: openForm awaits fetchYearData, waits half a second, and then
 * opens a form that proposes the year left in calendarYear_. lookupsReloaded_ is shared by both
 * lists: opening an edit form or saving sets it to 0, and the next cellBuilt then reloads the
 * global records once.
 */
#include "pack_payments_controller.h"

#include "basic_api_provider.h"
#include "clinic_calendar.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "payment_methods.h"
#include "variant_list_model.h"
#include "whole_rules.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace pack_payments {

std::vector<Json> calendarConditions(const QString& today)
{
    // Today itself stays in the list; only earlier days drop out.
    return {{{"entryDate", {{"$gte", today.toStdString()}}}}};
}

std::vector<Json> methodConditions(const QString& searchText)
{
    std::vector<Json> conditions;
    // An empty search adds no condition, so every method matches.
    if (!searchText.isEmpty())
        conditions.push_back(common_utils::searchCondition({u"methodName"_s, u"remarks"_s}, searchText));
    return conditions;
}

Json lastYearRequest()
{
    // Sorted by year downwards, so the single record that fetchYearData asks for is the latest
    // year on record.
    return {{"useModel", "ClinicCalendar"}, {"useWhere", Json::object()}, {"useSort", {{"entryYear", -1}}}};
}

// Proposes the year after the latest saved one: 2024 gives "2025". Null data, as when there is no
// record yet, gives the current year itself, while data that cannot be read as a year gives
// nothing, so that no wrong year is proposed.
std::optional<QString> nextCalendarYear(const Json& data, const QString& currentYear)
{
    if (data.is_null())
        return currentYear;
    if (!data.is_object())
        return std::nullopt;
    const auto it = data.find("entryYear");
    if (it == data.end())
        return std::nullopt;
    std::int64_t year = 0;
    // The year may come as a whole number or as a text such as "2024". A fraction, a boolean or a
    // text that does not parse is refused.
    if (it->is_number_integer()) {
        year = it->get<std::int64_t>();
    } else if (it->is_string()) {
        bool ok = false;
        year = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // The last year accepted is 9998, which gives "9999"; one more would need five digits.
    if (year < 1 || year >= 9999)
        return std::nullopt;
    return QString::number(year + 1);
}

std::optional<FormRequest> calendarSaveRequest(const Json& values, const QString& editReference)
{
    if (!values.is_object())
        return std::nullopt;
    // An empty reference or "0" stands for a new calendar, anything else for an existing day to
    // update.
    if (editReference == u"0" || editReference.isEmpty()) {
        const auto year = values.find("entryYear");
        if (year == values.end() || !year->is_string())
            return std::nullopt;
        const QString text = QString::fromStdString(year->get<std::string>());
        // Digits only: "2025" passes, while an empty text, "-1" or "20 25" yields no request.
        const bool whole
            = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
        if (!whole)
            return std::nullopt;
        return FormRequest{u"custom/saveCalendar"_s, u"POST"_s, values};
    }
    // In the edit form this field holds the formatted date of the day, shown for information, so
    // it must not be written back as a year.
    Json data = values;
    data.erase("entryYear");
    return FormRequest{u"common/updateOne"_s, u"PUT"_s,
        {{"useModel", "ClinicCalendar"}, {"useWhere", Json::object()}, {"useMessage", "Calendar Info"},
            {"useData", std::move(data)}, {"useUpdateWhere", editReference.toStdString()}}};
}

FormRequest methodSaveRequest(Json listQuery, const Json& values, const QString& editReference)
{
    return common_utils::formSaveRequest(std::move(listQuery), values, editReference);
}

} // namespace pack_payments

namespace {

using controller_utils::global;
using controller_utils::queryText;
using controller_utils::text;

// The day types as the radio groups offer them.
QVariantList dayTypeItems()
{
    return {dropDownItem(u"FULL"_s, u"FULL DAY"_s), dropDownItem(u"HALF"_s, u"HALF DAY"_s),
        dropDownItem(u"OFF"_s, u"OFF DAY"_s)};
}

} // namespace

PackPaymentsController::PackPaymentsController()
    : ListController(2)
{
}

PackPaymentsController::~PackPaymentsController() = default;

void PackPaymentsController::onInit()
{
    controller_utils::setUpTab(tab(0), u"Calendar"_s, rowDecoder(&mivora::clinic_calendar::clinicCalendarFromJson),
        {.model = "ClinicCalendar",
            .sort = "entryDate",
            .limit = pack_payments::calendarPageSize,
            .message = "Calendar Info"});
    controller_utils::setUpTab(tab(1), u"Payment Methods"_s,
        rowDecoder(&mivora::payment_methods::paymentMethodsFromJson),
        {.model = "PaymentMethod",
            .sort = "methodName",
            .limit = pack_payments::methodPageSize,
            .message = "Payment Method"});
    ListController::onInit();
}

void PackPaymentsController::onReady()
{
    ListController::onReady();
    // Only the calendar is fetched at this point, not the payment methods.
    startFetch(0, u"init"_s);
}

Json PackPaymentsController::pageRequest(int index) const
{
    // Today's date is read for each request, so a list left open past midnight drops the old day
    // at its next fetch from the first page.
    if (index == 0)
        return pageBody(0, pack_payments::calendarConditions(date_time_handler::myTodayDate()));
    if (index == 1)
        return pageBody(1, pack_payments::methodConditions(tab2SearchText()));
    return Json::object();
}

QCoro::Task<> PackPaymentsController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    TabState* state = tab(index);
    if (index > 1 || !state || !state->moreData())
        co_return;
    co_await api_utils::fetchBodyData(this, index, pageRequest(index));
}

QCoro::Task<> PackPaymentsController::fetchYearData()
{
    QPointer<PackPaymentsController> self(this);
    // Cleared before the request, so a failed lookup leaves the year empty and not at the value of
    // an earlier opening.
    setCalendarYear(QString());
    const QString currentYear = date_time_handler::myNowOnlyYearForUser(date_time_handler::myTodayDate());
    try {
        const Json reply
            = co_await BasicApiProvider::jsonApi(u"common/getOne"_s, u"POST"_s, pack_payments::lastYearRequest(), true);
        // The controller may have been destroyed during the request.
        if (!self)
            co_return;
        // A reply without "data" is treated like null data and proposes the current year; an
        // unreadable year ends as an empty text.
        const auto data = reply.find("data");
        self->setCalendarYear(
            pack_payments::nextCalendarYear(data == reply.end() ? Json() : *data, currentYear).value_or(QString()));
    } catch (const std::exception&) {
        // The REST client has shown the failure; the year stays empty.
    }
}

void PackPaymentsController::cellBuilt()
{
    if (lookupsReloaded_ != 0)
        return;
    // Set before the fetch starts, so further cells built in the meantime do not start it again.
    lookupsReloaded_ = 1;
    global().fetchRecords(); // not awaited
}

QString PackPaymentsController::dayForUser(const QString& entryDate) const
{
    return date_time_handler::myNowDateForUser(entryDate);
}

QString PackPaymentsController::weekdayForUser(const QString& entryDate) const
{
    return date_time_handler::myNowOnlyDayForUser(entryDate);
}

QCoro::Task<> PackPaymentsController::openForm(int index, QString formMode, QString editReference)
{
    if (index == 1) {
        openMethodForm(formMode, editReference);
        co_return;
    }
    if (index != 0)
        co_return;
    // Editing needs no year lookup and opens at once. The rest of this method serves only a new
    // calendar.
    if (formMode == u"EDIT") {
        openCalendarForm(formMode, editReference);
        co_return;
    }
    if (!global().isAddAllowed())
        co_return;
    QPointer<PackPaymentsController> self(this);
    co_await fetchYearData();
    if (!self || self->isClosed())
        co_return;
    // The controller can also close during this delay, so the callback tests the pointer once
    // more. The mode and the reference are captured by value because the coroutine has ended by
    // the time it runs.
    self->formDelay_ = mivora::TimerSource::current().singleShot(
        std::chrono::milliseconds(500), self, [self, formMode, editReference] {
            if (self && !self->isClosed())
                self->openCalendarForm(formMode, editReference);
        });
}

void PackPaymentsController::openCalendarForm(const QString& formMode, const QString& editReference)
{
    auto* form = new FormModel;
    const QVariantList dayTypes = dayTypeItems();
    if (formMode == u"EDIT") {
        const std::optional<int> opened = formRow(0, formMode, editReference);
        const mivora::ClinicCalendar* day = opened ? tab1Data()->record<mivora::ClinicCalendar>(*opened) : nullptr;
        if (!day) {
            // The form has not been handed to the common area yet, so it is freed here.
            delete form;
            return;
        }
        // Lets the next cellBuilt reload the global records.
        lookupsReloaded_ = 0;
        const QString date = text(day->entryDate);
        // Shows the date of the day, not a year, under the "entryYear" key; calendarSaveRequest
        // removes it before saving.
        form->add(u"entryYear"_s, FormField::Kind::Text, u"Calendar"_s)
            .hintText(QString())
            .initial(dayForUser(date))
            .disabled()
            .inPart(1);
        form->add(u"entryStatus"_s, FormField::Kind::Radio, weekdayForUser(date))
            .choices(dayTypes)
            .initial(text(day->entryStatus))
            .rules({form_validators::required()})
            .inPart(1);
    } else {
        // The proposed year is not typed; only when it could not be looked up, or lies past the calendar's years,
        // the person gives it, its message showing at once.
        FormField& year = form->add(u"entryYear"_s, FormField::Kind::Text, u"Calendar"_s)
                              .hintText(QString())
                              .initial(calendarYear_)
                              .digits()
                              .rules(form_rules::whole(u"entryYear"))
                              .inPart(1);
        // The order of the tests matters: validate runs only on a year that is filled in, and the
        // field is locked only if that year passes its rule.
        if (!calendarYear_.isEmpty() && year.validate())
            year.disabled();
        // A new calendar asks for a day type for each weekday. None is preset and all are
        // required, so no weekday can be left open.
        for (const QString& weekday : pack_payments::weekdays) {
            form->add(weekday, FormField::Kind::Radio, weekday)
                .choices(dayTypes)
                .rules({form_validators::required()})
                .inPart(2);
        }
    }
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, queryText(tab(0), "useMessage"), formMode, form, false, -1));
}

void PackPaymentsController::openMethodForm(const QString& formMode, const QString& editReference)
{
    const std::optional<int> opened = formRow(1, formMode, editReference);
    if (!opened)
        return;
    // Stays null for a new method, and the fields below then start empty.
    const mivora::PaymentMethods* method = nullptr;
    if (formMode == u"EDIT") {
        method = tab2Data()->record<mivora::PaymentMethods>(*opened);
        if (!method)
            return;
        lookupsReloaded_ = 0;
    }
    // Created only after the last early return, so no path has to free it.
    auto* form = new FormModel;
    form->add(u"methodName"_s, FormField::Kind::Text, u"Payment Method"_s)
        .hintText(u"Cash/Paytm/Bank"_s)
        .wordsCapitalised()
        .initial(method ? text(method->methodName) : QString())
        .rules({form_validators::required()})
        .inPart(1);
    form->add(u"remarks"_s, FormField::Kind::Text, u"Remarks"_s)
        .hintText(QString())
        .wordsCapitalised()
        .initial(method ? text(method->remarks) : QString())
        .inPart(1);
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, queryText(tab(1), "useMessage"), formMode, form, true, 1));
}

// Any form number other than 0 saves a payment method.
QCoro::Task<> PackPaymentsController::saveForm(int form)
{
    if (form == 0)
        co_await saveCalendar();
    else
        co_await saveMethod();
}

QCoro::Task<> PackPaymentsController::saveCalendar()
{
    QPointer<PackPaymentsController> self(this);
    FormModel* form = common_utils::openForm();
    std::optional<FormRequest> request
        = form ? pack_payments::calendarSaveRequest(form->values(), formEditReference()) : std::nullopt;
    // Covers both a missing form and values that calendarSaveRequest refused. Nothing is sent, so
    // the saving state is ended here.
    if (!request) {
        global().setSaving(false);
        co_return;
    }
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(*request));
    // After a failed save neither the list nor the lookup flag changes.
    if (reply && self && !self->isClosed()) {
        self->lookupsReloaded_ = 0;
        common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
    }
}

QCoro::Task<> PackPaymentsController::saveMethod()
{
    QPointer<PackPaymentsController> self(this);
    FormModel* form = common_utils::openForm();
    if (!form) {
        global().setSaving(false);
        co_return;
    }
    // Built from the query of the methods tab, whichever tab is selected at the time.
    FormRequest request = pack_payments::methodSaveRequest(tab(1)->query(), form->values(), formEditReference());
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
    if (reply && self && !self->isClosed()) {
        // The next cellBuilt then fetches the global records again, after this change to the
        // methods.
        self->lookupsReloaded_ = 0;
        common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
    }
}

void PackPaymentsController::setCalendarYear(const QString& year)
{
    // Signals only a real change; clearing a year that is already empty stays silent.
    if (calendarYear_ == year)
        return;
    calendarYear_ = year;
    emit calendarYearChanged();
}
