#pragma once

#include "record_coding.h"

namespace mivora {

// One value offered by the prescription screens: a cabin medicine, a posology or a vial repetition (server
// model "MedicineInfo").
struct MedicineInfo : Record<MedicineInfo, "MedicineInfo"> {
    Text id;
    Text valueType; // "CABIN MEDICINE", "CABIN POSOLOGY", "SACHIT POSOLOGY" or "VIAL REPETITION"
    Text valueName;
    Text cabinDataAbbreviation;
    Text materiaRemarks;
    Text cabinDataHindi;
    Text cabinDataPunjabi;
    Text cabinDataEnglish;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;

    static constexpr auto fields = std::tuple{
        field("_id", &MedicineInfo::id),
        field("valueType", &MedicineInfo::valueType),
        field("valueName", &MedicineInfo::valueName),
        field("cabinDataAbbreviation", &MedicineInfo::cabinDataAbbreviation),
        field("materiaRemarks", &MedicineInfo::materiaRemarks),
        field("cabinDataHindi", &MedicineInfo::cabinDataHindi),
        field("cabinDataPunjabi", &MedicineInfo::cabinDataPunjabi),
        field("cabinDataEnglish", &MedicineInfo::cabinDataEnglish),
        field("status", &MedicineInfo::status),
        field("createdAt", &MedicineInfo::createdAt),
        field("updatedAt", &MedicineInfo::updatedAt),
    };

    friend bool operator==(const MedicineInfo&, const MedicineInfo&) = default;
};

namespace medicine_info {
inline std::vector<MedicineInfo> medicineInfoFromJson(std::string_view text)
{
    return decodeList<MedicineInfo>(text);
}
} // namespace medicine_info

} // namespace mivora
