/*
 * Describes an enquiry as a flat record whose key table drives decoding, encoding and the QML view
 * through the record base. Decoding is all-or-nothing: a missing or null key raises DecodeError,
 * with the optional entry date as the exception.
 */
#pragma once

#include "record_coding.h"

namespace mivora {

// An enquiry of a prospective patient (server model "MemberEnquiry"). "memberEntryDate" is the enquiry's own
// day here, absent when it has none.
struct MemberEnquiry : Record<MemberEnquiry, "MemberEnquiry"> {
    Text id;
    Text memberName;
    Text memberFavourOf;
    Text memberFavourName;
    Text memberContact;
    Text memberAddress;
    Text memberAdditionalContact;
    Text memberEmail;
    Text memberPinCode;
    Text memberState;
    Text memberCountry;
    Text enquiryFor;
    Text enquiryMsg;
    // Plain text to the coder: unlike the DateTime members, its format is not checked while
    // decoding.
    Text appTime;
    // A missing key and a null both decode to an empty optional, and toJson then writes the key
    // with null instead of leaving it out.
    std::optional<DateTime> memberEntryDate;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;

    // toJson writes the keys in this order. A reply in the same order decodes fastest, as fromJson
    // first tries the key after the last one found; other orders fall back to a search.
    static constexpr auto fields = std::tuple{
        field("_id", &MemberEnquiry::id),
        field("memberName", &MemberEnquiry::memberName),
        field("memberFavourOf", &MemberEnquiry::memberFavourOf),
        field("memberFavourName", &MemberEnquiry::memberFavourName),
        field("memberContact", &MemberEnquiry::memberContact),
        field("memberAddress", &MemberEnquiry::memberAddress),
        field("memberAdditionalContact", &MemberEnquiry::memberAdditionalContact),
        field("memberEmail", &MemberEnquiry::memberEmail),
        field("memberPinCode", &MemberEnquiry::memberPinCode),
        field("memberState", &MemberEnquiry::memberState),
        field("memberCountry", &MemberEnquiry::memberCountry),
        field("enquiryFor", &MemberEnquiry::enquiryFor),
        field("enquiryMsg", &MemberEnquiry::enquiryMsg),
        field("appTime", &MemberEnquiry::appTime),
        field("memberEntryDate", &MemberEnquiry::memberEntryDate),
        field("status", &MemberEnquiry::status),
        field("createdAt", &MemberEnquiry::createdAt),
        field("updatedAt", &MemberEnquiry::updatedAt),
    };

    friend bool operator==(const MemberEnquiry&, const MemberEnquiry&) = default;
};

namespace member_enquiry {
inline std::vector<MemberEnquiry> memberEnquiryFromJson(std::string_view text)
{
    return decodeList<MemberEnquiry>(text);
}
} // namespace member_enquiry

} // namespace mivora
