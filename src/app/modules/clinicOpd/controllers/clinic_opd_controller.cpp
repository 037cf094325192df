/*
 * Keeps the front desk's list of visits and turns a tap on a row into a check-in or its removal.
 * The free functions in clinic_opd build the requests and decide order, taps and tokens from their
 * arguments alone; the controller supplies the filters, the search text and today's date. A change
 * of cabin or date range goes through filterHelper(), which refetches; fetchData() loads one page
 * and then orders all loaded rows. checkInToggle() asks, looks up a token when checking in, sends
 * the update and refetches. Controller state is read again after an await only once the QPointer
 * shows that the controller still lives.
 */
#include "clinic_opd_controller.h"

#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "list_utils.h"
#include "record_rows.h"
#include "submission.h"

#include <QPointer>

#include <algorithm>
#include <charconv>

using mivora::Appointment;
using mivora::Json;
using namespace Qt::StringLiterals;

namespace clinic_opd {

std::vector<Json> opdConditions(const std::optional<Json>& dateClause, const QString& cabinFilter)
{
    std::vector<Json> conditions;
    if (dateClause)
        conditions.push_back(*dateClause);
    if (!cabinFilter.isEmpty())
        conditions.push_back({{"cabin", cabinFilter.toStdString()}});
    // Added whatever the filters are, so a visit in another state stays out of the list even with
    // no date range and no cabin.
    conditions.push_back(
        {{"$or", Json::array({{{"appStatus", "PENDING"}}, {{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}});
    return conditions;
}

// The order is computed as a permutation of indices first and then applied by following its
// cycles. For tokens 0, 5, 0, 7 the list `from` becomes 1, 3, 0, 2 and the rows end as 5, 7, 0, 0,
// with the two rows without a token still in their first order.
void arrangeRows(std::vector<Appointment>& rows, const QString& searchText)
{
    const QString wanted = searchText.toLower();
    if (!wanted.isEmpty()) {
        std::erase_if(rows, [&wanted](const Appointment& row) {
            // The three texts are joined without a separator, so a search can also match across
            // the end of one and the start of the next. The search text is not trimmed: a space in
            // it has to be found too.
            const QString text
                = QString::fromStdString(row.patient.memberName + row.patient.memberFavourName + row.patient.regNo);
            return !text.toLower().contains(wanted);
        });
    }
    // A stable partition by one move per row in place: std::stable_partition would move every row through a
    // buffer as large as the rows (tens of megabytes of fresh memory for a long page).
    const std::size_t n = rows.size();
    std::vector<std::size_t> from; // row k takes the row now at from[k]
    from.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (rows[i].checkInNumber != 0)
            from.push_back(i);
    // `from` rises strictly here, so its last entry equals size - 1 only when it holds exactly 0,
    // 1, 2 and so on, which means that no row has to move. An empty list means that no row holds a
    // token; it is tested first because back() needs an element.
    if (from.empty() || from.back() == from.size() - 1)
        return; // the rows with a token are the first already
    for (std::size_t i = 0; i < n; ++i)
        if (rows[i].checkInNumber == 0)
            from.push_back(i);
    std::vector<bool> placed(n);
    // Each pass closes one cycle. With `from` 1, 3, 0, 2 the pass from 0 holds row 0, fills places
    // 0, 1 and 3 from rows 1, 3 and 2, and puts the held row into place 2. `placed` keeps later
    // starts from running the same cycle again, which would undo the order.
    for (std::size_t start = 0; start < n; ++start) {
        if (placed[start] || from[start] == start)
            continue;
        Appointment held = std::move(rows[start]);
        std::size_t k = start;
        for (; from[k] != start; k = from[k]) {
            rows[k] = std::move(rows[from[k]]);
            placed[k] = true;
        }
        rows[k] = std::move(held);
        placed[k] = true;
    }
}

// The day is tested before the state, so a row of another day never reacts, whatever its state.
Tap tapOf(const Appointment& row, const QString& today)
{
    if (date_time_handler::myDateForInput(row.appointDate) != today)
        return Tap::None;
    if (row.appStatus == "CHECKIN")
        return Tap::RemoveCheckIn;
    if (row.appStatus == "PENDING")
        return Tap::CheckIn;
    return Tap::None;
}

Json tokenLookupBody(const QString& today)
{
    // Sorted by token downwards, so that the one record asked for is the one with the day's
    // highest token.
    return {{"useModel", "Appointment"},
        {"useWhere", {{"$and", Json::array({{{"appointDate", today.toStdString()}}, {{"status", 1}}})}}},
        {"useSort", {{"checkInNumber", -1}}}};
}

// The number 12 and the text "12" both give 13. A text such as "12a", one too long for 64 bits, or
// a negative number counts as 0 and gives 1.
std::int64_t tokenAfter(const Json& reply)
{
    const auto data = reply.is_object() ? reply.find("data") : reply.end();
    if (!reply.is_object() || data == reply.end() || data->is_null())
        return 0;
    std::int64_t highest = 0;
    if (data->is_object()) {
        const auto number = data->find("checkInNumber");
        if (number != data->end() && number->is_number_integer()) {
            highest = number->get<std::int64_t>();
        } else if (number != data->end() && number->is_string()) {
            const std::string& text = number->get_ref<const std::string&>();
            std::int64_t parsed = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
            // Both tests are needed: from_chars reports success for "12a" as well and merely stops
            // at the "a".
            if (error == std::errc() && end == text.data() + text.size())
                highest = parsed;
        }
    }
    return std::max<std::int64_t>(highest, 0) + 1;
}

// The new state comes from the row as it was when tapped, so the caller has to pass that same row
// and a token that fits the direction: 0 when the check-in is taken back.
Json checkInUpdateBody(const Appointment& row, std::int64_t token)
{
    return {{"useModel", "Appointment"}, {"useWhere", Json::object()}, {"useMessage", "Appointment Info"},
        {"useData", {{"appStatus", row.appStatus == "CHECKIN" ? "PENDING" : "CHECKIN"}, {"checkInNumber", token}}},
        {"useUpdateWhere", row.id}, {"skipMiddleWare", true}};
}

} // namespace clinic_opd

namespace {

const QString opdTitle = QStringLiteral("OPD");

} // namespace

ClinicOpdController::ClinicOpdController()
    : ListController(1)
{
    connect(cabin_, &CabinFilter::chosen, this, &ClinicOpdController::filterHelper);
    // A new range keeps the chosen cabin.
    connect(range_, &DateRangeFilter::picked, this, [this] { filterHelper(cabin_->cabinFilter()); });
}

ClinicOpdController::~ClinicOpdController() = default;

void ClinicOpdController::onInit()
{
    // Has to run before the base class's onInit(), which finds the tab already described.
    controller_utils::setUpTab(tab(0), opdTitle, rowDecoder(&mivora::appointment::appointmentFromJson),
        {.model = "Appointment",
            .sort = "checkInNumber",
            .limit = clinic_opd::pageSize,
            .message = "Appointment Info"});
    ListController::onInit();
}

void ClinicOpdController::onReady()
{
    ListController::onReady();
    filterHelper(QString());
}

void ClinicOpdController::filterHelper(const QString& staffId)
{
    setTab1Title(cabin_->apply(opdTitle, staffId));
    common_utils::resetThenFetchNewData(this, 0, u"filter"_s); // not awaited
}

Json ClinicOpdController::pageRequest() const
{
    return pageBody(0, clinic_opd::opdConditions(range_->condition("appointDate"), cabin_->cabinFilter()));
}

// followToday() runs ahead of the early return and of pageRequest(), which reads the range's
// condition. The order of the rows is made anew after each page, because a later page can bring
// rows with a token that belong above rows loaded earlier.
QCoro::Task<> ClinicOpdController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    range_->followToday();
    TabState* state = tab(index);
    if (index != 0 || !state || !state->moreData())
        co_return;
    QPointer<ClinicOpdController> self(this);
    co_await api_utils::fetchBodyData(this, 0, pageRequest());
    // A reset that waited for this load has started a new one, which arranges its own rows.
    if (!self || self->isClosed() || state->isLoading())
        co_return;
    auto* rows = dynamic_cast<RecordListModel<Appointment>*>(state->rows());
    if (!rows)
        co_return;
    // Every loaded row, in place: a page of 10,000 visits is ordered without copying one.
    rows->rearrange(
        [search = tab1SearchText()](std::vector<Appointment>& all) { clinic_opd::arrangeRows(all, search); });
}

const Appointment* ClinicOpdController::rowById(const QString& recordId) const
{
    return tab1Data()->recordWithId<Appointment>(recordId);
}

bool ClinicOpdController::isTappable(const QString& recordId) const
{
    const Appointment* row = rowById(recordId);
    return row && clinic_opd::tapOf(*row, date_time_handler::myTodayDate()) != clinic_opd::Tap::None;
}

QString ClinicOpdController::cabinLine(const QString& recordId) const
{
    const Appointment* row = rowById(recordId);
    if (!row)
        return QString();
    QString line = u"-"_s;
    auto& registry = ControllerRegistry::instance();
    // The registry is asked whether the global controller is live before find() is called; without
    // it the name stays "-" and the date part is still added.
    if (registry.isLive(u"GlobalController"_s)) {
        for (const mivora::StaffInfo& doctor : registry.find<GlobalController>().doctorList()) {
            if (doctor.id == row->cabin) {
                line = QString::fromStdString(doctor.staffName);
                break;
            }
        }
    }
    if (date_time_handler::myDateForInput(row->appointDate) != date_time_handler::myTodayDate())
        line += u" | "_s + date_time_handler::myDateForDisplay(row->appointDate);
    return line;
}

void ClinicOpdController::toggleCheckIn(const QString& recordId)
{
    checkInToggle(recordId); // not awaited
}

// The row, the day and the direction are fixed before the question, so the answer applies to what
// the person saw. Every step after an await checks first that the controller is still there before
// using it.
QCoro::Task<> ClinicOpdController::checkInToggle(QString recordId)
{
    const Appointment* found = rowById(recordId);
    // A row whose check-in is on its way takes no second one.
    if (!found || isRowBusy(recordId))
        co_return;
    // A copy, because `found` points at a row of the list, and a refetch during the dialog or a
    // request can replace the rows.
    const Appointment row = *found;
    const QString today = date_time_handler::myTodayDate();
    const clinic_opd::Tap tap = clinic_opd::tapOf(row, today);
    if (tap == clinic_opd::Tap::None)
        co_return;
    QPointer<ClinicOpdController> self(this);
    const bool confirmed = co_await DialogService::instance().confirm(u"Are you sure?"_s,
        u"Proceed for "_s + QString::fromStdString(row.patient.memberName),
        tap == clinic_opd::Tap::RemoveCheckIn ? u"Remove-Check-In"_s : u"Check-In"_s);
    // Busy is tested a second time because two dialogs can be open for one row; the first one
    // confirmed marks the row and the second then ends here.
    if (!confirmed || !self || self->isClosed() || self->isRowBusy(recordId))
        co_return;
    // Lives until the coroutine ends, the closing refetch included.
    const BusyRow busy(self, recordId);
    const char* target = tap == clinic_opd::Tap::CheckIn ? "CHECKIN" : "PENDING";
    std::optional<Json> sent;
    // The kept update is reused only for the same row in the same direction. If token 14 was sent
    // and no answer came, a new look-up might find 14 stored and draw 15; sending the kept body
    // repeats 14. A tap on another row or in the other direction drops it.
    if (self->unanswered_ && self->unanswered_->recordId == recordId
        && self->unanswered_->body["useData"]["appStatus"] == target)
        sent = self->unanswered_->body;
    self->unanswered_.reset();
    try {
        if (!sent) {
            std::int64_t token = 0;
            if (tap == clinic_opd::Tap::CheckIn) {
                const Json highest = co_await BasicApiProvider::jsonApi(
                    u"common/getOne"_s, u"POST"_s, clinic_opd::tokenLookupBody(today), true);
                token = clinic_opd::tokenAfter(highest);
            }
            sent = clinic_opd::checkInUpdateBody(row, token);
        }
        // The server keeps the day's tokens unique: a token another desk has just taken becomes the next one.
        const Json reply = co_await BasicApiProvider::jsonApi(u"common/updateOne"_s, u"PUT"_s, *sent, true);
        common_widgets::myMaterialBanner(reply);
    } catch (const std::exception& failure) {
        // The REST client has shown its banner. An update that may have been done is kept for the next tap, and
        // the list is read again to show what is stored.
        if (!self || self->isClosed() || !sent || !api_utils::mayHaveBeenDone(failure))
            co_return;
        self->unanswered_ = UnansweredToggle{recordId, *sent};
    }
    // Reached after an answer and after an update of unknown outcome. It stands behind the try
    // block because C++ allows no co_await inside a catch handler.
    if (self && !self->isClosed())
        co_await common_utils::resetThenFetchNewData(self, self->selectedTab(), u"server"_s);
}
