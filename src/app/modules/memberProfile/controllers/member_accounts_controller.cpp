/*
 * Shows one member's ledger entries, newest date first, and adds, edits and prints them. The
 * member, the balance and the profile data come from MemberProfileController, and without loaded
 * profile data nothing is fetched, saved or printed. openForm fills the form, the upload slot and
 * entryTransType_; saveEntry brings these together in entrySave, which either builds the request
 * or names the field that stops it. After a successful save the list is refetched and the balance
 * is read again through the profile, whose signals renew the page title. saveRenews_ keeps the
 * save and its refetch from both renewing the balance.
 */
#include "member_accounts_controller.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "media_uploads.h"
#include "member_profile_controller.h"
#include "money_rules.h"
#include "number_format.h"
#include "upload_slot.h"
#include "variant_list_model.h"

#include <QPointer>

#include <utility>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace {

using controller_utils::global;
using controller_utils::itemsOf;
using controller_utils::text;

// A choice counts as empty when its key is missing, its value is null, or its text is "" or
// "null". Values of other types, such as the number 0, count as chosen.
bool isEmptyChoice(const Json& values, const char* key)
{
    const auto it = values.find(key);
    return it == values.end() || it->is_null()
        || (it->is_string() && (it->get<std::string>().empty() || it->get<std::string>() == "null"));
}

} // namespace

namespace member_accounts {

// A balance of exactly 0 leaves the brackets out; a negative one is shown like a positive one.
QString pageTitle(const QString& memberName, double balance)
{
    QString title = memberName + u"'s Ledger "_s;
    if (balance != 0)
        title += u" ["_s + common_utils::indianPriceFormat(balance) + u"]"_s;
    return title;
}

// The member is not part of this query: listConditions adds it for each page, while saves reuse
// the query with their own data. openForm also takes "useMessage" from here.
Json listQuery()
{
    return {{"useModel", "MemberTransaction"}, {"useWhere", Json::object()}, {"useSort", {{"transDate", -1}}},
        {"useLimit", 20}, {"useMessage", "Ledger Entry"}};
}

std::vector<Json> listConditions(const QString& memberId)
{
    return {{{"memberId", memberId.toStdString()}}};
}

// Builds the save without sending it. A refusal has no request but a message and the field it
// concerns. For example, reference "0" with type "Credit" and a chosen method gives a POST to
// common/insertOne, while reference "abc" gives a PUT to common/updateOne with "useUpdateWhere"
// "abc".
EntrySave entrySave(Json listQuery, Json values, const QString& entryTransType, const QString& editReference,
    const QString& profileImage, const mivora::MemberInfo& member, const QString& today, const QString& nowTime)
{
    if (!values.is_object())
        values = Json::object();
    // An empty date becomes today's before the values are copied, so the entry has a date for the
    // list to sort by.
    if (isEmptyChoice(values, "transDate"))
        values["transDate"] = today.toStdString();
    const bool credit = entryTransType == u"Credit";
    if (credit && isEmptyChoice(values, "transPaymentMethod"))
        return {std::nullopt, u"Payment Method Required"_s, u"transPaymentMethod"_s};
    // Only a credit carries a payment method. The key is removed altogether, so a method left in
    // the form is not sent with another type.
    if (!credit)
        values.erase("transPaymentMethod");
    Json data{{"profileImage", profileImage.toStdString()}, {"memberId", member.id},
        {"transType", entryTransType.toStdString()}};
    // Form values are copied over the base data, so a form field with the same name as a key above
    // wins. The keys for a new entry are set after this loop and therefore win over the form.
    for (auto it = values.begin(); it != values.end(); ++it)
        data[it.key()] = it.value();
    const bool isNew = editReference == u"0";
    // Source, time and cabin are recorded once, at creation. An edit does not send them, so
    // correcting an entry does not put the current time or the member's present cabin in its data.
    if (isNew) {
        data["transSource"] = "Direct";
        data["transTime"] = nowTime.toStdString();
        data["paySortId"] = member.cabin;
    }
    Json body = std::move(listQuery);
    body["useData"] = std::move(data);
    if (isNew)
        return {FormRequest{u"common/insertOne"_s, u"POST"_s, std::move(body)}, {}, {}};
    body["useUpdateWhere"] = editReference.toStdString();
    return {FormRequest{u"common/updateOne"_s, u"PUT"_s, std::move(body)}, {}, {}};
}

// The balance is the one the profile holds when printing is asked for, not the balance at the time
// of the entry.
QVariantMap receiptArguments(const mivora::MemberInfo& member, double balance, const QString& transactionId)
{
    return {{u"selectedId"_s, text(member.id)}, {u"selectedType"_s, u"transaction"_s},
        {u"useEmail"_s, text(member.memberEmail)}, {u"useContact"_s, text(member.memberContact)},
        {u"nowBalance"_s, balance}, {u"transactionId"_s, transactionId}};
}

// An entry without a payment method shows its entry type in that place. The time comes from the
// record's id, since a MongoDB id holds its moment of creation, so it can belong to another day
// than the transaction date shown beside it.
QVariantMap entryCard(const mivora::MemberTransaction& entry)
{
    const QDate day = date_time_handler::calendarDayOf(entry.transDate);
    const QLocale locale = date_time_handler::dateLocale();
    const QString method
        = entry.transPaymentMethod ? text(entry.transPaymentMethod->methodName) : text(entry.entryType);
    return {{u"day"_s, locale.toString(day, u"dd"_s)},
        {u"monthYear"_s, QString(locale.toString(day, u"MMM"_s) + u" - "_s + QString::number(day.year()))},
        {u"amount"_s, common_utils::indianPriceFormat(entry.transAmount)}, {u"method"_s, method},
        {u"time"_s, date_time_handler::mongoIdTime(text(entry.id))}};
}

} // namespace member_accounts

