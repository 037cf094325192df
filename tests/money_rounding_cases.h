#pragma once

// Money rounded to two decimals, half away from zero on the decimal value: the cases the client's rounding and
// money text and the stand-in's stored amounts must agree on.
namespace money_rounding {

struct Case {
    const char* typed; // the amount as a person types it
    double value; // the real the program computes it as
    double rounded; // the amount kept
    const char* rupees; // the amount as the money text shows it
};

inline const Case cases[] = {
    {"92.485", 92.485, 92.49, "₹92.49"},
    {"1.005", 1.005, 1.01, "₹1.01"},
    {"2.675", 2.675, 2.68, "₹2.68"},
    {"0.125", 0.125, 0.13, "₹0.13"},
    {"7.499", 7.499, 7.5, "₹7.50"},
    {"-0.005", -0.005, -0.01, "-₹0.01"},
    {"10.075", 10.075, 10.08, "₹10.08"},
    {"1.115", 1.115, 1.12, "₹1.12"},
    {"0.285", 0.285, 0.29, "₹0.29"},
    {"8.345", 8.345, 8.35, "₹8.35"},
    {"999.995", 999.995, 1000.0, "₹1,000.00"},
    {"0.004", 0.004, 0.0, "₹0.00"},
    {"9999999.994", 9999999.994, 9999999.99, "₹99,99,999.99"},
    // 12.5 % of 739.88, as the bill computes a discount.
    {"92.485", 739.88 * 12.5 / 100.0, 92.49, "₹92.49"},
};

} // namespace money_rounding

// Money texts as a form sends them: whether the stand-in keeps each (and the amount it keeps) or refuses it, so a
// field refuses at once what the server would. A text is read with blanks around it allowed, at most 40
// characters without them, as [+-] digits [. digits] [e [+-] digits] and finite; then rounded to paise, and only
// then held to the bound (below 10,000,000 either way) and to its field's range: an amount from 0, a patient's day
// price -1 ("not set") or from 0, a discount from 0 to 100.
namespace money_texts {

enum class Field { Amount, DayPrice, Percent };

struct Case {
    const char* typed;
    Field field;
    bool kept; // stored without a refusal
    double stored; // the amount kept
};

inline const Case cases[] = {
    {"1e400", Field::Amount, false, 0},
    {"-1e400", Field::DayPrice, false, 0},
    {"inf", Field::Amount, false, 0},
    {"-inf", Field::DayPrice, false, 0},
    {"nan", Field::Amount, false, 0},
    {"NaN", Field::Percent, false, 0},
    {"infinity", Field::Amount, false, 0},
    {"0x10", Field::Amount, false, 0},
    {"1,000", Field::Amount, false, 0},
    {"1 000", Field::Amount, false, 0},
    {"12.5.1", Field::Amount, false, 0},
    {"1e", Field::Amount, false, 0},
    {".", Field::Amount, false, 0},
    {"\t12", Field::Amount, false, 0},
    {"0000000000000000000000000000000000012.50", Field::Amount, true, 12.5}, // 40 characters
    {"00000000000000000000000000000000000012.50", Field::Amount, false, 0}, // 41
    {"  00000000000000000000000000000000000012.5  ", Field::Amount, true, 12.5}, // 40 within blanks
    {" 12.5 ", Field::Amount, true, 12.5},
    {"1e-400", Field::Amount, true, 0},
    {"1.", Field::Amount, true, 1},
    {".5", Field::Amount, true, 0.5},
    {"+5", Field::Amount, true, 5},
    {"1.5e3", Field::Amount, true, 1500},
    {"42.485", Field::Amount, true, 42.49},
    {"9999999.994", Field::Amount, true, 9999999.99},
    {"9999999.995", Field::Amount, false, 0}, // a crore once rounded
    {"10000000", Field::Amount, false, 0},
    {"1e7", Field::Amount, false, 0},
    {"-0.004", Field::Amount, true, 0},
    {"-0.005", Field::Amount, false, 0},
    {"-1", Field::DayPrice, true, -1},
    {"-1.004", Field::DayPrice, true, -1},
    {"-1.005", Field::DayPrice, false, 0},
    {"-0.5", Field::DayPrice, false, 0},
    {"-0.99", Field::DayPrice, false, 0},
    {"-2", Field::DayPrice, false, 0},
    {"-0.004", Field::DayPrice, true, 0},
    {"0", Field::DayPrice, true, 0},
    {"9999999.995", Field::DayPrice, false, 0},
    {"-9999999.995", Field::DayPrice, false, 0},
    {"100", Field::Percent, true, 100},
    {"100.004", Field::Percent, true, 100},
    {"100.005", Field::Percent, false, 0},
    {"-0.005", Field::Percent, false, 0},
};

} // namespace money_texts
