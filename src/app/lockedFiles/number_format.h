#pragma once

#include <QString>

#include <optional>

namespace common_utils {

// Indian-rupee text: "₹12,34,567.89", "-₹1,000.00". The amount is rounded to two decimals half away from zero
// on its decimal digits, so "2.675" gives "₹2.68". Text that getDoubleParsed reads as 0 gives "₹0.00".
QString indianPriceFormat(const QString& numericText);
// The same for a real, taken as the decimal it stands for, as roundToTwoDecimals takes it (2.675 gives "₹2.68").
QString indianPriceFormat(double value);

// The value of a decimal text ("12.5", " -3 ", "1e5"). 0 for a null or empty text, "null", anything that is not
// a decimal number, and numbers beyond the range of a double.
double getDoubleParsed(const QString& text);

// The amount of a money text as the server reads it, or nothing where the server refuses the text: blanks around
// it allowed, at most `maxAmountTextLength` characters without them, [+-] digits [. digits] [e [+-] digits] with
// a digit before the exponent, and a finite value ("1e400", "inf", "nan", "0x10" and "1,000" give nothing). A
// number too small for a double is 0. An empty text gives nothing: it holds no amount.
std::optional<double> amountFromText(const QString& text);
inline constexpr qsizetype maxAmountTextLength = 40;
// The amount as it is kept: amountFromText rounded by roundToTwoDecimals; 0 for an empty or refused text.
double keptAmount(const QString& text);
// The whole number of a text as the server reads it, or nothing where it refuses the text: read as amountFromText
// reads it, then whole ("7.0" and "1e3" are, "7.5" is not) and at most `largestWholeText` either way.
std::optional<qint64> wholeFromText(const QString& text);
inline constexpr double largestWholeText = 9.0e15;

// A real in fixed notation with its shortest round-trip digits: 1e5 is "100000", 1e-6 is "0.000001", -0 is "0".
// Not-a-number and infinities give "0".
QString fixedText(double value);

// A real as the forms and the bills show it: the shortest decimal that reads back as the same value, in fixed
// notation and always with a fraction part: 300 is "300.0", 0.1 + 0.2 is "0.30000000000000004", 1e21 is
// "1000000000000000000000.0". -0, not-a-number and infinities give "0.0".
QString realText(double value);

// Money rounded to two decimals, half away from zero on the decimal the real stands for (its first 15 significant
// digits), not on its binary value: 2.675, stored as 2.67499999..., gives 2.68, as 1.005 gives 1.01 and 739.88 x
// 12.5 % gives 92.49. A zero result is +0; not-a-number and infinities come back unchanged.
double roundToTwoDecimals(double value);

} // namespace common_utils
