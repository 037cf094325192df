#pragma once

#include "form_model.h"

#include <vector>

// The rules of the money fields: what the server stores without a refusal.
namespace form_rules {

// Amounts of money as the server keeps them: read as it reads them (common_utils::amountFromText), rounded to
// paise, and then below a crore either way; from 0 on for every amount but a patient's day price, whose -1 means
// "not set".
inline constexpr double moneyBound = 10'000'000.0;
// "Invalid Number" for a text the server does not read as a number, and for a number that, once rounded to paise,
// lies outside [lowest, highest] or at the bound or beyond. An empty text passes, for the required rule to judge.
FieldValidator amountWithin(double lowest, double highest = moneyBound);
// Required, a number, within the bounds.
std::vector<FieldValidator> amount(double lowest = 0);
// A patient's day price: required, -1 ("not set") or an amount from 0.
std::vector<FieldValidator> dayPrice();
// A discount percentage: a number from 0 to 100, required.
std::vector<FieldValidator> percent();

} // namespace form_rules
