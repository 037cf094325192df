#pragma once

#include "form_model.h"

#include <vector>

// The rules of the money fields: what the server stores without a refusal.
namespace form_rules {

// Amounts of money as the server keeps them: below a crore either way, and from `lowest` on once rounded to paise
// (0 for every amount but a patient's day price, whose -1 means "not set").
inline constexpr double moneyBound = 10'000'000.0;
// "Invalid Number" for a number outside [lowest, highest] once rounded to paise, or at the bound or beyond; other
// texts pass, for the numeric rule to judge.
FieldValidator amountWithin(double lowest, double highest = moneyBound);
// Required, a number, within the bounds.
std::vector<FieldValidator> amount(double lowest = 0);
// A discount percentage: a number from 0 to 100, required.
std::vector<FieldValidator> percent();

} // namespace form_rules
