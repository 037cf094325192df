/*
 * Holds one patient's profile and loads what belongs to it: the ledger balance, the medical texts
 * and the checked-out visits. The patient comes in as the route's argument in onInit, and without
 * one the page goes back and loads nothing. fetchInitData loads the balance, then the medical
 * record, then asks for the visits through the list's reset, and refresh runs the same sequence
 * again. Reloads may overlap, so the first two loads number their requests and a counter tracks
 * the running reloads. The other methods open pages or forms with arguments taken from the patient
 * or from a listed visit.
 */
#include "member_profile_controller.h"

#include "app_pages.h"
#include "appointment.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "prescription_rules.h"
#include "register_enquiry_controller.h"
#include "shared_operations.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace {

using controller_utils::liveGlobal;
using controller_utils::text;

// One option tile. Its position in the array below is the index openOption receives, so reordering
// the tiles means reordering the cases there too.
struct Tile {
    const char* title;
    const char* family;
    char32_t glyph;
    const char* color;
};

// Medical info, writing pad, before and after reports, accounts.
constexpr Tile tiles[] = {
    {"Medical Info", "MaterialIcons", 0xE548, "#1E88E5"}, // local hospital
    {"Writing Pad", "MaterialIcons", 0xE155, "#8E24AA"}, // gesture
    {"Before Reports", "MaterialIcons", 0xE873, "#F4511E"}, // description
    {"After Reports", "MaterialIcons", 0xE862, "#43A047"}, // assignment turned in
    {"Accounts", "MaterialIcons", 0xE850, "#00897B"}, // wallet
};
} // namespace

namespace member_profile {

// The whole filter, status included, is written here because loadBalance sends this request
// directly and not through pageBody as the visit list does.
Json ledgerRequest(const QString& memberId)
{
    return {{"useModel", "MemberTransaction"},
        {"useWhere", {{"$and", Json::array({{{"memberId", memberId.toStdString()}}, {{"status", 1}}})}}},
        {"useMessage", "Ledger Entry"}, {"useLimit", 0}};
}

// The medical record refers to the patient by "patient", whereas ledger entries use "memberId";
// both take the same id.
Json medicalRecordRequest(const QString& memberId)
{
    return {{"useModel", "MedicalRecord"}, {"useWhere", {{"patient", memberId.toStdString()}}},
        {"useMessage", "Medical Info"}};
}

// Newest visits come first. "useWhere" stays empty here, as fetchData supplies visitConditions
// when it builds the page request.
Json visitQuery()
{
    return {{"useModel", "Appointment"}, {"useWhere", Json::object()}, {"useSort", {{"appointDate", -1}}},
        {"useLimit", visitPageSize}, {"useMessage", "Timeline Info"}};
}

std::vector<Json> visitConditions(const QString& memberId)
{
    return {{{"patient", memberId.toStdString()}}, {{"appStatus", "CHECKOUT"}}};
}

// Positive means the patient owes money. Debits of 200.10 and 100.20 with a credit of 500 give
// -199.7, an amount in the patient's favour. No entries give 0.
double ledgerBalance(const std::vector<mivora::MemberTransaction>& entries)
{
    double credits = 0;
    double debits = 0;
    for (const mivora::MemberTransaction& entry : entries)
        (entry.transType == "Credit" ? credits : debits) += entry.transAmount;
    // Formatting to three decimals and parsing back removes the residue of adding binary
    // fractions, so a settled ledger compares equal to 0. A tiny negative rest would come back as
    // minus zero, which the next line turns into plain zero.
    const double balance = QString::number(debits - credits, 'f', 3).toDouble();
    return balance == 0 ? 0.0 : balance; // no "-0"
}

QVariantMap editVisitArguments(const QString& memberId, const QString& visitId)
{
    return {{u"useProfileId"_s, memberId}, {u"entryType"_s, u"Edit"_s}, {u"appointId"_s, visitId}};
}

// "selectedId" is the patient's id and "appId" the visit's; the two must not be swapped. The
// balance is passed as a fixed 0 and is not taken from the ledger.
QVariantMap printSlipArguments(const mivora::Appointment& visit)
{
    return {{u"selectedId"_s, text(visit.patient.id)}, {u"selectedType"_s, u"medicineSlip"_s},
        {u"useEmail"_s, text(visit.patient.memberEmail)}, {u"useContact"_s, text(visit.patient.memberContact)},
        {u"nowBalance"_s, 0}, {u"appId"_s, text(visit.id)}};
}

} // namespace member_profile

