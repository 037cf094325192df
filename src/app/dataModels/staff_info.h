#pragma once

#include "access_controls.h"
#include "record_coding.h"

namespace mivora {

// A staff account (server model "AdminStaff") with its access level populated. The same type is a row of the
// staff list and the signed-in member (`SingleStaffInfo`).
struct StaffInfo : Record<StaffInfo, "StaffInfo"> {
    Text id;
    Text staffName;
    Text staffContact; // the user name at sign-in
    Secret staffPassword; // written back to the server, never shown
    Text profileImage;
    AccessLevel accessLevel;
    UntypedValue otp;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;

    static constexpr auto fields = std::tuple{
        field("_id", &StaffInfo::id),
        field("staffName", &StaffInfo::staffName),
        field("staffContact", &StaffInfo::staffContact),
        field("staffPassword", &StaffInfo::staffPassword),
        field("profileImage", &StaffInfo::profileImage),
        field("accessLevel", &StaffInfo::accessLevel),
        field("otp", &StaffInfo::otp),
        field("status", &StaffInfo::status),
        field("createdAt", &StaffInfo::createdAt),
        field("updatedAt", &StaffInfo::updatedAt),
    };

    friend bool operator==(const StaffInfo&, const StaffInfo&) = default;
};

using SingleStaffInfo = StaffInfo;

namespace staff_info {
inline std::vector<StaffInfo> staffInfoFromJson(std::string_view text)
{
    return decodeList<StaffInfo>(text);
}
} // namespace staff_info

namespace single_staff_info {
inline SingleStaffInfo singleStaffInfoFromJson(std::string_view text)
{
    return decodeOne<SingleStaffInfo>(text);
}
} // namespace single_staff_info

} // namespace mivora
