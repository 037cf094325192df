#pragma once

#include "form_model.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// The rules of the whole-number fields: the range the server holds each whole number it stores to.
namespace form_rules {

struct WholeRange {
    const char* key; // a key written with a capital first names that ending of the four patient types' keys
    std::int64_t lowest;
    std::int64_t highest;
    const char* words; // the field as a person knows it
};

inline constexpr std::int64_t mostDays = 3'650; // ten years
inline constexpr std::int64_t mostVisitsADay = 100'000; // 0 is no limit
inline constexpr std::int64_t mostFileNumber = 999'999'999; // numbers written into file numbers
inline constexpr std::int64_t mostMessages = 100'000'000;

inline constexpr WholeRange wholeRanges[] = {
    {"vialDays", 0, mostDays, "Vial No Of Days"},
    {"transTime", 0, 235'959, "Time"}, // HHMMSS
    {"limitFrom", 0, mostFileNumber, "Series Start From"},
    {"limitTill", 0, mostFileNumber, "Series End Till"},
    {"currentlyAt", 0, mostFileNumber, "Series Position"},
    {"entryYear", 2000, 2100, "Calendar Year"},
    {"fullDayLimit", 0, mostVisitsADay, "Full Day Limit"},
    {"halfDayLimit", 0, mostVisitsADay, "Half Day Limit"},
    {"caseAppFullDayLimit", 0, mostVisitsADay, "Full Days Limit"},
    {"caseAppHalfDayLimit", 0, mostVisitsADay, "Half Days Limit"},
    {"ReactivationDays", 0, mostDays, "Re-Activation Days"},
    {"SeriesOneStart", 0, mostFileNumber, "Series One Start"},
    {"SeriesTwoStart", 0, mostFileNumber, "Series Two Start"},
    {"medicineChargeDays", 0, 365, "Medicine Charge Days"},
    {"smsLimit", 0, mostMessages, "SMS Balance"},
    {"whatsappLimit", 0, mostMessages, "Whatsapp Balance"},
};

// The range of a key ("acuteReactivationDays" takes that of "ReactivationDays"), or nullptr for a key that is no
// whole number of the table.
const WholeRange* wholeRangeOf(QStringView key);
// The key in words: the field's words, after the patient type's for a key of a type ("Basic Chronic Re-Activation
// Days"); empty for a key of no range.
QString wholeWords(QStringView key);

// "Invalid Number" for a text the server does not read as a whole number, and for one outside [lowest, highest].
// An empty text passes, for the required rule to judge.
FieldValidator wholeWithin(std::int64_t lowest, std::int64_t highest);
// The same within the range of `key`, which must have one.
FieldValidator wholeIn(QStringView key);
// Required, a number, a whole number within the range of `key`.
std::vector<FieldValidator> whole(QStringView key);

} // namespace form_rules
