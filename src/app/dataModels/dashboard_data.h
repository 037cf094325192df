#pragma once

#include "record_coding.h"

namespace mivora {

// A date-time read by the usual rule but written as its calendar day alone, "yyyy-MM-dd" in its own zone.
struct CalendarDate {
    DateTime value;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

namespace coding {
template <>
struct Codec<CalendarDate> {
    static CalendarDate decode(const Json& v, std::string_view rec, std::string_view key)
    {
        return {Codec<DateTime>::decode(v, rec, key)};
    }
    static Json encode(const CalendarDate& v) { return v.value.toDateText(); }
    static QVariant view(const CalendarDate& v) { return Codec<DateTime>::view(v.value); }
};
} // namespace coding

// Visits on one day, for the home page's chart.
struct VisitGraph : Record<VisitGraph, "VisitGraph"> {
    CalendarDate date;
    std::int64_t count = 0;

    static constexpr auto fields = std::tuple{
        field("date", &VisitGraph::date),
        field("count", &VisitGraph::count),
    };

    friend bool operator==(const VisitGraph&, const VisitGraph&) = default;
};

// The home page's figures (reply of "custom/dashboardData").
struct DashboardData : Record<DashboardData, "DashboardData"> {
    std::int64_t allPatients = 0;
    double allPayments = 0;
    std::int64_t allWaiting = 0;
    std::vector<VisitGraph> visitGraph;

    static constexpr auto fields = std::tuple{
        field("allPatients", &DashboardData::allPatients),
        field("allPayments", &DashboardData::allPayments),
        field("allWaiting", &DashboardData::allWaiting),
        field("visitGraph", &DashboardData::visitGraph),
    };

    friend bool operator==(const DashboardData&, const DashboardData&) = default;
};

namespace dashboard_data {
inline DashboardData dashboardDataFromJson(std::string_view text)
{
    return decodeOne<DashboardData>(text);
}
} // namespace dashboard_data

} // namespace mivora
