/*
 * Defines the client's form of a visit, with its patient and medicine values nested inside by
 * value. Each struct names its members twice: once as data and once in a static fields tuple that
 * pairs a JSON key with a member pointer for the record coding. appointmentFromJson() turns the
 * text of a list into visits, and entryTypeLabel() gives the wording for a visit's kind. A change
 * to a struct therefore has to be made in both of its halves.
 */
#pragma once

#include "patient_category.h"
#include "record_coding.h"

namespace mivora {

// A medicine value as populated inside a visit: the keys of `MedicineInfo` without "materiaRemarks".
struct CabinMedicine : Record<CabinMedicine, "CabinMedicine"> {
    // Here and in the structs below, the id is the one member whose key, "_id", differs from its
    // name.
    Text id;
    Text valueType;
    Text valueName;
    Text cabinDataAbbreviation;
    Text cabinDataHindi;
    Text cabinDataPunjabi;
    Text cabinDataEnglish;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;

    // Has to stay below the members, because the initializer can name only what is already
    // declared. The compiler does not check that a key and its member belong together: two Text
    // members swapped by mistake still compile.
    static constexpr auto fields = std::tuple{
        field("_id", &CabinMedicine::id),
        field("valueType", &CabinMedicine::valueType),
        field("valueName", &CabinMedicine::valueName),
        field("cabinDataAbbreviation", &CabinMedicine::cabinDataAbbreviation),
        field("cabinDataHindi", &CabinMedicine::cabinDataHindi),
        field("cabinDataPunjabi", &CabinMedicine::cabinDataPunjabi),
        field("cabinDataEnglish", &CabinMedicine::cabinDataEnglish),
        field("status", &CabinMedicine::status),
        field("createdAt", &CabinMedicine::createdAt),
        field("updatedAt", &CabinMedicine::updatedAt),
    };

    // Compares every member, the timestamps included, so two copies that differ only in updatedAt
    // are unequal.
    friend bool operator==(const CabinMedicine&, const CabinMedicine&) = default;
};

// The patient as populated inside a visit. Its encoding is accepted by `MemberInfo::fromJson`, which then holds
// no "profileLink".
struct Patient : Record<Patient, "Patient"> {
    Text priceHead; // "consultation_charges", "gen_visit_charges" or "reactivation"
    double priceValue = 0;
    double discount = 0;
    // A Patient built in code starts at 0, which is not the same as -1: the clinic's charge has to
    // be asked for by setting -1.
    double dayPrice = 0; // -1: the clinic's daily charge applies
    Text id;
    Text patientType; // "ACUTE", "BASIC CHRONIC", "ADVANCE CHRONIC" or "NRI"
    Text regNo;
    Text memberName;
    Text memberFavourOf;
    Text memberFavourName;
    Text memberContact;
    DateTime memberDob;
    Text memberAddress;
    Text memberTehsil;
    Text memberDistrict;
    // The whole category record, whereas the member of the same name in Appointment holds only an
    // identifier.
    PatientCategory patientCategory;
    Text cabin;
    Text memberAdditionalContact;
    Text memberEmail;
    Text memberOccupation;
    Text memberBloodGp;
    Text memberMarital;
    Text preferredLanguage;
    Text memberPinCode;
    Text memberState;
    Text memberCountry;
    Text courierAddress;
    Secret memberPassword; // written back to the server, never shown
    // The entries have no struct of their own, so nothing here checks their keys or types.
    UntypedList memberRelatives;
    DateTime memberEntryDate;
    Text profileImage;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;
    DateTime chronicDate;

