/*
 * Lists credit payments by date range, shift and cabin, and lays the rows held out as a
 * spreadsheet. A change of a filter ends in filterHelper, which renews the title and the base name
 * and starts a refetch. fetchData sends the body from pageRequest and then calls prepareExcel,
 * where buildSheet produces the rows, the count and the sum. saveSheet writes those stored rows
 * under the stored base name, so it has nothing to write until prepareExcel has run. Sums are kept
 * in whole paise and turn into a double only for the shown total.
 */
#include "opd_register_controller.h"

#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "money_rules.h"
#include "number_format.h"
#include "spreadsheet_export.h"
#include "variant_list_model.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <map>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace {

using controller_utils::global;
using controller_utils::text;

// An amount as it is kept, in whole paise.
qint64 paiseOf(double amount)
{
    // llround has no defined result for a NaN or an infinity, so such an amount counts as 0.
    if (!std::isfinite(amount))
        return 0;
    // Rounded and not cast: 0.29 * 100.0 is 28.999999999999996 as a double, which a cast would cut
    // to 28 paise.
    return std::llround(common_utils::roundToTwoDecimals(amount) * 100.0);
}

QVariant money(qint64 paise)
{
    return QVariant::fromValue(MoneyCell{paise});
}

// A nested text, or "-" when the record is missing.
QString orDash(const QString& value, bool present)
{
    return present ? value : u"-"_s;
}

using controller_utils::itemsOf;
using controller_utils::queryText;

} // namespace

namespace opd_register {

Json registerWhere(const QString& fromDate, const QString& tillDate, const QString& shift, const QString& cabin)
{
    Json range = Json::array();
    // A range with only one end set adds no date bound at all.
    if (!fromDate.isEmpty() && !tillDate.isEmpty()) {
        range.push_back({{"transDate", {{"$gte", fromDate.toStdString()}}}});
        range.push_back({{"transDate", {{"$lte", tillDate.toStdString()}}}});
    }
    if (!shift.isEmpty()) {
        const bool before = shift == beforeFour;
        // Both bounds are inclusive and the two shifts adjoin: 160000 falls in the first, 160001
        // in the second, and no time falls in both. Any other non-empty shift would be taken as
        // the second one, which is why chooseShift lets only the two known values through.
        range.push_back({{"transTime", {{"$gte", before ? 0 : 160001}}}});
        range.push_back({{"transTime", {{"$lte", before ? 160000 : 235959}}}});
    }
    Json all = Json::array();
    // Left out when empty, since a MongoDB "$and" needs at least one condition. The outer list
    // cannot be empty, as the two fixed conditions below are added in every case.
    if (!range.empty())
        all.push_back({{"$and", std::move(range)}});
    if (!cabin.isEmpty())
        all.push_back({{"paySortId", cabin.toStdString()}});
    all.push_back({{"transType", "Credit"}});
    all.push_back({{"status", 1}});
    return {{"$and", std::move(all)}};
}

QString sheetBaseName(const QString& title, const QString& fromDate, const QString& tillDate)
{
    QString name = title;
    // Dropped without a substitute, so "A @ B" reaches the cleaning below as "A__B", one "_" for
    // each blank.
    name.remove(u'@');
    for (QChar& c : name) {
        if (c.isSpace())
            c = u'_';
    }
    // The export's own cleaning turns every other unsafe character into "_".
    name = api_utils::cleanBaseName(name);
    return name + u'_' + date_time_handler::myNowDateForUser(fromDate) + u"_to_"_s
        + date_time_handler::myNowDateForUser(tillDate);
}

int ageInYears(const QDate& birth, const QDate& today)
{
    // A missing or unreadable birth date gives 0, not an error.
    if (!birth.isValid() || !today.isValid())
        return 0;
    int years = today.year() - birth.year();
    // Takes a year off while this year's birthday is still to come. Born on 2000-05-20, a person
    // is 24 - 1 = 23 on 2024-05-19 and 24 a day later. Someone born on 29 February turns a year
    // older on 1 March in a common year.
    if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day()))
        --years;
    return years;
}

