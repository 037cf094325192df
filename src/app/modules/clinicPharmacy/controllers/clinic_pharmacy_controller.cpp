/*
 * Builds the requests of the pharmacy queue and runs its one-tab list. The page fetch, the poll
 * and Clear All take their filter from the same queueConditions, so they agree on what belongs to
 * the queue. A timer tick asks for the entry updated last and reloads the list when that id is not
 * among the loaded rows. The clears ask for confirmation, send their request under the shared busy
 * flag, then reload. The poll and the clears may resume after the controller is gone, so they hold
 * a QPointer and test it before going on.
 */
#include "clinic_pharmacy_controller.h"

#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "list_utils.h"
#include "record_rows.h"

#include <QPointer>

#include <algorithm>

using mivora::Appointment;
using mivora::Json;
using namespace Qt::StringLiterals;

namespace clinic_pharmacy {

// Each condition is an object of its own, so a caller can append more and join them all under one
// $and.
std::vector<Json> queueConditions(const QString& today, bool paidOnly, const QString& cabin)
{
    std::vector<Json> conditions{
        {{"appointDate", {{"$lte", today.toStdString()}}}}, {{"appStatus", "CHECKOUT"}}, {{"isPharmacyDone", false}}};
    if (paidOnly)
        conditions.push_back({{"isPaymentDone", true}});
    if (!cabin.isEmpty())
        conditions.push_back({{"cabin", cabin.toStdString()}});
    return conditions;
}

namespace {

// Takes the list by value to append to it. The poll and Clear All bodies are built here without
// pageBody, so they have to add the status clause themselves.
Json withStatus(std::vector<Json> conditions)
{
    conditions.push_back({{"status", 1}});
    return {{"$and", std::move(conditions)}};
}

} // namespace

// Model and message come from the tab's own query, null when a key is absent. Sorting by updatedAt
// downwards with a limit of 1 makes the reply hold at most the latest change.
Json pollBody(const Json& query, const QString& today, bool paidOnly, const QString& cabin)
{
    return {{"useModel", query.value("useModel", Json())}, {"useSort", {{"updatedAt", -1}}},
        {"useMessage", query.value("useMessage", Json())},
        {"useWhere", withStatus(queueConditions(today, paidOnly, cabin))}, {"useLimit", 1}, {"usePage", 1}};
}

Json clearAllBody(const QString& today, bool paidOnly)
{
    // The empty cabin leaves out the cabin clause, so the request reaches past the cabin shown on
    // screen. With paidOnly set, unpaid visits still stay in the queue.
    return {{"useModel", "Appointment"}, {"useWhere", withStatus(queueConditions(today, paidOnly, QString()))},
        {"skipMiddleWare", true}};
}

// The visit is named by useUpdateWhere while useWhere stays an empty object. Setting
// isPharmacyDone makes the visit fail queueConditions, so the next reload drops it.
Json clearOneBody(const QString& visitId)
{
    return {{"useModel", "Appointment"}, {"useWhere", Json::object()}, {"useMessage", "Appointment Info"},
        {"useData", {{"isPharmacyDone", true}}}, {"useUpdateWhere", visitId.toStdString()}, {"skipMiddleWare", true}};
}

void arrangeQueue(std::vector<Appointment>& rows)
{
    // A stable partition keeps the server's order inside both parts: topd A, B, topd C, D becomes
    // B, D, A, C. A plain partition could shuffle them.
    std::stable_partition(rows.begin(), rows.end(), [](const Appointment& row) { return row.entryType != "topd"; });
}

std::vector<Appointment> queueFromJson(std::string_view text)
{
    std::vector<Appointment> rows = mivora::appointment::appointmentFromJson(text);
    arrangeQueue(rows);
    return rows;
}

} // namespace clinic_pharmacy

