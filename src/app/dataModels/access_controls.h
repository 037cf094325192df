#pragma once

#include "record_coding.h"

namespace mivora {

// An access level (server model "AccessLevel"): page controls (screen id to allowed) and activity controls
// (activity key to allowed). The same type is the level inside a staff account and a row of the level list.
struct AccessLevel : Record<AccessLevel, "AccessLevel"> {
    Text id;
    Text accessName;
    UntypedMap pageControls;
    UntypedMap activityControls;
    std::int64_t status = 0; // 0 deleted, 1 custom, 2 administrator, 3 cabin
    DateTime createdAt;
    DateTime updatedAt;

    static constexpr auto fields = std::tuple{
        field("_id", &AccessLevel::id),
        field("accessName", &AccessLevel::accessName),
        field("pageControls", &AccessLevel::pageControls),
        field("activityControls", &AccessLevel::activityControls),
        field("status", &AccessLevel::status),
        field("createdAt", &AccessLevel::createdAt),
        field("updatedAt", &AccessLevel::updatedAt),
    };

    friend bool operator==(const AccessLevel&, const AccessLevel&) = default;
};

using AccessControls = AccessLevel;

namespace access_controls {
inline std::vector<AccessControls> accessControlsFromJson(std::string_view text)
{
    return decodeList<AccessControls>(text);
}

// The label of a level's "status" in the level list.
constexpr std::string_view statusLabel(std::int64_t status)
{
    switch (status) {
    case 2:
        return "Administrator";
    case 3:
        return "Cabin";
    default:
        return "Custom";
    }
}
} // namespace access_controls

} // namespace mivora
