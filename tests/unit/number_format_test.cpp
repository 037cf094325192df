/*
 * Pins how money is read from text, rounded and written out again. Text goes through
 * getDoubleParsed to a real, roundToTwoDecimals brings it to paise, and realText, fixedText or
 * indianPriceFormat turn it back into text. They share one rule: a real is judged by its shortest
 * decimal, not by its exact binary value, so 2.675 rounds to 2.68. Unreadable text counts as zero,
 * except in wholeFromText, which gives no value.
 */
#include "number_format.h"

#include "../money_rounding_cases.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace Qt::Literals::StringLiterals;
using common_utils::fixedText;
using common_utils::getDoubleParsed;
using common_utils::indianPriceFormat;
using common_utils::realText;
using common_utils::roundToTwoDecimals;

namespace {

// Converts to UTF-8, so results compare directly with the expected literals and their rupee sign,
// and a failure prints readably.
std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

// The last three digits form one group and the digits before them go in pairs: 1234567.891 becomes
// 12,34,567.89. The twenty-digit row keeps each digit, which a detour through a double would lose.
TEST(IndianPriceFormat, GroupsRoundsAndSignsAmountTexts)
{
    struct Case {
        QString input;
        const char* expected;
    };
    // Rounding comes before grouping and signing. So 999.995 carries over to 1,000.00 and gains a
    // comma, and -0.004 becomes a zero that has lost its minus sign.
    const Case cases[] = {
        {u"0"_s, "₹0.00"},
        {u"999"_s, "₹999.00"},
        {u"1000"_s, "₹1,000.00"},
        {u"100000"_s, "₹1,00,000.00"},
        {u"1234567.891"_s, "₹12,34,567.89"},
        {u"12345678901234567890"_s, "₹1,23,45,67,89,01,23,45,67,890.00"},
        {u"-1000"_s, "-₹1,000.00"},
        {u"-1234567.5"_s, "-₹12,34,567.50"},
        // Ties go away from zero on the written digits, not on the nearest binary double.
        {u"2.675"_s, "₹2.68"},
        {u"2.665"_s, "₹2.67"},
        {u"1.005"_s, "₹1.01"},
        {u"0.005"_s, "₹0.01"},
        {u"-0.005"_s, "-₹0.01"},
        {u"2.6749999"_s, "₹2.67"},
        {u"999.995"_s, "₹1,000.00"},
        {u"99999.999"_s, "₹1,00,000.00"},
        {u"-0.004"_s, "₹0.00"},
        {u"0.0000001"_s, "₹0.00"},
        {u"1e5"_s, "₹1,00,000.00"},
        {u"1.5E-1"_s, "₹0.15"},
        {u".5"_s, "₹0.50"},
        {u" 42 "_s, "₹42.00"},
        {u"000123.40"_s, "₹123.40"},
        // Not a number: shown as nothing owed rather than failing.
        {QString(), "₹0.00"},
        {u""_s, "₹0.00"},
        {u"null"_s, "₹0.00"},
        {u"abc"_s, "₹0.00"},
        {u"1,000"_s, "₹0.00"},
        {u"1e400"_s, "₹0.00"},
        {u"0e99999999"_s, "₹0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.input));
        EXPECT_EQ(text(indianPriceFormat(c.input)), c.expected);
    }
}

// The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
// 2.67. Rounding its shortest decimal gives the 2.68 a person expects.
TEST(IndianPriceFormat, RealsUseTheirShortestDecimal)
{
    struct Case {
        double input;
        const char* expected;
    };
    // NaN and both infinities show as zero, like a text that is not a number.
    const Case cases[] = {
        {0.0, "₹0.00"},
        {-0.0, "₹0.00"},
        {2.675, "₹2.68"},
        {1.005, "₹1.01"},
        {0.1 + 0.2, "₹0.30"},
        {1234567.891, "₹12,34,567.89"},
        {-1000.0, "-₹1,000.00"},
        {123456789012345680000.0, "₹12,34,56,78,90,12,34,56,80,000.00"},
        {1e20, "₹10,00,00,00,00,00,00,00,00,000.00"},
        {1e-7, "₹0.00"},
        {std::numeric_limits<double>::quiet_NaN(), "₹0.00"},
        {std::numeric_limits<double>::infinity(), "₹0.00"},
        {-std::numeric_limits<double>::infinity(), "₹0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text(indianPriceFormat(c.input)), c.expected);
    }
}

// The whole text must be a decimal number, apart from spaces around it. A readable start is not
// enough: "12abc" gives 0, not 12.
TEST(GetDoubleParsed, ReadsDecimalNumbersAndGivesZeroForAnythingElse)
{
    struct Case {
        QString input;
        double expected;
    };
    // Group commas, hexadecimal and the words nan and inf are refused, although some parsers
    // accept them. 1e400 is well formed but beyond the range of a double, so it gives 0 too.
    const Case cases[] = {
        {u"12.5"_s, 12.5},
        {u" -3 "_s, -3},
        {u"+7"_s, 7},
        {u".5"_s, 0.5},
        {u"5."_s, 5},
        {u"1e5"_s, 100000},
        {u"2.5E-3"_s, 0.0025},
        {u"0.1"_s, 0.1},
        {QString(), 0},
        {u""_s, 0},
        {u"null"_s, 0},
        {u"abc"_s, 0},
        {u"12abc"_s, 0},
        {u"1,000"_s, 0},
        {u"0x10"_s, 0},
        {u"."_s, 0},
        {u"-"_s, 0},
        {u"1e"_s, 0},
        {u"nan"_s, 0},
        {u"inf"_s, 0},
        {u"1e400"_s, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.input));
        EXPECT_EQ(getDoubleParsed(c.input), c.expected);
    }
}

// Writes the shortest decimal with its exponent spelled out as zeros: 1.5e-7 becomes 0.00000015.
// Whole numbers get no fraction part, which is the difference from realText.
TEST(FixedText, WritesRealsWithoutExponent)
{
    struct Case {
        double input;
        const char* expected;
    };
    // Negative zero and values that are not finite are written as a plain "0".
    const Case cases[] = {
        {1e5, "100000"},
        {1e21, "1000000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e-6, "0.000001"},
        {1.5e-7, "0.00000015"},
        {0.1 + 0.2, "0.30000000000000004"},
        {12.5, "12.5"},
        {-3.25, "-3.25"},
        {30.0, "30"},
        {0.0, "0"},
        {-0.0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text(fixedText(c.input)), c.expected);
    }
}

// The extremes of the double range would show a lost digit or a cut-off row of zeros. The
// comparison is exact, so the text must lead back to the very same double.
TEST(FixedText, ReadsBackToTheSameReal)
{
    for (const double value : {DBL_MAX, -DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(), 1.0 / 3.0, 2.675,
             6.02214076e23, -1.602176634e-19}) {
        SCOPED_TRACE(value);
        const QString written = fixedText(value);
        EXPECT_FALSE(written.contains(u'e') || written.contains(u'E'));
        EXPECT_EQ(getDoubleParsed(written), value);
    }
}

// Like fixedText but with at least one digit after the point, so 300 is written "300.0".
TEST(RealText, ShortestDecimalWithAFractionPart)
{
    struct Case {
        double input;
        const char* expected;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. The literal is already
    // 9007199254740992 before realText sees it.
    const Case cases[] = {
        {300.0, "300.0"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {2.675, "2.675"},
        {-12.5, "-12.5"},
        {-470.0, "-470.0"},
        {1e5, "100000.0"},
        {1e21, "1000000000000000000000.0"},
        {-1e22, "-10000000000000000000000.0"},
        {123456789012345680000.0, "123456789012345680000.0"},
        {9007199254740993.0, "9007199254740992.0"},
        {1e-7, "0.0000001"},
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0"},
        {std::numeric_limits<double>::infinity(), "0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text(realText(c.input)), c.expected);
    }
}

// Reading back must give the identical real, and the point must be there even for large whole
// values such as 1e21.
TEST(RealText, ReadsBackToTheSameRealWithoutExponent)
{
    for (const double value : {DBL_MAX, -DBL_MAX, DBL_MIN, 0.1 + 0.2, 1e21, 5e-324, 1234567.891, -0.001}) {
        SCOPED_TRACE(value);
        const QString written = realText(value);
        EXPECT_FALSE(written.contains(u'e') || written.contains(u'E'));
        EXPECT_TRUE(written.contains(u'.'));
        EXPECT_EQ(getDoubleParsed(written), value);
    }
}

// Ties go away from zero on both sides: 0.375 becomes 0.38 and -0.125 becomes -0.13.
TEST(RoundToTwoDecimals, RoundsTheDecimalValueHalfAwayFromZero)
{
    // The shared cases run as a real and as typed text, and both ways must agree on the rounded
    // value and on the rupee text.
    for (const auto& c : money_rounding::cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(roundToTwoDecimals(c.value), c.rounded);
        EXPECT_EQ(roundToTwoDecimals(getDoubleParsed(QString::fromLatin1(c.typed))), c.rounded);
        EXPECT_EQ(text(indianPriceFormat(c.value)), c.rupees);
        EXPECT_EQ(text(indianPriceFormat(QString::fromLatin1(c.typed))), c.rupees);
    }

    struct Case {
        double input;
        double expected;
    };
    // Near 1125899906842623.875 neighbouring doubles are an eighth apart, so the expected .88 is
    // the same double as the input. 1e21 and DBL_MAX have no fraction to round and must come back
    // unchanged, without overflowing on the way.
    const Case cases[] = {
        {-1234.565, -1234.57},
        {-0.125, -0.13},
        {0.375, 0.38},
        {0.625, 0.63},
        {-2.875, -2.88},
        {2.665, 2.67},
        {2.6749999, 2.67},
        {1125899906842623.875, 1125899906842623.88},
        {2.5, 2.5},
        {0.1 + 0.2, 0.3},
        {1234567.891, 1234567.89},
        {-470.004, -470.0},
        {1e21, 1e21},
        {-1e21, -1e21},
        {123456789012.345, 123456789012.35},
        {DBL_MAX, DBL_MAX},
        {5e-324, 0.0},
        // A quotient's drift does not cross a tie: a third of a week of 100 and 0.3 more.
        {100.0 * (10.0 / 7.0) + 0.1 + 0.2, 143.16},
        {2.9 * 5.0 / 100.0, 0.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(roundToTwoDecimals(c.input), c.expected);
    }
}

// Rounding -0.004 must give a plain zero, or a minus sign could reach a text. Values that are not
// finite pass through here, and the text functions are what turn them into zero.
TEST(RoundToTwoDecimals, ZeroHasNoSignAndNonFiniteValuesStay)
{
    for (const double value : {0.0, -0.0, -0.004, 0.004, -1e-300}) {
        SCOPED_TRACE(value);
        const double rounded = roundToTwoDecimals(value);
        EXPECT_EQ(rounded, 0.0);
        // Needed beside the equality check, since -0.0 == 0.0 is true.
        EXPECT_FALSE(std::signbit(rounded));
        EXPECT_EQ(text(realText(rounded)), "0.0");
    }
    // NaN is unequal even to itself, so it cannot be checked by comparison as the infinity is.
    EXPECT_TRUE(std::isnan(roundToTwoDecimals(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(roundToTwoDecimals(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

// Every amount of whole paise up to a crore stays itself, and its text has at most two fraction digits.
TEST(RoundToTwoDecimals, WholePaiseStayAndShowAtMostTwoDecimals)
{
    // Samples the range instead of walking through it: 201 starting points with 100 neighbouring
    // amounts each make 20,100 checks, and each block covers every possible pair of paise digits.
    for (long long paise = -1'000'000'000; paise <= 1'000'000'000; paise += 9'999'991) {
        for (long long offset = 0; offset < 100; ++offset) {
            const double amount = static_cast<double>(paise + offset) / 100.0;
            const double rounded = roundToTwoDecimals(amount);
            // Dividing whole paise by 100 gives the double nearest to the amount, and rounding
            // must return exactly that one.
            ASSERT_EQ(rounded, amount) << paise + offset;
            const std::string written = text(realText(rounded));
            // Counts the characters after the point: "300.0" has 5 - 3 - 1 = 1. It relies on
            // realText writing a point.
            ASSERT_LE(written.size() - written.find('.') - 1, 2u) << written;
        }
    }
}

// The figures of a bill as its form shows them: the discount and the balance rounded, the reals as text.
TEST(MoneyText, BillFiguresReadAsTheFormShowsThem)
{
    // Cost 20 a day for 15 days, a consultation of 200, 10 % off, 50 owed before, nothing paid.
    const double medicine = 20.0 * (15.0 / 1.0);
    // 10 % of 300 is 30, the bill is 300 + 200 - 30 = 470, and with the 50 owed before the balance
    // is 520.
    const double discount = roundToTwoDecimals(medicine * 10.0 / 100.0);
    const double bill = medicine + 200.0 - discount;
    const double current = roundToTwoDecimals(bill + 50.0 - 0.0);
    EXPECT_EQ(text(realText(medicine)), "300.0");
    EXPECT_EQ(text(realText(discount)), "30.0");
    EXPECT_EQ(text(realText(bill)), "470.0");
    EXPECT_EQ(text(realText(current)), "520.0");

    // A third of a week's cost: the medicine keeps every digit, the balance two decimals.
    const double thirds = 100.0 * (10.0 / 7.0);
    // 100 * 10 / 7 is not rounded at this stage. Only the balance is, where 143.157... becomes
    // 143.16.
    EXPECT_EQ(text(realText(thirds)), "142.85714285714286");
    EXPECT_EQ(text(realText(roundToTwoDecimals(thirds + 0.1 + 0.2))), "143.16");
    // 33.333 * 3 / 100 is 0.99999, which rounds up to one and is written with its fraction digit.
    EXPECT_EQ(text(realText(roundToTwoDecimals(33.333 * 3.0 / 100.0))), "1.0");
}

// A whole number is read as a money text and then must be whole and at most 9e15 either way, as the server keeps
// it; every larger real could no longer hold each whole number exactly.
TEST(WholeFromText, WholeUpToTheServersBoundEitherWay)
{
    // No value stands for a refused text, so it cannot be mistaken for a typed zero.
    struct Case {
        const char* typed;
        std::optional<qint64> expected;
    };
    // The bound lies below 2^53, so 9000000000000001 is still held exactly and can be told from
    // the bound one below it. A fraction is refused rather than cut off: "12.0" gives 12, but
    // "-0.5" does not become 0.
    const Case cases[] = {
        {"9000000000000000", 9'000'000'000'000'000},
        {"-9000000000000000", -9'000'000'000'000'000},
        {"9e15", 9'000'000'000'000'000},
        {"9000000000000001", std::nullopt},
        {"-9000000000000002", std::nullopt},
        {"1e16", std::nullopt},
        {"12.0", 12},
        {"12.5", std::nullopt},
        {"-0.5", std::nullopt},
        {" 7 ", 7},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(common_utils::wholeFromText(QString::fromLatin1(c.typed)), c.expected) << c.typed;
}