namespace {

const QString pharmacyTitle = QStringLiteral("Pharmacy");

using controller_utils::liveGlobal;

// The shared busy flag is set while a clear is on its way: the options button shows its progress ring.
class Clearing {
public:
    Clearing()
    {
        if (GlobalController* g = liveGlobal())
            g->setSaving(true);
    }
    // Runs on a normal end and on an exception alike, so a failed request does not leave the flag
    // set. The global controller is looked up again, as it may have gone since the constructor
    // ran.
    ~Clearing()
    {
        if (GlobalController* g = liveGlobal())
            g->setSaving(false);
    }
    // A copy would clear the flag at its own end, while the request is still running.
    Clearing(const Clearing&) = delete;
    Clearing& operator=(const Clearing&) = delete;
};

} // namespace

ClinicPharmacyController::ClinicPharmacyController()
    : ListController(1)
{
    connect(cabin_, &CabinFilter::chosen, this, &ClinicPharmacyController::filterHelper);
}

ClinicPharmacyController::~ClinicPharmacyController() = default;

// Without a global controller or a clinic record this is false, and the queue then gets no payment
// condition.
bool ClinicPharmacyController::paidOnly()
{
    const GlobalController* g = liveGlobal();
    return g && g->businessInfo() && g->businessInfo()->medAfterPay;
}

bool ClinicPharmacyController::soundMuted()
{
    const GlobalController* g = liveGlobal();
    return g && g->businessInfo() && g->businessInfo()->mutePharmacyNotify;
}

void ClinicPharmacyController::onInit()
{
    controller_utils::setUpTab(tab(0), pharmacyTitle,
        rowDecoder(&mivora::appointment::appointmentFromJson, &clinic_pharmacy::arrangeQueue),
        {.model = "Appointment", .sort = "cabinOut", .limit = clinic_pharmacy::pageSize, .message = "Pharmacy Info"});
    ListController::onInit();
}

void ClinicPharmacyController::onReady()
{
    ListController::onReady();
    // The empty staff id sets the starting title and also triggers the first load, so no separate
    // fetch is started here.
    filterHelper(QString());
    QPointer<ClinicPharmacyController> self(this);
    syncTimer_ = mivora::TimerSource::current().periodic(clinic_pharmacy::pollInterval, this, [self] {
        if (self && !self->isClosed())
            self->backgroundFetchDataTab1(); // not awaited
    });
}

void ClinicPharmacyController::onClose()
{
    // No new poll starts after this; one already waiting for its reply stops at its own isClosed
    // check.
    syncTimer_.stop();
    ListController::onClose();
}

void ClinicPharmacyController::filterHelper(const QString& staffId)
{
    // The filter is applied before the reload, because fetchData reads cabinFilter() when it
    // builds its conditions.
    tab(0)->setTitle(cabin_->apply(pharmacyTitle, staffId));
    common_utils::resetThenFetchNewData(this, selectedTab(), u"filter"_s); // not awaited
}

QCoro::Task<> ClinicPharmacyController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    TabState* state = tab(index);
    if (index != 0 || !state || !state->moreData())
        co_return;
    // Date, payment rule and cabin are read anew for each page, so a screen left open past
    // midnight moves on to the new day.
    const Json body = pageBody(
        0, clinic_pharmacy::queueConditions(date_time_handler::myTodayDate(), paidOnly(), cabin_->cabinFilter()));
    co_await api_utils::fetchBodyData(this, 0, body);
}