    // A new member needs an entry here as well. Without one the struct still compiles and the
    // member still counts in operator==, but it has no key in the JSON.
    static constexpr auto fields = std::tuple{
        field("priceHead", &Patient::priceHead),
        field("priceValue", &Patient::priceValue),
        field("discount", &Patient::discount),
        field("dayPrice", &Patient::dayPrice),
        field("_id", &Patient::id),
        field("patientType", &Patient::patientType),
        field("regNo", &Patient::regNo),
        field("memberName", &Patient::memberName),
        field("memberFavourOf", &Patient::memberFavourOf),
        field("memberFavourName", &Patient::memberFavourName),
        field("memberContact", &Patient::memberContact),
        field("memberDob", &Patient::memberDob),
        field("memberAddress", &Patient::memberAddress),
        field("memberTehsil", &Patient::memberTehsil),
        field("memberDistrict", &Patient::memberDistrict),
        field("patientCategory", &Patient::patientCategory),
        field("cabin", &Patient::cabin),
        field("memberAdditionalContact", &Patient::memberAdditionalContact),
        field("memberEmail", &Patient::memberEmail),
        field("memberOccupation", &Patient::memberOccupation),
        field("memberBloodGp", &Patient::memberBloodGp),
        field("memberMarital", &Patient::memberMarital),
        field("preferredLanguage", &Patient::preferredLanguage),
        field("memberPinCode", &Patient::memberPinCode),
        field("memberState", &Patient::memberState),
        field("memberCountry", &Patient::memberCountry),
        field("courierAddress", &Patient::courierAddress),
        field("memberPassword", &Patient::memberPassword),
        field("memberRelatives", &Patient::memberRelatives),
        field("memberEntryDate", &Patient::memberEntryDate),
        field("profileImage", &Patient::profileImage),
        field("status", &Patient::status),
        field("createdAt", &Patient::createdAt),
        field("updatedAt", &Patient::updatedAt),
        field("chronicDate", &Patient::chronicDate),
    };

    // Takes in memberPassword and the nested category too. The Record base and each member type
    // must be comparable, or this operator is deleted and comparing two patients no longer
    // compiles.
    friend bool operator==(const Patient&, const Patient&) = default;
};

// One visit of a patient to the OPD (server model "Appointment"), with the patient and the chosen medicine
// values populated.
struct Appointment : Record<Appointment, "Appointment"> {
    Text id;
    // Held by value, so each visit has its own copy: changing the patient in one visit leaves the
    // same patient in other visits as it was.
    Patient patient;
    // Separate from patient.patientCategory, so a change to one does not carry over to the other.
    Text patientCategory; // the category's identifier at booking
    Text cabin;
    Text entryType; // "en", "case", "topd", "repeat" or another kind
    DateTime appointDate;
    // This and the three members below are Text, unlike appointDate, and have to be parsed before
    // any time arithmetic.
    Text appointTime;
    Text checkIn;
    Text cabinIn;
    Text cabinOut;
    Text visitDetails;
    Text cabinPotency;
    Text sachitMedicine;
    // Text, unlike the integer vialDays, so it has to be converted before it is used in a
    // calculation.
    Text noOfSachit;
    Text vialMedicine;
    std::int64_t vialDays = 0;
    bool giveCaseApp = false;
    Text appNote;
    Text rubrics1;
    Text rubrics2;
    Text rubrics3;
    Text rubrics4;
    Text rubrics5;
    Text rubrics6;
    // For a stored visit, checkVisitStateWrite() on the server accepts the same state again or a
    // switch between PENDING and CHECKIN. Any other change, such as CHECKIN to CABIN, is refused
    // there.
    Text appStatus; // "PENDING", "CHECKIN", "CABIN" or "CHECKOUT"
    // checkVisitStateWrite() refuses a value that differs from the stored one, so it has to go
    // back as it was read.
    bool isPaymentDone = false;
    bool isPharmacyDone = false;
    bool isMedicinePrinted = false;
    bool isPaymentPrinted = false;
    bool isTOpd = false;
    Text tOpdStatus;
    bool isAppBooked = false;
    Text courierCompany;
    Text awbNumber;
    Text trackingNumber;
    // Text as well, while the prices in Patient are doubles, so it cannot be added to them
    // directly.
    Text courierCharges;
    std::int64_t checkInNumber = 0;
    Text caseAppTransaction;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;
    // From here on the members are optional. An empty optional and one that holds an empty text
    // are different values, and operator== tells them apart.
    std::optional<Text> attendCabin;
    std::optional<Text> paySortId;
    // This and the three below may hold no medicine value at all, so test each before reading
    // through it.
    std::optional<CabinMedicine> vialRepeat;
    std::optional<CabinMedicine> cabinMedicine;
    std::optional<CabinMedicine> cabinPosology;
    std::optional<CabinMedicine> sachitPosology;