MemberAccountsController::MemberAccountsController()
    : ListController(1)
    , profile_(&ControllerRegistry::instance().find<MemberProfileController>())
    , upload_(new UploadSlot(this))
{
}

MemberAccountsController::~MemberAccountsController() = default;

void MemberAccountsController::onInit()
{
    ListController::onInit();
    TabState* entries = tab(0);
    entries->setDataModel(rowDecoder(&mivora::member_transaction::memberTransactionFromJson));
    entries->setQuery(member_accounts::listQuery());
    // Set once by hand, because the signals connected below report only later changes of the
    // balance or the profile data.
    renewTitle();
    if (profile_) {
        connect(profile_, &MemberProfileController::ledgerBalanceChanged, this, &MemberAccountsController::renewTitle);
        connect(profile_, &MemberProfileController::useProfileDataChanged, this, &MemberAccountsController::renewTitle);
    }
}

void MemberAccountsController::onReady()
{
    ListController::onReady();
    common_utils::resetThenFetchNewData(this, selectedTab(), u"filter"_s); // not awaited
}

// The profile is read again on leaving, so that its own page reflects the entries changed here.
void MemberAccountsController::onClose()
{
    if (profile_)
        profile_->fetchInitData(); // not awaited
    ListController::onClose();
}

QCoro::Task<> MemberAccountsController::fetchData(int index, QString reason)
{
    TabState* state = tab(index);
    if (index != 0 || !profile_ || !profile_->useProfileData() || !state->moreData())
        co_return;
    // A delete refetches with "server": the balance is renewed with it (a save renews it itself).
    if (reason == u"server" && !std::exchange(saveRenews_, false))
        renewBalance(); // not awaited
    co_await api_utils::fetchBodyData(this, 0, pageBody(0, member_accounts::listConditions(profile_->memberId())));
}

QCoro::Task<> MemberAccountsController::openForm(int index, QString formMode, QString editReference)
{
    if (index != 0)
        co_return;
    // The controller is reused from form to form, so the type and the image of the previous entry
    // are cleared before the new ones are set.
    setEntryTransType(u"Credit"_s);
    common_utils::removeImage(upload_);
    GlobalController& g = global();
    const mivora::MemberTransaction* entry = nullptr;
    if (formMode == u"EDIT") {
        if (!g.isEditAllowed())
            co_return;
        setFormEditReference(editReference);
        entry = tab1Data()->recordWithId<mivora::MemberTransaction>(editReference);
        if (!entry)
            co_return;
        // The text "null" stands for no picture, as it does for the form's choices in
        // isEmptyChoice.
        if (!entry->profileImage.empty() && entry->profileImage != "null") {
            upload_->setFirstImageName(text(entry->profileImage));
            upload_->setFileSelected(true);
        }
        setEntryTransType(text(entry->transType));
    } else if (!g.isAddAllowed()) {
        co_return;
    }

    // Read after the edit branch, which may have replaced "Credit" with the stored type.
    const bool credit = entryTransType_ == u"Credit";
    auto* form = new FormModel;
    form->add(u"photo"_s, FormField::Kind::Image).uploadArea(upload_, QString::fromUtf16(upload_rules::profilePicture));
    form->add(u"transDate"_s, FormField::Kind::Date, u"Date"_s)
        .initial(entry ? text(entry->transDate.toDateText()) : date_time_handler::myTodayDate())
        .rules({form_validators::required()})
        .inPart(2);
    form->add(u"transAmount"_s, FormField::Kind::Number, u"Amount"_s)
        .hintText(QString())
        .initial(entry ? common_utils::realText(entry->transAmount) : QString())
        .rules(form_rules::amount())
        .inPart(2);
    // The stored method is preselected by its id and only for a credit. For another type the field
    // starts empty and disabled, in line with entrySave, which drops the method then.
    FormField& method
        = form->add(u"transPaymentMethod"_s, FormField::Kind::DropDown, u"Payment Method"_s)
              .choices(itemsOf(g.paymentMethodItems()))
              .initial(entry && credit && entry->transPaymentMethod ? QVariant(text(entry->transPaymentMethod->id))
                                                                    : QVariant())
              .inPart(1);
    if (!credit)
        method.disabled();
    form->add(u"transDescription"_s, FormField::Kind::MultiLine, u"Remarks - If Any"_s)
        .initial(entry ? text(entry->transDescription) : QString())
        .lineCount(4)
        .wordsCapitalised()
        .inPart(1);
    common_utils::openCommonArea(common_utils::commonAreaArguments(
        this, QString::fromStdString(tab(0)->query().value("useMessage", std::string())), formMode, form, true, 0));
}