QCoro::Task<> ClinicPharmacyController::backgroundFetchDataTab1()
{
    QPointer<ClinicPharmacyController> self(this);
    const Json body = clinic_pharmacy::pollBody(
        tab(0)->query(), date_time_handler::myTodayDate(), paidOnly(), cabin_->cabinFilter());
    // Declared outside the try block because the decoded rows, and the id inside them, end with
    // it.
    std::string newest;
    try {
        const Json reply = co_await BasicApiProvider::jsonApi(u"common/getAll"_s, u"POST"_s, body, true);
        const std::vector<Appointment> rows
            = api_utils::apiJsonHelper(&mivora::appointment::appointmentFromJson, reply);
        if (rows.empty())
            co_return;
        newest = rows.front().id;
    } catch (const std::exception&) {
        co_return; // the REST client has shown its banner; the next tick tries again
    }
    // A reply that outlived the screen's controller touches nothing.
    if (!self || self->isClosed())
        co_return;
    // With a and b loaded, a newest id of b ends the poll quietly, even if that visit was changed;
    // a newest id of c sounds the beep and reloads.
    for (const Appointment& row : self->tab(0)->rows()->records<Appointment>()) {
        if (row.id == newest)
            co_return;
    }
    if (!soundMuted()) {
        if (GlobalController* g = liveGlobal())
            g->playBeepSound();
    }
    co_await common_utils::resetThenFetchNewData(self, self->selectedTab(), u"topTabBar"_s);
}

void ClinicPharmacyController::clearAll()
{
    clearAllData(); // not awaited
}

QCoro::Task<> ClinicPharmacyController::clearAllData()
{
    QPointer<ClinicPharmacyController> self(this);
    const bool confirmed = co_await DialogService::instance().confirm(
        u"Are you sure?"_s, u"Proceed for all data"_s, u"Clear All"_s, true);
    if (!confirmed || !self || self->isClosed())
        co_return;
    try {
        // The guard ends with the try block, so the busy flag is already off when the reload below
        // starts.
        const Clearing clearing;
        const Json reply = co_await BasicApiProvider::jsonApi(u"custom/clearPharmacy"_s, u"POST"_s,
            clinic_pharmacy::clearAllBody(date_time_handler::myTodayDate(), paidOnly()), true);
        common_widgets::myMaterialBanner(reply);
    } catch (const std::exception&) {
        co_return; // the REST client has shown its banner
    }
    if (self && !self->isClosed())
        co_await common_utils::resetThenFetchNewData(self, 0, u"server"_s);
}

void ClinicPharmacyController::clearVisit(const QString& recordId)
{
    clearOne(recordId); // not awaited
}

// The id is taken by value: the coroutine outlives clearVisit's call, and a reference could dangle
// once it suspends.
QCoro::Task<> ClinicPharmacyController::clearOne(QString recordId)
{
    const Appointment* found = rowOf(recordId);
    if (!found)
        co_return;
    // The name is copied before the dialog opens, since a reload during the wait may replace the
    // rows and leave found dangling.
    const QString name = QString::fromStdString(found->patient.memberName);
    QPointer<ClinicPharmacyController> self(this);
    const bool confirmed
        = co_await DialogService::instance().confirm(u"Are you sure?"_s, u"Proceed for "_s + name, u"Clear"_s, true);
    if (!confirmed || !self || self->isClosed())
        co_return;
    try {
        const Clearing clearing;
        const Json reply = co_await BasicApiProvider::jsonApi(
            u"common/updateOne"_s, u"PUT"_s, clinic_pharmacy::clearOneBody(recordId), true);
        common_widgets::myMaterialBanner(reply);
    } catch (const std::exception&) {
        co_return; // the REST client has shown its banner
    }
    if (self && !self->isClosed())
        co_await common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s);
}

const Appointment* ClinicPharmacyController::rowOf(const QString& recordId) const
{
    return tab(0)->rows()->recordWithId<Appointment>(recordId);
}

QString ClinicPharmacyController::earlierDate(const QString& recordId) const
{
    const Appointment* row = rowOf(recordId);
    if (!row)
        return {};
    const QString day = QString::fromStdString(row->appointDate.toDateText());
    // The dates are compared as text, which orders them rightly only if both are written year
    // first with padded months and days.
    if (day.isEmpty() || day >= date_time_handler::myTodayDate())
        return {};
    return date_time_handler::myNowDateForUser(day);
}
