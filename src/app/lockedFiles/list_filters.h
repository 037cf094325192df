#pragma once

#include "record_coding.h"
#include "staff_info.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The filters that list screens share: the title of a filtered tab, the cabin filter and the date range.
namespace list_filters {

// "<title> @ <choice>", or "<title> @ All" when nothing is chosen.
QString filterTitle(const QString& title, const QString& choice);

// The doctors among the staff: the members of the "Cabin" access level (status 3), in list order.
std::vector<mivora::StaffInfo> doctorsOf(std::span<const mivora::StaffInfo> staff);
// The cabin filter's choices: "All" with the empty value, then each doctor by "_id" and "staffName" ({"value",
// "label"}).
QList<QVariantMap> cabinFilterItems(std::span<const mivora::StaffInfo> doctors);

} // namespace list_filters

// The cabin filter of a list screen: the chosen doctor's staff "_id" (`cabinFilter`; empty for all cabins).
// The screen's drawer offers the doctors; a choice goes to the screen's controller through `chosen`, whose
// filter operation then applies it and refetches.
class CabinFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Cabin filters belong to list controllers")
    Q_PROPERTY(QString cabinFilter READ cabinFilter NOTIFY cabinFilterChanged)
public:
    explicit CabinFilter(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    QString cabinFilter() const { return cabinFilter_; }

    // Looks `staffId` up among the doctors. Found: the filter holds it and the tab title is "<title> @ " and the
    // doctor's "staffName". Not found (the empty id too): the filter is empty and the title "<title> @ All".
    // Returns the title.
    QString apply(const QString& title, const QString& staffId, std::span<const mivora::StaffInfo> doctors);
    // The same among `GlobalController::doctorList`.
    QString apply(const QString& title, const QString& staffId);

    // The drawer's choice ("" for "All").
    Q_INVOKABLE void choose(const QString& staffId) { emit chosen(staffId); }

signals:
    void cabinFilterChanged();
    void chosen(const QString& staffId);

private:
    QString cabinFilter_;
};

// The date range of a list screen: two "y-MM-dd" texts, both today at first, and the day on which they were
// last put on today. A screen left open past midnight shows the new day at its next fetch.
class DateRangeFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Date ranges belong to list controllers")
    Q_PROPERTY(QString fromDate READ fromDate NOTIFY changed)
    Q_PROPERTY(QString tillDate READ tillDate NOTIFY changed)
    Q_PROPERTY(QString rangeDay READ rangeDay NOTIFY changed)
    // The two ends at local noon, for the date-range field; invalid for an empty end.
    Q_PROPERTY(QDateTime startDate READ startDate NOTIFY changed)
    Q_PROPERTY(QDateTime endDate READ endDate NOTIFY changed)
    // The last day the picker offers, at local noon: 1 January 2030, or a year past today once that is later.
    Q_PROPERTY(QDateTime lastPickDate READ lastPickDate NOTIFY changed)
public:
    explicit DateRangeFilter(QObject* parent = nullptr);

    QString fromDate() const { return fromDate_; }
    QString tillDate() const { return tillDate_; }
    QString rangeDay() const { return rangeDay_; }
    QDateTime startDate() const;
    QDateTime endDate() const;
    QDateTime lastPickDate() const;

    // Run at each fetch: when the range was last put on today on another day, puts both ends and that day on
    // today. True when it did.
    bool followToday();
    // The range of a date-range field's text ("2026-03-01 00:00:00.000 - 2026-03-07 00:00:00.000"); an empty
    // text changes nothing. True when the range was set.
    bool setRangeText(QStringView text);
    void setRange(const QString& fromDate, const QString& tillDate);

    // The drawer's date-range field: sets the range of the two days picked and tells the screen (`picked`).
    Q_INVOKABLE void pick(const QDateTime& start, const QDateTime& end);

    // {"$and": [{key: {"$gte": fromDate}}, {key: {"$lte": tillDate}}]} while both ends are set.
    std::optional<mivora::Json> condition(std::string_view key) const;

signals:
    void changed();
    void picked();

private:
    QString fromDate_;
    QString tillDate_;
    QString rangeDay_;
};