MemberProfileController::MemberProfileController()
    : ListController(1)
{
}

MemberProfileController::~MemberProfileController() = default;

void MemberProfileController::onInit()
{
    ListController::onInit();
    const QVariant argument = arguments();
    // The argument is tested before it is converted, so a route opened with nothing or with
    // another type leaves the profile empty, which the other methods check for.
    if (argument.canConvert<mivora::MemberInfo>())
        profile_ = argument.value<mivora::MemberInfo>();
    if (!profile_) {
        // Opened without its patient: back, once the page has arrived.
        QTimer::singleShot(0, this, [this] {
            if (!isClosed() && Navigator::instance().currentRoute() == u"/member-profile"_s)
                Navigator::instance().back();
        });
        return;
    }
    // The patient is set only now, after construction, so bindings that have already read empty
    // texts need this signal to read them again.
    emit useProfileDataChanged();
    TabState* visits = tab(0);
    visits->setDataModel(rowDecoder(&mivora::appointment::appointmentFromJson));
    visits->setQuery(member_profile::visitQuery());
    // The tab's page size and the query's "useLimit" come from the same constant and have to stay
    // equal, since the tab pages by one and the server cuts by the other.
    visits->pageSize = member_profile::visitPageSize;
    fetchInitData(); // not awaited
}

void MemberProfileController::refresh()
{
    fetchInitData(); // not awaited
}

// The loads run one after the other, not side by side. Closing or destroying the controller during
// either one ends the sequence before the visits are asked for.
QCoro::Task<> MemberProfileController::fetchInitData()
{
    if (!profile_)
        co_return;
    QPointer<MemberProfileController> self(this);
    // Raised before the first wait, so isReloading is already true when onInit or refresh gets
    // control back. It is a count and not a flag because a second reload may start before the
    // first has ended.
    setReloadsRunning(reloadsRunning_ + 1);
    // Each load fails on its own: a failed ledger or medical record never keeps the visits from loading.
    co_await loadBalance();
    if (self && !self->isClosed())
        co_await self->loadMedicalRecord();
    if (!self || self->isClosed())
        co_return;
    // A reset asked for while a load runs waits for it, so overlapping reloads never list a visit twice.
    common_utils::resetThenFetchNewData(self, 0, u"init"_s); // not awaited
    // Lowered only after the visits have been asked for. Done earlier, the list could show itself
    // as empty between the two steps.
    self->setReloadsRunning(self->reloadsRunning_ - 1);
}

QCoro::Task<> MemberProfileController::loadBalance()
{
    QPointer<MemberProfileController> self(this);
    // Numbers this request so its reply can be placed in order. If requests 1 and 2 overlap and 2
    // answers first, 2 is applied and the late reply 1 is dropped, since 1 is less than 2. If 2
    // fails, reply 1 is still used.
    const std::uint64_t request = ++balanceRequests_;
    try {
        const Json reply = co_await BasicApiProvider::jsonApi(
            u"common/getAll"_s, u"POST"_s, member_profile::ledgerRequest(memberId()), true);
        const auto entries = api_utils::apiJsonHelper(&mivora::member_transaction::memberTransactionFromJson, reply);
        // Checked after the wait and before members are touched, as the controller may be gone or
        // closed by then.
        if (!self || self->isClosed() || request < self->balanceApplied_)
            co_return;
        self->balanceApplied_ = request;
        self->setLedgerBalance(member_profile::ledgerBalance(entries));
    } catch (const std::exception&) {
        // the REST client has shown its banner; the balance stays
    }
}

