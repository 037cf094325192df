#pragma once

#include "form_actions.h"
#include "list_controller.h"
#include "record_coding.h"
#include "timer_source.h"

#include <QCoro/QCoroTask>

#include <QQmlEngine>
#include <QString>

#include <optional>
#include <vector>

// The requests and rules of the calendar and payment-method lists, kept apart from the controller so that they
// can be checked on their own.
namespace pack_payments {

inline constexpr int calendarPageSize = 100;
inline constexpr int methodPageSize = 1000;

// The weekdays of the new-calendar form, in order.
inline const QStringList weekdays{QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
    QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"), QStringLiteral("Sunday")};

// The conditions of a calendar page before {"status": 1}: the days from `today` ("y-MM-dd") on.
std::vector<mivora::Json> calendarConditions(const QString& today);
// The conditions of a payment-method page before {"status": 1}: the search over name and remarks, matched
// literally.
std::vector<mivora::Json> methodConditions(const QString& searchText);

// The lookup of the day with the highest year.
mivora::Json lastYearRequest();
// The year the new-calendar form proposes from that lookup's "data": the next one after the stored days' highest
// year, `currentYear` when no day is stored, nothing when the reply holds no whole year.
std::optional<QString> nextCalendarYear(const mivora::Json& data, const QString& currentYear);

// The calendar form's save: a new calendar goes whole to "custom/saveCalendar" (nothing while its year is not a
// whole number); a changed day sends its "entryStatus" alone as an update of that day.
std::optional<FormRequest> calendarSaveRequest(const mivora::Json& values, const QString& editReference);
// The payment-method form's save: the last method-list request with the values under "useData".
FormRequest methodSaveRequest(mivora::Json listQuery, const mivora::Json& values, const QString& editReference);

} // namespace pack_payments

// The "Calendar & Payment" screen: tab 1 the clinic calendar from today on, a year created at once from a
// weekly pattern and single days changed afterwards; tab 2 the payment methods with their search and form.
class PackPaymentsController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString calendarYear READ calendarYear NOTIFY calendarYearChanged)
public:
    PackPaymentsController();
    ~PackPaymentsController() override;

    void onInit() override;
    void onReady() override;

    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;

    // The body of the next page of tab 0 or 1, as fetchData sends it.
    mivora::Json pageRequest(int index) const;

    // Looks up the year the new-calendar form proposes; empty after a failure.
    QCoro::Task<> fetchYearData();
    QString calendarYear() const { return calendarYear_; }

    // A list cell was built: the first one after a change reloads the shared lookup lists.
    Q_INVOKABLE void cellBuilt();
    int lookupsReloaded() const { return lookupsReloaded_; }

    // A day's "y-MM-dd" as its cell shows it: "07-Mar-2026", and its weekday, "Saturday".
    Q_INVOKABLE QString dayForUser(const QString& entryDate) const;
    Q_INVOKABLE QString weekdayForUser(const QString& entryDate) const;

signals:
    void calendarYearChanged();

private:
    void setCalendarYear(const QString& year);
    void openCalendarForm(const QString& formMode, const QString& editReference);
    void openMethodForm(const QString& formMode, const QString& editReference);
    QCoro::Task<> saveCalendar();
    QCoro::Task<> saveMethod();

    QString calendarYear_;
    int lookupsReloaded_ = 0;
    mivora::TimerHandle formDelay_;
};