// Groups the payments by day first, then walks the calendar from the first day to the last and
// looks each day up, so the sections come out in date order whatever the order of the payments.
// `today` serves only for the ages, which keeps the result independent of the clock.
Sheet buildSheet(std::span<const mivora::PaymentTransaction> payments, const QString& fromDate, const QString& tillDate,
    const QString& title, std::span<const mivora::PaymentMethods> methods, const QDate& today)
{
    Sheet sheet;
    const QVariant empty = QString();
    QString shownTitle = title;
    // The sheet shows "@" as "-", while sheetBaseName drops it from the file name.
    shownTitle.replace(u'@', u'-');
    sheet.rows.append(QVariantList{empty, empty, shownTitle});
    sheet.rows.append(QVariantList{empty, empty,
        QString(date_time_handler::myNowDateForUser(fromDate) + u" to "_s + date_time_handler::myNowDateForUser(tillDate)),
        u"Age"_s, u"Tehsil - District"_s, u"Payment"_s, u"Mode"_s});

    // Payments by their day, in list order within a day.
    std::map<QString, std::vector<const mivora::PaymentTransaction*>> byDay;
    // The key is the stored day as text. It has to have the same form as serverDateText gives, or
    // the lookup in the loop below finds nothing.
    for (const auto& payment : payments)
        byDay[text(payment.transDate.toDateText())].push_back(&payment);

    qint64 total = 0; // paise
    // An end that does not parse gives an invalid date; the loop then writes no day section, and
    // the count and TOTAL stay 0.
    const QDate first = QDate::fromString(fromDate, u"yyyy-MM-dd"_s);
    const QDate last = QDate::fromString(tillDate, u"yyyy-MM-dd"_s);
    // Calendar days: a day with a clock change is still one day.
    for (QDate day = first; day.isValid() && last.isValid() && day <= last; day = day.addDays(1)) {
        // A day without payments gets neither a heading nor a DAY TOTAL.
        const auto found = byDay.find(date_time_handler::serverDateText(day));
        if (found == byDay.end())
            continue;
        sheet.rows.append(QVariantList{empty, date_time_handler::peopleDateText(day), empty, empty, empty, empty, empty});
        qint64 daySum = 0;
        // The serial number starts again at 1 for each day.
        int serial = 0;
        for (const mivora::PaymentTransaction* payment : found->second) {
            const bool member = payment->memberId.has_value();
            // An empty record stands in for a missing member, because the arguments of orDash are
            // evaluated even when it returns "-".
            const mivora::MemberId patient = member ? *payment->memberId : mivora::MemberId{};
            // A member without a valid birth date shows "0 Yrs", the result of ageInYears for it;
            // "-" is kept for a payment without a member.
            const QString age
                = member ? QString::number(ageInYears(patient.memberDob.date(), today)) + u" Yrs"_s : u"-"_s;
            sheet.rows.append(QVariantList{QString::number(++serial), orDash(text(patient.regNo), member),
                orDash(text(patient.memberName) + u' ' + text(patient.memberFavourOf) + u' '
                        + text(patient.memberFavourName),
                    member),
                age, orDash(text(patient.memberTehsil) + u" | "_s + text(patient.memberDistrict), member),
                money(paiseOf(payment->transAmount)),
                payment->transPaymentMethod ? text(payment->transPaymentMethod->methodName) : u"-"_s});
            ++sheet.count;
            // Each amount is rounded to paise before it is added, so the DAY TOTAL equals the sum
            // of the cells above it.
            daySum += paiseOf(payment->transAmount);
        }
        sheet.rows.append(QVariantList{empty, empty, u"DAY TOTAL"_s, empty, empty, money(daySum), empty});
        total += daySum;
    }
    // Back to rupees for display: 1050 paise become 10.5.
    sheet.total = static_cast<double>(total) / 100.0;

    sheet.rows.append(QVariantList{empty, empty, empty, empty, empty, empty, empty});
    sheet.rows.append(QVariantList{empty, u"TOTAL"_s, empty, empty, empty, money(total), empty});
    for (const mivora::PaymentMethods& method : methods) {
        qint64 sum = 0;
        // Goes over the whole selection again, not over the day sections. A payment without a
        // method can be part of TOTAL and yet appear in none of these rows.
        for (const auto& payment : payments) {
            if (payment.transPaymentMethod && payment.transPaymentMethod->id == method.id)
                sum += paiseOf(payment.transAmount);
        }
        sheet.rows.append(QVariantList{empty, empty, text(method.methodName), money(sum), empty, empty, empty});
    }
    return sheet;
}

// Works on its own copy of the values and touches no field but the date. Values that are not an
// object are replaced by an object holding just that date.
Json savedValues(Json values, const QString& today)
{
    if (!values.is_object())
        values = Json::object();
    const auto date = values.find("transDate");
    // Absent, not a text, empty and the word "null" all count as a cleared date.
    if (date == values.end() || !date->is_string() || date->get<std::string>().empty()
        || date->get<std::string>() == "null")
        values["transDate"] = today.toStdString();
    return values;
}

} // namespace opd_register