// Follows the same numbering as loadBalance with counters of its own, so a ledger reply never
// makes a medical record reply look old.
QCoro::Task<> MemberProfileController::loadMedicalRecord()
{
    QPointer<MemberProfileController> self(this);
    const std::uint64_t request = ++recordRequests_;
    try {
        const Json reply = co_await BasicApiProvider::jsonApi(
            u"common/getOne"_s, u"POST"_s, member_profile::medicalRecordRequest(memberId()), true);
        if (!self || self->isClosed() || request < self->recordApplied_)
            co_return;
        // Marked as applied before the data is examined, so a newer reply without a record still
        // shuts out older ones.
        self->recordApplied_ = request;
        const auto data = reply.find("data");
        // A reply without a "data" object leaves both texts unchanged, whereas an object that
        // lacks a key, or holds something other than a string there, empties that text.
        if (data == reply.end() || !data->is_object())
            co_return;
        const auto textOf = [&data](const char* key) {
            const auto it = data->find(key);
            return it != data->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        };
        self->setComplaintsText(textOf("complaints"));
        self->setHistoryText(textOf("history"));
    } catch (const std::exception&) {
        // the REST client has shown its banner; the texts stay
    }
}

QCoro::Task<> MemberProfileController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    TabState* state = tab(index);
    // The tab's own state ends the paging: once it has no more data, further calls return without
    // a request.
    if (index != 0 || !profile_ || !state->moreData())
        co_return;
    co_await api_utils::fetchBodyData(this, 0, pageBody(0, member_profile::visitConditions(memberId())));
}

// The index is a tile's position in detailOptions. Index 2, "Before Reports", opens the media page
// with "Before", and index 3 opens the same page with "After"; that page accepts only these two
// words. An index outside 0 to 4 does nothing.
void MemberProfileController::openOption(int index)
{
    switch (index) {
    case 0:
        editMedicalInfo();
        break;
    case 1:
        Navigator::instance().push(u"/member-timeline"_s);
        break;
    case 2:
        Navigator::instance().push(u"/member-medical-info"_s, QVariantMap{{u"selectedTitle"_s, u"Before"_s}});
        break;
    case 3:
        Navigator::instance().push(u"/member-medical-info"_s, QVariantMap{{u"selectedTitle"_s, u"After"_s}});
        break;
    case 4:
        Navigator::instance().push(u"/member-accounts"_s);
        break;
    default:
        break;
    }
}

void MemberProfileController::editMedicalInfo()
{
    // The global controller may no longer exist, so it is fetched as a pointer and tested. Without
    // it the right to edit can't be confirmed and the form stays closed.
    GlobalController* g = liveGlobal();
    if (!profile_ || !g || !g->isEditAllowed())
        return; // the check has shown "Limited Access!"
    auto* form = new FormModel;
    QPointer<MemberProfileController> self(this);
    form->add(u"complaints"_s, FormField::Kind::MultiLine, u"Patient Complaints"_s)
        .hintText(QString())
        .lineCount(12)
        .initial(complaintsText_)
        .onChange([self](FormField& field) {
            if (self)
                self->setComplaintsText(field.value().toString());
        })
        .inPart(1);
    form->add(u"history"_s, FormField::Kind::MultiLine, u"Medical History"_s)
        .hintText(QString())
        .lineCount(12)
        .initial(historyText_)
        .onChange([self](FormField& field) {
            if (self)
                self->setHistoryText(field.value().toString());
        })
        .inPart(1);
    // The save callback outlives this method, and either the form or the controller may be
    // destroyed before it runs, so both are held by guarded pointers. Saving starts only from
    // inside innerPageValidation's callback.
    QPointer<FormModel> opened(form);
    common_utils::openCommonArea(common_utils::commonAreaArguments(
        memberName() + u"'s Medical Info"_s, u"EDIT"_s, form,
        [self, opened] {
            if (self && opened)
                common_utils::innerPageValidation(opened, [self] {
                    if (self)
                        self->saveMedicalData(); // not awaited
                });
        },
        [] {}, false));
}

QCoro::Task<> MemberProfileController::saveMedicalData()
{
    FormModel* form = common_utils::openForm();
    GlobalController* g = liveGlobal();
    // With no open form or no patient there is nothing to send, so the saving flag is cleared
    // here, provided the global controller still exists.
    if (!form || !profile_) {
        if (g)
            g->setSaving(false);
        co_return;
    }
    // The values are copied out before the request is awaited, so nothing depends on the form
    // staying alive while it runs.
    const Json values = form->values();
    Json body{{"patient", profile_->id}};
    // Both keys are sent each time. A value that is missing or is not a string goes out as an
    // empty string, so the server receives a complete pair.
    for (const char* key : {"complaints", "history"}) {
        const auto it = values.find(key);
        body[key] = it != values.end() && it->is_string() ? it->get<std::string>() : std::string();
    }
    co_await common_utils::sendFormRequest(
        common_utils::openFormPageId(), FormRequest{u"custom/updateMedicalInfo"_s, u"POST"_s, std::move(body)});
}

