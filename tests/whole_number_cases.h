#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Whole numbers as a form sends them: whether the stand-in keeps each (and the number it keeps) or refuses it, so
// a field refuses at once what the server would. Each key's range ends are kept and one past either end is
// refused; a text is read as a money text is, and must then be whole.
namespace whole_numbers {

struct Range {
    const char* key;
    std::int64_t lowest;
    std::int64_t highest;
};

// The ranges of the whole numbers the forms write (a key of the clinic's four patient types stands for them all).
inline const Range ranges[] = {
    {"vialDays", 0, 3650},
    {"acuteReactivationDays", 0, 3650},
    {"nriReactivationDays", 0, 3650},
    {"limitFrom", 0, 999999999},
    {"limitTill", 0, 999999999},
    {"basicSeriesOneStart", 0, 999999999},
    {"advanceSeriesTwoStart", 0, 999999999},
    {"entryYear", 2000, 2100},
    {"fullDayLimit", 0, 100000},
    {"halfDayLimit", 0, 100000},
    {"caseAppFullDayLimit", 0, 100000},
    {"caseAppHalfDayLimit", 0, 100000},
    {"medicineChargeDays", 0, 365},
    {"smsLimit", 0, 100000000},
    {"whatsappLimit", 0, 100000000},
};

struct Case {
    std::string key;
    std::string typed;
    bool kept; // stored without a refusal
    std::int64_t stored; // the number kept
};

// How a text is read, on the visit's days: blanks around it, a money text's forms, and whole.
inline const Case texts[] = {
    {"vialDays", " 7 ", true, 7},
    {"vialDays", "7.0", true, 7},
    {"vialDays", "7.5", false, 0},
    {"vialDays", "1e3", true, 1000},
    {"vialDays", "+14", true, 14},
    {"vialDays", "-0", true, 0},
    {"vialDays", "5000", false, 0},
    {"vialDays", "0x10", false, 0},
    {"vialDays", "1,000", false, 0},
    {"vialDays", "seven", false, 0},
    {"vialDays", "1e400", false, 0},
};

// Each range's ends as typed, kept, and one past either end, refused.
inline std::vector<Case> boundCases()
{
    std::vector<Case> out;
    for (const Range& range : ranges) {
        for (const auto& [number, kept] : {std::pair{range.lowest - 1, false}, std::pair{range.lowest, true},
                 std::pair{range.highest, true}, std::pair{range.highest + 1, false}}) {
            out.push_back({range.key, std::to_string(number), kept, kept ? number : 0});
        }
    }
    return out;
}

} // namespace whole_numbers