OpdRegisterController::OpdRegisterController()
    : ListController(1)
{
    // Both filters exist already, made by their member initialisers. A new cabin arrives as the
    // signal's argument, whereas a new range passes the current cabin on, so changing the dates
    // keeps the cabin.
    connect(cabin_, &CabinFilter::chosen, this, &OpdRegisterController::filterHelper);
    connect(range_, &DateRangeFilter::picked, this, [this] { filterHelper(cabin_->cabinFilter()); });
}

OpdRegisterController::~OpdRegisterController() = default;

void OpdRegisterController::onInit()
{
    // A page size of 0: every row at once.
    controller_utils::setUpTab(tab(0), opd_register::title,
        rowDecoder(&mivora::payment_transaction::paymentTransactionFromJson),
        {.model = "MemberTransaction", .sort = "transDate", .limit = 0, .message = "Payment Info"});
    ListController::onInit();
}

void OpdRegisterController::onReady()
{
    ListController::onReady();
    // Starting with no cabin sets the title and the base name and begins the first fetch in one
    // step.
    filterHelper(QString());
}

Json OpdRegisterController::pageRequest() const
{
    Json body = Json::object();
    // Only the keys the tab's query really holds are copied; "useWhere" is built afresh below, so
    // each request follows the filters as they stand at that moment.
    for (const char* key : {"useModel", "useSort", "useMessage"}) {
        if (tab(0)->query().contains(key))
            body[key] = tab(0)->query().at(key);
    }
    body["useWhere"]
        = opd_register::registerWhere(range_->fromDate(), range_->tillDate(), shiftFilter_, cabin_->cabinFilter());
    body["useLimit"] = 0;
    body["usePage"] = tab(0)->usePage();
    return body;
}

QCoro::Task<> OpdRegisterController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    if (index != 0)
        co_return;
    // Called before the body is built, because pageRequest reads both dates from the range.
    range_->followToday();
    if (!tab(0)->moreData())
        co_return;
    // The controller may be destroyed or closed while the fetch is suspended, so members are
    // touched afterwards only through this pointer.
    QPointer<OpdRegisterController> self(this);
    co_await api_utils::fetchBodyData(this, 0, pageRequest(), u"custom/getPayments"_s);
    if (self && !self->isClosed())
        self->prepareExcel();
}

void OpdRegisterController::filterHelper(const QString& staffId)
{
    setTab1Title(cabin_->apply(opd_register::title, staffId));
    // Comes after the title is set, since the name is made from it.
    const QString baseName = opd_register::sheetBaseName(tab1Title(), range_->fromDate(), range_->tillDate());
    if (baseName != sheetBaseName_) {
        sheetBaseName_ = baseName;
        emit sheetBaseNameChanged();
    }
    // Refetches even when the base name is unchanged: the shift is no part of the name, and
    // chooseShift relies on this call to load its rows.
    common_utils::resetThenFetchNewData(this, 0, u"filter"_s); // not awaited
}

void OpdRegisterController::chooseShift(const QString& shift)
{
    // An unknown value falls back to the whole day.
    const QString chosen = shift == opd_register::beforeFour || shift == opd_register::afterFour ? shift : QString();
    if (chosen != shiftFilter_) {
        shiftFilter_ = chosen;
        emit shiftFilterChanged();
    }
    filterHelper(cabin_->cabinFilter());
}

QVariantList OpdRegisterController::shiftItems() const
{
    return {dropDownItem(QString(), u"All"_s), dropDownItem(opd_register::beforeFour, u"Before 4 PM"_s),
        dropDownItem(opd_register::afterFour, u"After 4 PM"_s)};
}

void OpdRegisterController::prepareExcel()
{
    // Uses only the rows already held and sends no request, so it can be called again at any time,
    // for instance to renew the ages.
    const auto payments = tab1Data()->records<mivora::PaymentTransaction>();
    const auto& methods = global().paymentMethods();
    opd_register::Sheet sheet = opd_register::buildSheet(
        payments, range_->fromDate(), range_->tillDate(), tab1Title(), methods, date_time_handler::now().date());
    // Only the rows are moved out; the total and the count are still read from `sheet` below.
    sheetRows_ = std::move(sheet.rows);
    registerTotal_ = common_utils::indianPriceFormat(sheet.total);
    registerCount_ = QString::number(sheet.count);
    emit sheetChanged();
}

