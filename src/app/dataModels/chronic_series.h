/*
 * Describes a number range with its current position and state, and decodes a list of such records
 * from JSON text through the key table.
 */
#pragma once

#include "record_coding.h"

namespace mivora {

// A numbered series kept for chronic patients (server model "ChronicSeries").
struct ChronicSeries : Record<ChronicSeries, "ChronicSeries"> {
    Text id;
    Text useSeries;
    std::int64_t limitFrom = 0;
    std::int64_t limitTill = 0;
    // The struct does not keep this between limitFrom and limitTill; all three start at 0.
    std::int64_t currentlyAt = 0;
    Text seriesStatus; // "CURRENT", "NEXT" or another state
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;

    static constexpr auto fields = std::tuple{
        field("_id", &ChronicSeries::id),
        field("useSeries", &ChronicSeries::useSeries),
        field("limitFrom", &ChronicSeries::limitFrom),
        field("limitTill", &ChronicSeries::limitTill),
        field("currentlyAt", &ChronicSeries::currentlyAt),
        field("seriesStatus", &ChronicSeries::seriesStatus),
        field("status", &ChronicSeries::status),
        field("createdAt", &ChronicSeries::createdAt),
        field("updatedAt", &ChronicSeries::updatedAt),
    };

    // Compares the state and time stamps too, not just the range.
    friend bool operator==(const ChronicSeries&, const ChronicSeries&) = default;
};

namespace chronic_series {
inline std::vector<ChronicSeries> chronicSeriesFromJson(std::string_view text)
{
    // Several series can exist side by side, so this decodes a list.
    return decodeList<ChronicSeries>(text);
}
} // namespace chronic_series

} // namespace mivora