void MemberProfileController::callPatient()
{
    // digitsOf gives an optional: a contact it can't turn into digits starts no call.
    if (const auto digits = register_enquiry::digitsOf(memberContact()))
        common_utils::makePhoneCall(*digits);
}

void MemberProfileController::modifyVisit(const QString& visitId)
{
    if (profile_ && !visitId.isEmpty())
        Navigator::instance().push(u"/edit-prescription"_s, member_profile::editVisitArguments(memberId(), visitId));
}

void MemberProfileController::printVisit(const QString& visitId)
{
    // Only a visit among the loaded rows can be printed, because the slip's arguments come from
    // its record; an unknown id does nothing.
    if (const auto* visit = tab1Data()->recordWithId<mivora::Appointment>(visitId))
        Navigator::instance().push(u"/print"_s, member_profile::printSlipArguments(*visit));
}

// Searches the loaded visits one by one and builds the card anew on each call, so it reflects the
// current doctor list and time.
QVariantMap MemberProfileController::visitCard(const QString& visitId) const
{
    const std::string wanted = visitId.toStdString();
    for (const mivora::Appointment& visit : tab1Data()->records<mivora::Appointment>()) {
        if (visit.id != wanted)
            continue;
        const GlobalController* g = liveGlobal();
        // A missing global controller gives an empty doctor list, so the card is still built.
        return prescription_rules::historyCardMap(
            prescription_rules::historyCard(visit, g ? g->doctorList() : std::vector<mivora::StaffInfo>{},
                mivora::DateTime::fromQDateTime(date_time_handler::now())));
    }
    return {};
}

QString MemberProfileController::memberId() const
{
    return profile_ ? text(profile_->id) : QString();
}

QString MemberProfileController::entryDateText() const
{
    // An absent or invalid date yields an empty text, so the formatter is never handed a date it
    // can't show. ageText applies the same rule to the date of birth.
    if (!profile_ || !profile_->memberEntryDate.date().isValid())
        return {};
    return date_time_handler::peopleDateText(date_time_handler::calendarDayOf(profile_->memberEntryDate));
}

QString MemberProfileController::ageText() const
{
    if (!profile_ || !profile_->memberDob.date().isValid())
        return {};
    // The age is worked out against today at the time of the call and is not stored.
    return prescription_rules::ageText(
        date_time_handler::calendarDayOf(profile_->memberDob), date_time_handler::now().date());
}

QVariantList MemberProfileController::detailOptions() const
{
    QVariantList options;
    for (const Tile& tile : tiles) {
        // The glyph is a single code point, and fromUcs4 with length 1 turns it into the string
        // the icon font needs. The Latin-1 conversions suffice because the table's texts are plain
        // ASCII.
        options << QVariantMap{{u"title"_s, QString::fromLatin1(tile.title)},
            {u"family"_s, QString::fromLatin1(tile.family)}, {u"glyph"_s, QString::fromUcs4(&tile.glyph, 1)},
            {u"color"_s, QString::fromLatin1(tile.color)}};
    }
    return options;
}

void MemberProfileController::setLedgerBalance(double balance)
{
    // Exact comparison of doubles works here because ledgerBalance rounds its result, so an
    // unchanged ledger gives the same number and no signal.
    if (ledgerBalance_ == balance)
        return;
    ledgerBalance_ = balance;
    emit ledgerBalanceChanged();
}

// Signals only when the count crosses zero: going from 0 to 1 or from 1 to 0 does, while 1 to 2
// and back to 1 stays silent.
void MemberProfileController::setReloadsRunning(int running)
{
    const bool was = isReloading();
    reloadsRunning_ = running;
    if (was != isReloading())
        emit isReloadingChanged();
}

void MemberProfileController::setComplaintsText(const QString& text)
{
    // An equal text returns early, so a reload that brings the same text raises no signal;
    // setHistoryText works the same way.
    if (complaintsText_ == text)
        return;
    complaintsText_ = text;
    emit complaintsTextChanged();
}

void MemberProfileController::setHistoryText(const QString& text)
{
    if (historyText_ == text)
        return;
    historyText_ = text;
    emit historyTextChanged();
}