QStringList OpdRegisterController::dayParts(int row) const
{
    const auto* payment = tab1Data()->record<mivora::PaymentTransaction>(row);
    // Three empty texts, so a caller can index all three parts even when the row does not exist.
    if (!payment)
        return {QString(), QString(), QString()};
    const QDate day = QDate::fromString(text(payment->transDate.toDateText()), u"yyyy-MM-dd"_s);
    const QLocale locale = date_time_handler::dateLocale();
    return {locale.toString(day, u"dd"_s), locale.toString(day, u"MMM"_s), QString::number(day.year())};
}

QString OpdRegisterController::amountText(double amount) const
{
    return common_utils::indianPriceFormat(amount);
}

void OpdRegisterController::downloadExcel()
{
    saveSheet(); // not awaited
}

QCoro::Task<std::optional<QString>> OpdRegisterController::saveSheet()
{
    QPointer<OpdRegisterController> self(this);
    QVariantList rows;
    rows.reserve(sheetRows_.size());
    // The wrapping matters: appending one QVariantList to another with << joins their elements,
    // and the sheet would become one long row. The copy also keeps the rows steady if a refetch
    // rebuilds sheetRows_ during the write.
    for (const QVariantList& row : sheetRows_)
        rows << QVariant(row);
    setExporting(true);
    const std::optional<QString> written = co_await api_utils::saveXlsx(std::move(rows), sheetBaseName_);
    // The flag is reset only if the controller still exists; the result goes back to the caller
    // either way.
    if (self)
        self->setExporting(false);
    co_return written;
}

void OpdRegisterController::setExporting(bool exporting)
{
    if (isExporting_ == exporting)
        return;
    isExporting_ = exporting;
    emit isExportingChanged();
}

QCoro::Task<> OpdRegisterController::openForm(int index, QString formMode, QString editReference)
{
    Q_UNUSED(formMode) // the payment form only corrects
    if (index != 0)
        co_return;
    GlobalController& global = ::global();
    if (!global.isEditAllowed())
        co_return;
    // Kept for savePayment, which reads it back to tell which payment to update.
    setFormEditReference(editReference);
    const auto* found = tab1Data()->recordWithId<mivora::PaymentTransaction>(editReference);
    if (!found)
        co_return;
    // Refers to a record inside the list's data, so it must be used up before the coroutine could
    // suspend; no co_await follows.
    const mivora::PaymentTransaction& payment = *found;

    auto* form = new FormModel;
    form->add(u"transDate"_s, FormField::Kind::Date, u"Date"_s)
        .initial(text(payment.transDate.toDateText()))
        .rules({form_validators::required()})
        .inPart(2);
    // A payment without a cabin opens with nothing chosen, and the required rule then asks for
    // one.
    form->add(u"paySortId"_s, FormField::Kind::DropDown, u"Doctor Cabin"_s)
        .choices(itemsOf(global.doctorItems()))
        .initial(payment.paySortId ? QVariant(text(*payment.paySortId)) : QVariant())
        .rules({form_validators::required()})
        .inPart(2);
    form->add(u"transAmount"_s, FormField::Kind::Number, u"Amount"_s)
        .hintText(QString())
        .initial(common_utils::realText(payment.transAmount))
        .rules(form_rules::amount())
        .inPart(2);
    form->add(u"transPaymentMethod"_s, FormField::Kind::DropDown, u"Payment Method"_s)
        .choices(itemsOf(global.paymentMethodItems()))
        .initial(payment.transPaymentMethod ? QVariant(text(payment.transPaymentMethod->id)) : QVariant())
        .rules({form_validators::required()})
        .inPart(2);
    form->add(u"transDescription"_s, FormField::Kind::MultiLine, u"Remarks - If Any"_s)
        .initial(text(payment.transDescription))
        .lineCount(4)
        .wordsCapitalised()
        .inPart(1);
    common_utils::openCommonArea(
        common_utils::commonAreaArguments(this, queryText(tab(0), "useMessage"), u"EDIT"_s, form, true, 0));
}

QCoro::Task<> OpdRegisterController::saveForm(int form)
{
    if (form == 0)
        co_await savePayment();
}

QCoro::Task<> OpdRegisterController::savePayment()
{
    QPointer<OpdRegisterController> self(this);
    FormModel* form = common_utils::openForm();
    if (!form) {
        // No request will go out, so the saving state is ended here.
        global().setSaving(false);
        co_return;
    }
    const Json values = opd_register::savedValues(form->values(), date_time_handler::myTodayDate());
    FormRequest request = common_utils::formSaveRequest(tab(0)->query(), values, formEditReference());
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
    // Without a reply the list stays as it is; a refetch happens only after a successful save and
    // while the controller is still open.
    if (reply && self && !self->isClosed())
        common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
}
