#include "number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

using namespace Qt::Literals::StringLiterals;
using common_utils::fixedText;
using common_utils::getDoubleParsed;
using common_utils::indianPriceFormat;

namespace {

std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

TEST(IndianPriceFormat, GroupsRoundsAndSignsAmountTexts)
{
    struct Case {
        QString input;
        const char* expected;
    };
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

TEST(IndianPriceFormat, RealsUseTheirShortestDecimal)
{
    struct Case {
        double input;
        const char* expected;
    };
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

TEST(GetDoubleParsed, ReadsDecimalNumbersAndGivesZeroForAnythingElse)
{
    struct Case {
        QString input;
        double expected;
    };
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

TEST(FixedText, WritesRealsWithoutExponent)
{
    struct Case {
        double input;
        const char* expected;
    };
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
