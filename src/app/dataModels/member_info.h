/*
 * Holds a registered patient, read from a server list or built from the patient of a visit. The
 * second path encodes the visit's patient to JSON and decodes that as this record, so the two
 * types are tied by key names and value kinds, not by their C++ members. The category is a record
 * nested inside, coded by its own key table.
 */
#pragma once

#include "appointment.h"
#include "patient_category.h"
#include "record_coding.h"

namespace mivora {

// A registered patient (server model "MemberInfo"). Every key but "profileLink" is also a key of `Patient`.
struct MemberInfo : Record<MemberInfo, "MemberInfo"> {
    Text id;
    Text memberContact;
    std::int64_t status = 0;
    // The real codec takes any JSON number, so 500 and 500.0 both decode here, while an integer
    // member such as status refuses 500.0.
    double priceValue = 0;
    double discount = 0;
    double dayPrice = 0; // -1: the clinic's daily charge applies
    Text cabin;
    Text courierAddress;
    DateTime createdAt;
    Text memberAdditionalContact;
    Text memberAddress;
    Text memberBloodGp;
    Text memberCountry;
    Text memberDistrict;
    DateTime memberDob;
    Text memberEmail;
    DateTime memberEntryDate;
    DateTime chronicDate;
    Text memberFavourName;
    Text memberFavourOf;
    Text memberMarital;
    Text memberName;
    Text memberOccupation;
    // Secret's codec has encode but no view, so toVariantMap skips this key at compile time while
    // toJson still writes the text.
    Secret memberPassword; // written back to the server, never shown
    Text memberPinCode;
    // Elements are kept as raw JSON without a check of their shape. The value itself must be an
    // array: null or a missing key fails the decode.
    UntypedList memberRelatives;
    Text memberState;
    Text memberTehsil;
    // Must be a complete object: a key missing inside it fails the whole patient, and the error
    // then names PatientCategory, not MemberInfo.
    PatientCategory patientCategory;
    Text patientType; // "ACUTE", "BASIC CHRONIC", "ADVANCE CHRONIC" or "NRI"
    Text priceHead;
    Text preferredLanguage;
    Text profileImage;
    Text regNo;
    // Has to stay optional for fromPatient, whose JSON lacks this key: an optional member becomes
    // empty, whereas a required one would raise DecodeError.
    std::optional<Text> profileLink;
    DateTime updatedAt;

    // A new required key here must also be written by Patient, with a value the member's codec
    // accepts, or fromPatient throws for every visit.
    static constexpr auto fields = std::tuple{
        field("_id", &MemberInfo::id),
        field("memberContact", &MemberInfo::memberContact),
        field("status", &MemberInfo::status),
        field("priceValue", &MemberInfo::priceValue),
        field("discount", &MemberInfo::discount),
        field("dayPrice", &MemberInfo::dayPrice),
        field("cabin", &MemberInfo::cabin),
        field("courierAddress", &MemberInfo::courierAddress),
        field("createdAt", &MemberInfo::createdAt),
        field("memberAdditionalContact", &MemberInfo::memberAdditionalContact),
        field("memberAddress", &MemberInfo::memberAddress),
        field("memberBloodGp", &MemberInfo::memberBloodGp),
        field("memberCountry", &MemberInfo::memberCountry),
        field("memberDistrict", &MemberInfo::memberDistrict),
        field("memberDob", &MemberInfo::memberDob),
        field("memberEmail", &MemberInfo::memberEmail),
        field("memberEntryDate", &MemberInfo::memberEntryDate),
        field("chronicDate", &MemberInfo::chronicDate),
        field("memberFavourName", &MemberInfo::memberFavourName),
        field("memberFavourOf", &MemberInfo::memberFavourOf),
        field("memberMarital", &MemberInfo::memberMarital),
        field("memberName", &MemberInfo::memberName),
        field("memberOccupation", &MemberInfo::memberOccupation),
        field("memberPassword", &MemberInfo::memberPassword),
        field("memberPinCode", &MemberInfo::memberPinCode),
        field("memberRelatives", &MemberInfo::memberRelatives),
        field("memberState", &MemberInfo::memberState),
        field("memberTehsil", &MemberInfo::memberTehsil),
        field("patientCategory", &MemberInfo::patientCategory),
        field("patientType", &MemberInfo::patientType),
        field("priceHead", &MemberInfo::priceHead),
        field("preferredLanguage", &MemberInfo::preferredLanguage),
        field("profileImage", &MemberInfo::profileImage),
        field("regNo", &MemberInfo::regNo),
        field("profileLink", &MemberInfo::profileLink),
        field("updatedAt", &MemberInfo::updatedAt),
    };

    // The patient of a visit as a patient record, without a profile link.
    static MemberInfo fromPatient(const Patient& patient) { return fromJson(patient.toJson()); }

    // Compares all members, the password and updatedAt included, so two copies of a patient differ
    // once the server has changed its update time.
    friend bool operator==(const MemberInfo&, const MemberInfo&) = default;
};

namespace member_info {
inline std::vector<MemberInfo> memberInfoFromJson(std::string_view text)
{
    return decodeList<MemberInfo>(text);
}
} // namespace member_info

} // namespace mivora
