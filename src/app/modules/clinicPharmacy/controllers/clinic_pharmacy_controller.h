#pragma once

#include "appointment.h"
#include "list_controller.h"
#include "list_filters.h"
#include "timer_source.h"

#include <QQmlEngine>
#include <QString>

#include <chrono>
#include <vector>

// The rules of the pharmacy queue, free of the screen.
namespace clinic_pharmacy {

inline constexpr int pageSize = 1000;
inline constexpr std::chrono::seconds pollInterval{30};

// The queue: visits of `today` or earlier, checked out and not yet handed out; only paid ones when the clinic
// takes payment before medicine; one cabin's when `cabin` is not empty. The list's "status" 1 is added by the
// page body.
std::vector<mivora::Json> queueConditions(const QString& today, bool paidOnly, const QString& cabin);
// One poll: the queue entry changed last.
mivora::Json pollBody(const mivora::Json& query, const QString& today, bool paidOnly, const QString& cabin);
// "Clear All": the queue of every cabin.
mivora::Json clearAllBody(const QString& today, bool paidOnly);
// A tap on a visit: that visit handed out.
mivora::Json clearOneBody(const QString& visitId);
// The queue's order: the "topd" visits after all others, each part in its order.
void arrangeQueue(std::vector<mivora::Appointment>& rows);
// A page of the queue, decoded and arranged.
std::vector<mivora::Appointment> queueFromJson(std::string_view text);

} // namespace clinic_pharmacy

// "Pharmacy": the visits whose medicine is to be handed out, filtered by cabin, polled every 30 s while the
// dashboard lives; a new entry plays the notification sound (unless the clinic muted it) and reloads the list.
// A tap clears one visit, "Clear All" the whole queue.
class ClinicPharmacyController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(CabinFilter* cabin READ cabin CONSTANT)
public:
    ClinicPharmacyController();
    ~ClinicPharmacyController() override;

    void onInit() override;
    void onReady() override;
    void onClose() override;
    QCoro::Task<> fetchData(int index, QString reason) override;

    Q_INVOKABLE void filterHelper(const QString& staffId);
    // One poll of the queue (not awaited by the timer).
    QCoro::Task<> backgroundFetchDataTab1();
    // "Clear All" and a tap on a visit, each after its confirmation.
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE void clearVisit(const QString& recordId);
    QCoro::Task<> clearAllData();
    QCoro::Task<> clearOne(QString recordId);

    // The row's date as "dd-MMM-y" for a visit before today, else "".
    Q_INVOKABLE QString earlierDate(const QString& recordId) const;

    CabinFilter* cabin() const { return cabin_; }
    bool syncTimerActive() const { return syncTimer_.active(); }
    // Whether the clinic takes payment before medicine, and whether its pharmacy alert is muted.
    static bool paidOnly();
    static bool soundMuted();

private:
    const mivora::Appointment* rowOf(const QString& recordId) const;

    CabinFilter* cabin_ = new CabinFilter(this);
    mivora::TimerHandle syncTimer_;
};
