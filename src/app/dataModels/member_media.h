#pragma once

#include "record_coding.h"

namespace mivora {

// A media file of a patient: a report image or an image of the doctor's writing pad (server model
// "MemberMedia"). It carries no "status".
struct MemberMedia : Record<MemberMedia, "MemberMedia"> {
    Text id;
    Text memberId;
    Text entryType; // "Before", "After" or "Writing"
    DateTime mediaDate;
    Text profileImage; // stored file name in the media folder "documents"
    Text remarks;
    DateTime createdAt;
    DateTime updatedAt;

    static constexpr auto fields = std::tuple{
        field("_id", &MemberMedia::id),
        field("memberId", &MemberMedia::memberId),
        field("entryType", &MemberMedia::entryType),
        field("mediaDate", &MemberMedia::mediaDate),
        field("profileImage", &MemberMedia::profileImage),
        field("remarks", &MemberMedia::remarks),
        field("createdAt", &MemberMedia::createdAt),
        field("updatedAt", &MemberMedia::updatedAt),
    };

    friend bool operator==(const MemberMedia&, const MemberMedia&) = default;
};

namespace member_media {
inline std::vector<MemberMedia> memberMediaFromJson(std::string_view text)
{
    return decodeList<MemberMedia>(text);
}
} // namespace member_media

} // namespace mivora
