#pragma once

#include "base/json_util.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mivora::server {

// The clinic's models; their names are the only table names of a clinic database.
enum class Model : std::uint8_t {
    AccessLevel,
    AdminStaff,
    Appointment,
    BusinessInfo,
    ChronicSeries,
    ClinicCalendar,
    GeneralNote,
    MedicalRecord,
    MedicineInfo,
    MemberEnquiry,
    MemberInfo,
    MemberMedia,
    MemberTransaction,
    PatientCategory,
    PaymentMethod,
};

inline constexpr std::array kAllModels = {
    Model::AccessLevel,
    Model::AdminStaff,
    Model::Appointment,
    Model::BusinessInfo,
    Model::ChronicSeries,
    Model::ClinicCalendar,
    Model::GeneralNote,
    Model::MedicalRecord,
    Model::MedicineInfo,
    Model::MemberEnquiry,
    Model::MemberInfo,
    Model::MemberMedia,
    Model::MemberTransaction,
    Model::PatientCategory,
    Model::PaymentMethod,
};

std::optional<Model> modelFromName(std::string_view name);
std::string_view modelName(Model model);

// How a field is stored, converted from form values and shown to the client.
enum class Kind : std::uint8_t {
    Text,
    Integer,
    Real,
    Flag,
    DateTime, // stored "yyyy-MM-ddTHH:mm:ss.zzzZ"
    OptionalText, // text or null
    OptionalDateTime, // date-time or null
    Reference, // the "_id" text of a record of `target`; shown populated
    OptionalReference, // as Reference, or null
    UntypedValue,
    UntypedList,
    UntypedMap,
    Password, // stored as a salted hash, shown as ""
    Secret, // stored sealed (secret_box.h), shown as ""
    Internal, // stored, never shown, never set by a generic write
};

struct FieldRule {
    std::string key;
    Kind kind = Kind::Text;
    Json defaultValue; // null for a DateTime: the time of the write
    std::optional<Model> target; // references only
    std::vector<std::string> omitWhenShown; // keys left out of the populated record
    bool unique = false; // unique among records whose "status" is not 0
};

// The range of a whole number a request may write (both ends allowed).
struct WholeRange {
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
};

// The range of an integer field of the models, by its key: every integer key has one (models.cpp).
const WholeRange& wholeRangeOf(std::string_view key);

class ModelSchema {
public:
    ModelSchema(Model model, bool insertable, std::vector<FieldRule> fields);

    Model model() const { return model_; }
    std::string_view name() const { return modelName(model_); }
    // Whether "common/insertOne" may add records (the clinic record is made with the clinic).
    bool insertable() const { return insertable_; }
    const std::vector<FieldRule>& fields() const { return fields_; }
    const FieldRule* field(std::string_view key) const;
    // Position of the key in every complete stored document of the model.
    std::optional<std::size_t> position(std::string_view key) const;

private:
    Model model_;
    bool insertable_;
    std::vector<FieldRule> fields_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

const ModelSchema& schemaOf(Model model);

} // namespace mivora::server
