#pragma once

#include "record_coding.h"

namespace mivora {

// A patient category with its booking limits and hours (server model "PatientCategory"). One type serves the
// lookup list and the category nested inside patients.
struct PatientCategory : Record<PatientCategory, "PatientCategory"> {
    Text id;
    Text categoryName;
    std::int64_t fullDayLimit = 0;
    Text fullDayStart;
    Text fullDayEnd;
    std::int64_t halfDayLimit = 0;
    Text halfDayStart;
    Text halfDayEnd;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;

    static constexpr auto fields = std::tuple{
        field("_id", &PatientCategory::id),
        field("categoryName", &PatientCategory::categoryName),
        field("fullDayLimit", &PatientCategory::fullDayLimit),
        field("fullDayStart", &PatientCategory::fullDayStart),
        field("fullDayEnd", &PatientCategory::fullDayEnd),
        field("halfDayLimit", &PatientCategory::halfDayLimit),
        field("halfDayStart", &PatientCategory::halfDayStart),
        field("halfDayEnd", &PatientCategory::halfDayEnd),
        field("status", &PatientCategory::status),
        field("createdAt", &PatientCategory::createdAt),
        field("updatedAt", &PatientCategory::updatedAt),
    };

    friend bool operator==(const PatientCategory&, const PatientCategory&) = default;
};

namespace patient_category {
inline std::vector<PatientCategory> patientCategoryFromJson(std::string_view text)
{
    return decodeList<PatientCategory>(text);
}
} // namespace patient_category

} // namespace mivora
