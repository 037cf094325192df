#pragma once

#include "appointment.h"
#include "list_controller.h"
#include "list_filters.h"
#include "record_coding.h"

#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

#include <vector>

// The queries and rules of the doctors' cabin queue, kept apart from the controller so that they can be checked
// on their own.
namespace cabin_queue {

inline constexpr int pageSize = 1000;

// The conditions of a page of tab `index` (0 "Appointments", 1 "Case Appointments", 2 "Prescribed") before
// {"status": 1}: today, the states of the tab, the entry type of tabs 0 and 1, the cabin unless empty.
std::vector<mivora::Json> tabConditions(int index, const QString& today, const QString& cabinFilter);

// Only a member of the cabin level (access level status 3) opens a queued visit.
bool mayOpenVisit(std::int64_t levelStatus);
// The prescription page's arguments for a queued visit: {"useProfileId", "entryType" ("Cabin Case" for a case
// appointment, else "Cabin"), "appointId"}.
QVariantMap prescriptionArguments(const mivora::Appointment& visit);
// The "Prescribed" tab's line: "Cabin : <cabinIn> to <cabinOut>", "NA" for an empty time.
QString cabinTimes(const mivora::Appointment& visit);

} // namespace cabin_queue

// "Cabin": the doctors' queue of today: checked-in ordinary appointments, checked-in case appointments and the
// visits prescribed today, filtered by cabin. A queued visit opens the prescription page (for doctors only), a
// prescribed one the patient's profile.
class CabinController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(CabinFilter* cabin READ cabin CONSTANT)
    // The signed-in member may open a queued visit.
    Q_PROPERTY(bool canOpenVisit READ canOpenVisit NOTIFY canOpenVisitChanged)
public:
    CabinController();
    ~CabinController() override;

    void onInit() override;
    void onReady() override;
    QCoro::Task<> fetchData(int index, QString reason) override;

    // The body of tab `index`'s next page, as fetchData sends it.
    mivora::Json pageRequest(int index) const;

    // Applies the cabin filter ("" or an id that is no doctor's: all cabins) and refetches the selected tab. The
    // tab titles stay.
    Q_INVOKABLE void filterHelper(const QString& staffId);
    // A tap on a row of tab `index`: a queued visit opens the prescription page (doctors only), a prescribed
    // one the patient's profile.
    Q_INVOKABLE void openRow(int index, const QString& recordId);
    // The "Prescribed" line of that row.
    Q_INVOKABLE QString cabinTimes(int index, const QString& recordId) const;

    CabinFilter* cabin() const { return cabin_; }
    bool canOpenVisit() const;

signals:
    void canOpenVisitChanged();

private:
    const mivora::Appointment* rowOf(int index, const QString& recordId) const;

    CabinFilter* cabin_ = new CabinFilter(this);
};
