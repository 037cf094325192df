// Feeds arbitrary reply text to every top-level record decoder. A decoder may refuse the text with a
// DecodeError and nothing else; a record it accepts must encode, show and decode again to the same encoding.
// The fast reader and the strict coder must give the same verdict on every text, and the same records.

#include "data_models.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <string_view>

namespace {

using namespace mivora;

[[noreturn]] void bug(const char* what, std::string_view record)
{
    std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(record.size()), record.data());
    std::abort();
}

template <class R> void checkRecord(const R& record)
{
    const Json encoded = record.toJson();
    (void)encoded.dump();
    (void)record.toVariantMap();
    // Written text is read back to the same encoding (the chart's days change zone once, then hold).
    R again;
    try {
        again = R::fromJson(encoded);
    } catch (const DecodeError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        bug("encoding not decodable", R::recordName());
    }
    if (again.toJson() != encoded)
        bug("encoding changed on a second pass", R::recordName());
}

// Some object of the text repeats a key. The fast reader refuses a record whose repeated key has a bad earlier
// value, which the strict coder accepts (its last value stands); such a text is left to the strict coder.
bool repeatsAKey(std::string_view text)
{
    struct Keys : nlohmann::json_sax<Json> {
        std::vector<std::set<std::string>> objects;
        bool repeated = false;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override
        {
            objects.emplace_back();
            return true;
        }
        bool key(string_t& key) override
        {
            repeated = repeated || !objects.back().insert(key).second;
            return true;
        }
        bool end_object() override
        {
            objects.pop_back();
            return true;
        }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
        {
            return false;
        }
    } keys;
    Json::sax_parse(text, &keys);
    return keys.repeated;
}

// The fast reader alone against the strict coder alone: same verdict; for an accepted text, equal records with
// the same encoding (number kinds in untyped values included, which the dump shows as the strict coder keeps
// them).
template <class R, class Fast, class Strict> void compareReaders(Fast fast, Strict strict, std::string_view text)
{
    const auto quick = fast(text);
    std::optional<decltype(strict(text))> sure;
    try {
        sure = strict(text);
    } catch (const DecodeError&) {
    }
    if (!reader::available())
        return;
    if (!quick && sure && repeatsAKey(text))
        return;
    if (quick.has_value() != sure.has_value())
        bug(quick ? "fast reader accepts what the strict coder refuses"
                  : "fast reader refuses what the strict coder accepts",
            R::recordName());
    if (quick && !(*quick == *sure))
        bug("fast reader and strict coder differ", R::recordName());
}

template <class R> Json encodingOf(const std::vector<R>& rows)
{
    Json out = Json::array();
    for (const R& row : rows)
        out.push_back(row.toJson());
    return out;
}

template <class R> void tryList(std::vector<R> (*decoder)(std::string_view), std::string_view text)
{
    compareReaders<R>(
        [](std::string_view t) {
            const auto rows = reader::tryDecodeList<R>(t);
            return rows ? std::optional<std::string>(encodingOf(*rows).dump()) : std::nullopt;
        },
        [](std::string_view t) { return encodingOf(decodeListStrict<R>(t)).dump(); }, text);
    std::vector<R> rows;
    try {
        rows = decoder(text);
    } catch (const DecodeError&) {
        return;
    }
    for (const R& row : rows)
        checkRecord(row);
}

template <class R> void tryOne(R (*decoder)(std::string_view), std::string_view text)
{
    compareReaders<R>(
        [](std::string_view t) {
            const auto record = reader::tryDecodeOne<R>(t);
            return record ? std::optional<std::string>(record->toJson().dump()) : std::nullopt;
        },
        [](std::string_view t) { return decodeOneStrict<R>(t).toJson().dump(); }, text);
    R record;
    try {
        record = decoder(text);
    } catch (const DecodeError&) {
        return;
    }
    checkRecord(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    tryList(&patient_category::patientCategoryFromJson, text);
    tryList(&payment_methods::paymentMethodsFromJson, text);
    tryList(&clinic_calendar::clinicCalendarFromJson, text);
    tryList(&medicine_info::medicineInfoFromJson, text);
    tryList(&appointment::appointmentFromJson, text);
    tryList(&member_info::memberInfoFromJson, text);
    tryList(&member_enquiry::memberEnquiryFromJson, text);
    tryList(&member_transaction::memberTransactionFromJson, text);
    tryList(&payment_transaction::paymentTransactionFromJson, text);
    tryList(&chronic_series::chronicSeriesFromJson, text);
    tryList(&general_notes::generalNotesFromJson, text);
    tryList(&member_media::memberMediaFromJson, text);
    tryList(&staff_info::staffInfoFromJson, text);
    tryList(&access_controls::accessControlsFromJson, text);
    tryOne(&pdf_buffer::pdfBufferFromJson, text);
    tryOne(&single_staff_info::singleStaffInfoFromJson, text);
    tryOne(&dashboard_data::dashboardDataFromJson, text);
    tryOne(&business_info::businessInfoFromJson, text);

    // The date reader alone, on the same text.
    if (const auto value = DateTime::parseIso(text)) {
        const auto again = DateTime::parseIso(value->toIso());
        if (!again || *again != *value)
            bug("date-time not read back", text);
        (void)value->toQDateTime();
        (void)value->toDateText();
    }
    return 0;
}
