#pragma once

#include "appointment.h"
#include "list_controller.h"
#include "list_filters.h"

#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace clinic_print {

inline constexpr int pageSize = 1000;

// The visits of the range that were checked out and paid (the page body adds "status" 1); no date clause while
// an end of the range is empty.
std::vector<mivora::Json> listConditions(const QString& fromDate, const QString& tillDate);

} // namespace clinic_print

// "Print & Share": the checked-out, paid visits of a date range (today at first), one card each; a card's menu
// opens the print page with the visit's medicine slip or payment receipt.
class ClinicPrintController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(DateRangeFilter* range READ range CONSTANT)
public:
    ClinicPrintController();
    ~ClinicPrintController() override;

    void onInit() override;
    void onReady() override;
    QCoro::Task<> fetchData(int index, QString reason) override;

    // "medicineSlip" or "paymentSlip" of the visit: pushes "/print" with its arguments.
    Q_INVOKABLE void openPrint(const QString& recordId, const QString& selectedType);
    // The print arguments of a visit's document; empty when the visit is not listed.
    QVariantMap printArguments(const QString& recordId, const QString& selectedType) const;
    // The row's date as "dd-MMM-y" for a visit not of today, else "".
    Q_INVOKABLE QString otherDay(const QString& recordId) const;

    DateRangeFilter* range() const { return range_; }
    QString fromDate() const { return range_->fromDate(); }
    QString tillDate() const { return range_->tillDate(); }
    QString filterDay() const { return range_->rangeDay(); }

private:
    const mivora::Appointment* rowOf(const QString& recordId) const;

    DateRangeFilter* range_ = new DateRangeFilter(this);
};
