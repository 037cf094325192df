/*
 * Drives three lists of today's visits: two queues and the prescribed ones. filterHelper stores
 * the cabin choice and restarts the selected tab; fetchData then sends the body that pageRequest
 * builds from tabConditions. A tapped row is looked up by id and leads to the prescription or the
 * profile page. Opening a queued visit depends on the access level of the staff record held by
 * GlobalController.
 */
#include "cabin_controller.h"

#include "app_pages.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "list_utils.h"
#include "member_info.h"
#include "record_rows.h"

using mivora::Appointment;
using mivora::Json;
using namespace Qt::StringLiterals;

namespace cabin_queue {

// Builds one small object for each condition. Tab 0 with no cabin chosen gives three: the date,
// CHECKIN or CABIN, and entryType "en". Tab 2 gives two, the date and CHECKOUT, and so takes in
// both entry types.
std::vector<Json> tabConditions(int index, const QString& today, const QString& cabinFilter)
{
    std::vector<Json> conditions{{{"appointDate", today.toStdString()}}};
    if (index == 2) {
        conditions.push_back({{"appStatus", "CHECKOUT"}});
    } else {
        conditions.push_back({{"$or", Json::array({{{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}});
        conditions.push_back({{"entryType", index == 1 ? "case" : "en"}});
    }
    if (!cabinFilter.isEmpty())
        conditions.push_back({{"cabin", cabinFilter.toStdString()}});
    return conditions;
}

bool mayOpenVisit(std::int64_t levelStatus)
{
    return levelStatus == 3;
}

QVariantMap prescriptionArguments(const Appointment& visit)
{
    return {{u"useProfileId"_s, QString::fromStdString(visit.patient.id)},
        {u"entryType"_s, visit.entryType == "case" ? u"Cabin Case"_s : u"Cabin"_s},
        {u"appointId"_s, QString::fromStdString(visit.id)}};
}

QString cabinTimes(const Appointment& visit)
{
    // A visit with cabinIn "10:15" and no cabinOut reads "Cabin : 10:15 to NA".
    auto orNa = [](const std::string& time) { return time.empty() ? u"NA"_s : QString::fromStdString(time); };
    return u"Cabin : "_s + orNa(visit.cabinIn) + u" to "_s + orNa(visit.cabinOut);
}

} // namespace cabin_queue

namespace {

const std::array<QString, 3> tabTitles{
    QStringLiteral("Appointments"), QStringLiteral("Case Appointments"), QStringLiteral("Prescribed")};

} // namespace

CabinController::CabinController()
    : ListController(3)
{
    connect(cabin_, &CabinFilter::chosen, this, &CabinController::filterHelper);
    // The connection makes QML read canOpenVisit again when the staff record changes. It is made
    // only if GlobalController is live by now, so this controller has to be created after it.
    if (ControllerRegistry::instance().isLive(u"GlobalController"_s)) {
        connect(&ControllerRegistry::instance().find<GlobalController>(), &GlobalController::staffInfoChanged, this,
            &CabinController::canOpenVisitChanged);
    }
}

CabinController::~CabinController() = default;

void CabinController::onInit()
{
    // The queues are sorted by check-in number, the prescribed visits by the time they left the
    // cabin.
    for (int i = 0; i < 3; ++i) {
        controller_utils::setUpTab(tab(i), tabTitles[static_cast<std::size_t>(i)],
            rowDecoder(&mivora::appointment::appointmentFromJson),
            {.model = "Appointment",
                .sort = i == 2 ? "cabinOut" : "checkInNumber",
                .limit = cabin_queue::pageSize,
                .message = "Appointment Info"});
    }
    ListController::onInit();
}

void CabinController::onReady()
{
    ListController::onReady();
    // The first fetch goes through an empty filter, so opening the page and choosing no cabin take
    // the same path.
    filterHelper(QString());
}

void CabinController::filterHelper(const QString& staffId)
{
    // The filter must be set before the refetch, because pageRequest reads it while building the
    // body.
    cabin_->apply(QString(), staffId);
    common_utils::resetThenFetchNewData(this, selectedTab(), u"filter"_s); // not awaited
}

Json CabinController::pageRequest(int index) const
{
    // The date is read for the request at hand, so a page fetched after midnight asks for the new
    // day.
    return pageBody(index, cabin_queue::tabConditions(index, date_time_handler::myTodayDate(), cabin_->cabinFilter()));
}

QCoro::Task<> CabinController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    TabState* state = tab(index);
    // tabConditions would treat an index of 3 like tab 0, so other indexes stop here. So does a
    // tab with no further page.
    if (index < 0 || index > 2 || !state || !state->moreData())
        co_return;
    co_await api_utils::fetchBodyData(this, index, pageRequest(index));
}

bool CabinController::canOpenVisit() const
{
    auto& registry = ControllerRegistry::instance();
    if (!registry.isLive(u"GlobalController"_s))
        return false;
    const auto& staff = registry.find<GlobalController>().staffInfo();
    // Without a staff record the answer is false.
    return staff && cabin_queue::mayOpenVisit(staff->accessLevel.status);
}

// Gives nullptr for an unknown tab; callers test the result before reading the row.
const Appointment* CabinController::rowOf(int index, const QString& recordId) const
{
    const TabState* state = tab(index);
    if (!state || index > 2)
        return nullptr;
    return state->rows()->recordWithId<Appointment>(recordId);
}

void CabinController::openRow(int index, const QString& recordId)
{
    const Appointment* row = rowOf(index, recordId);
    if (!row)
        return;
    if (index == 2) {
        // The profile takes the patient as a registered patient.
        try {
            const auto member = mivora::MemberInfo::fromJson(row->patient.toJson());
            Navigator::instance().push(u"/member-profile"_s, QVariant::fromValue(member));
        } catch (const std::exception&) {
            // A patient that does not read as a registered one opens nothing.
        }
        return;
    }
    // The right is tested again at the tap, whatever the page shows. The test stands after the
    // branch for tab 2, so a profile opens for staff of other levels too.
    if (!canOpenVisit())
        return;
    Navigator::instance().push(u"/prescription"_s, cabin_queue::prescriptionArguments(*row));
}

QString CabinController::cabinTimes(int index, const QString& recordId) const
{
    const Appointment* row = rowOf(index, recordId);
    return row ? cabin_queue::cabinTimes(*row) : QString();
}