    // Optional members are listed like the others. A key repeated or left out here goes unnoticed
    // by the compiler, so compare the list with the members above after an edit.
    static constexpr auto fields = std::tuple{
        field("_id", &Appointment::id),
        field("patient", &Appointment::patient),
        field("patientCategory", &Appointment::patientCategory),
        field("cabin", &Appointment::cabin),
        field("entryType", &Appointment::entryType),
        field("appointDate", &Appointment::appointDate),
        field("appointTime", &Appointment::appointTime),
        field("checkIn", &Appointment::checkIn),
        field("cabinIn", &Appointment::cabinIn),
        field("cabinOut", &Appointment::cabinOut),
        field("visitDetails", &Appointment::visitDetails),
        field("cabinPotency", &Appointment::cabinPotency),
        field("sachitMedicine", &Appointment::sachitMedicine),
        field("noOfSachit", &Appointment::noOfSachit),
        field("vialMedicine", &Appointment::vialMedicine),
        field("vialDays", &Appointment::vialDays),
        field("giveCaseApp", &Appointment::giveCaseApp),
        field("appNote", &Appointment::appNote),
        field("rubrics1", &Appointment::rubrics1),
        field("rubrics2", &Appointment::rubrics2),
        field("rubrics3", &Appointment::rubrics3),
        field("rubrics4", &Appointment::rubrics4),
        field("rubrics5", &Appointment::rubrics5),
        field("rubrics6", &Appointment::rubrics6),
        field("appStatus", &Appointment::appStatus),
        field("isPaymentDone", &Appointment::isPaymentDone),
        field("isPharmacyDone", &Appointment::isPharmacyDone),
        field("isMedicinePrinted", &Appointment::isMedicinePrinted),
        field("isPaymentPrinted", &Appointment::isPaymentPrinted),
        field("isTOpd", &Appointment::isTOpd),
        field("tOpdStatus", &Appointment::tOpdStatus),
        field("isAppBooked", &Appointment::isAppBooked),
        field("courierCompany", &Appointment::courierCompany),
        field("awbNumber", &Appointment::awbNumber),
        field("trackingNumber", &Appointment::trackingNumber),
        field("courierCharges", &Appointment::courierCharges),
        field("checkInNumber", &Appointment::checkInNumber),
        field("caseAppTransaction", &Appointment::caseAppTransaction),
        field("status", &Appointment::status),
        field("createdAt", &Appointment::createdAt),
        field("updatedAt", &Appointment::updatedAt),
        field("attendCabin", &Appointment::attendCabin),
        field("paySortId", &Appointment::paySortId),
        field("vialRepeat", &Appointment::vialRepeat),
        field("cabinMedicine", &Appointment::cabinMedicine),
        field("cabinPosology", &Appointment::cabinPosology),
        field("sachitPosology", &Appointment::sachitPosology),
    };

    // Reaches into the patient and the medicine values: a new address for the patient alone makes
    // two copies of a visit unequal.
    friend bool operator==(const Appointment&, const Appointment&) = default;
};

namespace appointment {
// Takes the text of a list of visits, not of a single one. It is inline because several source
// files may include this header, and each would otherwise define it again.
inline std::vector<Appointment> appointmentFromJson(std::string_view text)
{
    return decodeList<Appointment>(text);
}

// The short label of a visit's "entryType" shown in list rows.
constexpr std::string_view entryTypeLabel(std::string_view entryType)
{
    // The match is exact and depends on case, so "EN" is not taken for "en" and ends up as "Old".
    if (entryType == "en")
        return "App";
    if (entryType == "case")
        return "Case-App";
    if (entryType == "topd")
        return "T-OPD";
    if (entryType == "repeat")
        return "Repeat";
    // Covers an empty kind and any kind not named above. The view returned points at a literal, so
    // it stays valid after the argument is gone.
    return "Old";
}
} // namespace appointment

} // namespace mivora
