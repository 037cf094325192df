#pragma once

#include "appointment.h"
#include "list_controller.h"
#include "list_filters.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QQmlEngine>
#include <QString>

#include <optional>
#include <vector>

// The requests and rules of the OPD list and its check-in tokens, kept apart from the controller so that they
// can be checked on their own.
namespace clinic_opd {

inline constexpr int pageSize = 1000;

// The conditions of a page before {"status": 1}: the date range (when given), the cabin (unless empty), then
// the states that have not left the cabin.
std::vector<mivora::Json> opdConditions(const std::optional<mivora::Json>& dateClause, const QString& cabinFilter);

// Puts the rows as the list shows them, in place: keeps those whose memberName + memberFavourName + regNo
// contains the search text (ignoring case; all rows for an empty text), the rows holding a token first, each
// group in the given order.
void arrangeRows(std::vector<mivora::Appointment>& rows, const QString& searchText);

// What a tap on a row does.
enum class Tap {
    None, // another day's row, or a row whose patient is with the doctor
    CheckIn, // "PENDING": draw the day's next token
    RemoveCheckIn, // "CHECKIN": back to "PENDING" with token 0
};
Tap tapOf(const mivora::Appointment& row, const QString& today);

// The look-up of the day's highest token.
mivora::Json tokenLookupBody(const QString& today);
// The token after the look-up's reply: its record's "checkInNumber" plus 1, the number read from its text; a
// record without a readable number counts as 0; a reply without a record gives 0.
std::int64_t tokenAfter(const mivora::Json& reply);
// The update of a row's state: "PENDING" when it was "CHECKIN", else "CHECKIN", with the token.
mivora::Json checkInUpdateBody(const mivora::Appointment& row, std::int64_t token);

} // namespace clinic_opd

// "Clinic OPD": the front desk's list of the chosen days' appointments that have not left the cabin, filtered by
// cabin and searched on the client; a tap on a row of today checks the patient in with the day's next token or
// takes the check-in back.
class ClinicOpdController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(CabinFilter* cabin READ cabin CONSTANT)
    Q_PROPERTY(DateRangeFilter* range READ range CONSTANT)
public:
    ClinicOpdController();
    ~ClinicOpdController() override;

    void onInit() override;
    void onReady() override;
    QCoro::Task<> fetchData(int index, QString reason) override;

    // The body of the next page, as fetchData sends it.
    mivora::Json pageRequest() const;

    // Applies the cabin filter ("" or an id that is no doctor's: all cabins) and refetches from the first page.
    Q_INVOKABLE void filterHelper(const QString& staffId);
    // A tap on the row of that "_id": asks, then checks in or takes the check-in back (not awaited).
    Q_INVOKABLE void toggleCheckIn(const QString& recordId);
    // The same, awaited (tests).
    QCoro::Task<> checkInToggle(QString recordId);

    // The row reacts to a tap.
    Q_INVOKABLE bool isTappable(const QString& recordId) const;
    // The cell's last line: the cabin doctor's name ("-" when no doctor matches) and, for a day other than
    // today, " | " and the day as "dd-MMM-y".
    Q_INVOKABLE QString cabinLine(const QString& recordId) const;

    CabinFilter* cabin() const { return cabin_; }
    DateRangeFilter* range() const { return range_; }

private:
    const mivora::Appointment* rowById(const QString& recordId) const;

    // A toggle whose answer never came: the row's id and the update sent. The same tap on that row sends it
    // again as it was (its token too), so the visit keeps the token it may already hold.
    struct UnansweredToggle {
        QString recordId;
        mivora::Json body;
    };
    std::optional<UnansweredToggle> unanswered_;

    CabinFilter* cabin_ = new CabinFilter(this);
    DateRangeFilter* range_ = new DateRangeFilter(this);
};