QCoro::Task<> MemberAccountsController::saveForm(int form)
{
    if (form == 0)
        co_await saveEntry();
}

QCoro::Task<> MemberAccountsController::saveEntry()
{
    QPointer<MemberAccountsController> self(this);
    FormModel* form = common_utils::openForm();
    // The profile data is dereferenced below, so it has to be loaded. Leaving here sends nothing,
    // which is why the saving flag is cleared by hand.
    if (!form || !profile_ || !profile_->useProfileData()) {
        global().setSaving(false);
        co_return;
    }
    // The transaction type is taken from the controller at this moment, not from the form's
    // values, so the type set last decides how the entry is saved.
    member_accounts::EntrySave save = member_accounts::entrySave(tab(0)->query(), form->values(), entryTransType_,
        formEditReference(), upload_->firstImageName(), *profile_->useProfileData(), date_time_handler::myTodayDate(),
        date_time_handler::myTodayNowTimeNumber());
    if (!save.request) {
        common_utils::refuseSave(form, save.refusal, save.field);
        // A refused save sends no request, and the form stays the one to correct, so saving must
        // be possible again.
        global().setSaving(false);
        co_return;
    }
    const auto reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(*save.request));
    if (!self || self->isClosed() || !reply)
        co_return;
    // Has to come before the refetch, because fetchData may read the flag as soon as it is
    // started.
    self->saveRenews_ = true; // the refetch below leaves the renewal to this save
    common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s); // not awaited
    co_await self->renewBalance();
}

// Keeps its own guarded pointers to both controllers, since either may be gone by the time the
// profile has been read.
QCoro::Task<> MemberAccountsController::renewBalance()
{
    QPointer<MemberAccountsController> self(this);
    QPointer<MemberProfileController> profile = profile_;
    if (!profile)
        co_return;
    co_await profile->fetchInitData();
    // The profile's signals may have renewed the title already; calling it again is harmless, as
    // an unchanged title emits nothing.
    if (self && !self->isClosed())
        self->renewTitle();
}

// Reached from onInit, from two profile signals and from renewBalance, so the comparison keeps one
// change from being announced several times.
void MemberAccountsController::renewTitle()
{
    const QString title = profile_ ? member_accounts::pageTitle(profile_->memberName(), profile_->ledgerBalance())
                                   : member_accounts::pageTitle(QString(), 0);
    if (title == pageTitle_)
        return;
    pageTitle_ = title;
    emit pageTitleChanged();
}

void MemberAccountsController::printEntry(const QString& entryId)
{
    if (!profile_ || !profile_->useProfileData())
        return;
    Navigator::instance().push(u"/print"_s,
        member_accounts::receiptArguments(*profile_->useProfileData(), profile_->ledgerBalance(), entryId));
}

// Looks only among the loaded rows; an unknown id gives an empty map.
QVariantMap MemberAccountsController::entryCard(const QString& entryId) const
{
    const auto* entry = tab1Data()->recordWithId<mivora::MemberTransaction>(entryId);
    return entry ? member_accounts::entryCard(*entry) : QVariantMap();
}

void MemberAccountsController::setEntryTransType(const QString& type)
{
    if (entryTransType_ == type)
        return;
    entryTransType_ = type;
    emit entryTransTypeChanged();
}
