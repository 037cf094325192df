#pragma once

#include "record_coding.h"

namespace mivora {

// One day of the clinic calendar (server model "ClinicCalendar"). "entryDate" stays the "y-MM-dd" text that
// came: the booking checks and the server compare it as text.
struct ClinicCalendar : Record<ClinicCalendar, "ClinicCalendar"> {
    Text id;
    Text entryDate;
    std::int64_t entryYear = 0;
    Text entryStatus; // "FULL", "HALF" or "OFF"

    static constexpr auto fields = std::tuple{
        field("_id", &ClinicCalendar::id),
        field("entryDate", &ClinicCalendar::entryDate),
        field("entryYear", &ClinicCalendar::entryYear),
        field("entryStatus", &ClinicCalendar::entryStatus),
    };

    friend bool operator==(const ClinicCalendar&, const ClinicCalendar&) = default;
};

namespace clinic_calendar {
inline std::vector<ClinicCalendar> clinicCalendarFromJson(std::string_view text)
{
    return decodeList<ClinicCalendar>(text);
}
} // namespace clinic_calendar

} // namespace mivora
