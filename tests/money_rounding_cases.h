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
