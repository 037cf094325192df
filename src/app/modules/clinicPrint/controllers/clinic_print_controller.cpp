/*
 * Lists the checked-out, paid visits of a date range and passes a chosen visit on to the print
 * page. Picking a range resets the tab and leads to fetchData, which turns the range into
 * conditions. Printing and the date label look the visit up by id among the loaded rows, so an id
 * that is not loaded gives an empty result and opens nothing.
 */
#include "clinic_print_controller.h"

#include "app_pages.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "list_utils.h"
#include "print_controller.h"
#include "record_rows.h"

using mivora::Appointment;
using mivora::Json;
using namespace Qt::StringLiterals;

namespace clinic_print {

std::vector<Json> listConditions(const QString& fromDate, const QString& tillDate)
{
    std::vector<Json> conditions;
    if (!fromDate.isEmpty() && !tillDate.isEmpty()) {
        // Both bounds concern appointDate, so they sit in an inner $and as two objects. The ends
        // are included: the same day as from and till selects that day. With a from date but no
        // till date, just the two conditions below remain.
        conditions.push_back({{"$and",
            Json::array({{{"appointDate", {{"$gte", fromDate.toStdString()}}}},
                {{"appointDate", {{"$lte", tillDate.toStdString()}}}}})}});
    }
    conditions.push_back({{"appStatus", "CHECKOUT"}});
    conditions.push_back({{"isPaymentDone", true}});
    return conditions;
}

} // namespace clinic_print

ClinicPrintController::ClinicPrintController()
    : ListController(1)
{
    connect(range_, &DateRangeFilter::picked, this, [this] {
        common_utils::resetThenFetchNewData(this, 0, u"filter"_s); /* not awaited */
    });
}

ClinicPrintController::~ClinicPrintController() = default;

void ClinicPrintController::onInit()
{
    controller_utils::setUpTab(tab(0), u"Print & Share"_s, rowDecoder(&mivora::appointment::appointmentFromJson),
        {.model = "Appointment",
            .sort = "checkInNumber",
            .limit = clinic_print::pageSize,
            .message = "Appointment Info"});
    ListController::onInit();
}

void ClinicPrintController::onReady()
{
    ListController::onReady();
    startFetch(0, u"init"_s);
}

QCoro::Task<> ClinicPrintController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    range_->followToday();
    TabState* state = tab(index);
    if (index != 0 || !state || !state->moreData())
        co_return;
    // The dates are read here, after followToday has run, so the conditions use the range as that
    // call leaves it.
    co_await api_utils::fetchBodyData(
        this, 0, pageBody(0, clinic_print::listConditions(range_->fromDate(), range_->tillDate())));
}

const Appointment* ClinicPrintController::rowOf(const QString& recordId) const
{
    return tab(0)->rows()->recordWithId<Appointment>(recordId);
}

QVariantMap ClinicPrintController::printArguments(const QString& recordId, const QString& selectedType) const
{
    const Appointment* row = rowOf(recordId);
    if (!row)
        return {};
    const mivora::Patient& patient = row->patient;
    return print_page::slipArguments(selectedType, QString::fromStdString(patient.id),
        QString::fromStdString(patient.memberEmail), QString::fromStdString(patient.memberContact),
        QString::fromStdString(row->id));
}

void ClinicPrintController::openPrint(const QString& recordId, const QString& selectedType)
{
    const QVariantMap arguments = printArguments(recordId, selectedType);
    // Empty arguments mean the row was not found, and the print page is not opened without a
    // visit.
    if (!arguments.isEmpty())
        Navigator::instance().push(u"/print"_s, arguments);
}

QString ClinicPrintController::otherDay(const QString& recordId) const
{
    const Appointment* row = rowOf(recordId);
    if (!row)
        return {};
    const QString day = QString::fromStdString(row->appointDate.toDateText());
    // Tests for a different day, not an earlier one, because a picked range may also hold visits
    // after today; those get a label too.
    if (day.isEmpty() || day == date_time_handler::myTodayDate())
        return {};
    return date_time_handler::myNowDateForUser(day);
}
