#include "number_format.h"

#include <QByteArray>

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace common_utils {

namespace {

// A decimal number as written: value = (negative ? -1 : 1) * digits * 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads [+-] digits [. digits] [e [+-] digits], spaces around allowed; at least one digit before the exponent.
std::optional<Decimal> readDecimal(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);

    Decimal out;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        out.negative = text[i++] == '-';
    bool anyDigit = false;
    while (i < text.size() && isDigit(text[i])) {
        out.digits += text[i++];
        anyDigit = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            out.digits += text[i++];
            --out.exponent;
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (i == text.size() || !isDigit(text[i]))
            return std::nullopt;
        long long exponent = 0;
        while (i < text.size() && isDigit(text[i])) {
            // Far beyond any double; the range check rejects such numbers anyway.
            if (exponent < 1'000'000)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        out.exponent += negativeExponent ? -exponent : exponent;
    }
    if (i != text.size())
        return std::nullopt;
    return out;
}

// The finite double of a decimal text, or nothing.
std::optional<double> toDouble(const Decimal& d)
{
    const std::string text = d.digits + 'e' + std::to_string(d.exponent);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return d.negative ? -value : value;
}

// The fewest significant digits that read back as the same double. Scientific on purpose: the plain form may
// choose fixed notation, which writes every digit of a large integer.
std::string shortestText(double value)
{
    std::array<char, 64> buffer{};
    const auto result
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    return std::string(buffer.data(), result.ptr);
}

// The same value with its digits stripped of leading and trailing zeros; no digits at all for zero.
Decimal withoutOuterZeros(Decimal d)
{
    const std::size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        d.digits.clear();
        d.exponent = 0;
        return d;
    }
    const std::size_t last = d.digits.find_last_not_of('0');
    d.exponent += static_cast<long long>(d.digits.size() - last - 1);
    d.digits = d.digits.substr(first, last + 1 - first);
    return d;
}

// Groups the whole part the Indian way: the last three digits, then pairs.
std::string indianGrouping(const std::string& whole)
{
    if (whole.size() <= 3)
        return whole;
    const std::string head = whole.substr(0, whole.size() - 3);
    std::string out;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (i > 0 && (head.size() - i) % 2 == 0)
            out += ',';
        out += head[i];
    }
    return out + ',' + whole.substr(whole.size() - 3);
}

// The amount in whole paise, rounded half away from zero on the magnitude's digits: the digits without leading
// zeros, at least "000" so the last two are the paise ("" for zero before the padding).
std::string roundedPaise(const Decimal& d)
{
    // Without leading and trailing zeros, a finite value keeps its exponent within a few hundred.
    const Decimal trimmed = withoutOuterZeros(d);
    std::string paise = trimmed.digits.empty() ? std::string("0") : trimmed.digits;
    const long long exponent = trimmed.digits.empty() ? 0 : trimmed.exponent;

    const long long shift = exponent + 2;
    if (shift >= 0) {
        paise.append(static_cast<std::size_t>(shift), '0');
    } else {
        const auto drop = static_cast<std::size_t>(-shift);
        if (paise.size() <= drop)
            paise.insert(0, drop + 1 - paise.size(), '0');
        const bool roundUp = paise[paise.size() - drop] >= '5';
        paise.resize(paise.size() - drop);
        if (roundUp) {
            std::size_t i = paise.size();
            while (i > 0 && paise[i - 1] == '9')
                paise[--i] = '0';
            if (i == 0)
                paise.insert(0, 1, '1');
            else
                ++paise[i - 1];
        }
    }
    const std::size_t firstNonZero = paise.find_first_not_of('0');
    paise = firstNonZero == std::string::npos ? std::string() : paise.substr(firstNonZero);
    return paise;
}

// The decimal value a real stands for: its first 15 significant digits, which every decimal of up to 15 digits
// (every amount below a hundred thousand crore with its paise) comes back as, also after a product or a quotient
// has added its last-bit drift (739.88 x 12.5 / 100 is 92.485, not 92.48499999999999). Larger reals keep their
// shortest round-trip digits.
Decimal decimalValue(double value)
{
    const double magnitude = std::fabs(value);
    std::array<char, 64> buffer{};
    const auto result = magnitude < 1e13
        ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::scientific, 14)
        : std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::scientific);
    Decimal out = readDecimal(std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())))
                      .value_or(Decimal{false, "0", 0});
    out.negative = value < 0;
    return out;
}

QString formatRupees(const Decimal& d)
{
    std::string paise = roundedPaise(d);
    const bool zero = paise.empty();
    if (paise.size() < 3)
        paise.insert(0, 3 - paise.size(), '0');

    const std::string whole = paise.substr(0, paise.size() - 2);
    const std::string cents = paise.substr(paise.size() - 2);
    const std::string body = indianGrouping(whole) + '.' + cents;
    return (d.negative && !zero ? QStringLiteral("-\u20B9") : QStringLiteral("\u20B9")) + QString::fromLatin1(body);
}

} // namespace

QString indianPriceFormat(const QString& numericText)
{
    auto decimal = readDecimal(numericText.toStdString());
    if (!decimal || !toDouble(*decimal))
        decimal = Decimal{false, "0", 0};
    return formatRupees(*decimal);
}

QString indianPriceFormat(double value)
{
    if (!std::isfinite(value))
        value = 0;
    return formatRupees(decimalValue(value));
}

double getDoubleParsed(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const auto decimal = readDecimal(text.toStdString());
    if (!decimal)
        return 0;
    return toDouble(*decimal).value_or(0);
}

std::optional<double> amountFromText(const QString& text)
{
    // Blanks alone go, as the server strips them: a tab or a line break is no part of a number.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    if (first == last || last - first > maxAmountTextLength)
        return std::nullopt;
    const QByteArray latin = text.mid(first, last - first).toLatin1();
    for (const char c : latin) {
        if (!(isDigit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    const auto decimal = readDecimal(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
    if (!decimal)
        return std::nullopt;
    if (const auto value = toDouble(*decimal))
        return value;
    // Out of range: too large is refused, too small is the 0 it stands for.
    const Decimal trimmed = withoutOuterZeros(*decimal);
    if (static_cast<long long>(trimmed.digits.size()) + trimmed.exponent < 0)
        return decimal->negative ? -0.0 : 0.0;
    return std::nullopt;
}

double keptAmount(const QString& text)
{
    return roundToTwoDecimals(amountFromText(text).value_or(0));
}

std::optional<qint64> wholeFromText(const QString& text)
{
    const auto number = amountFromText(text);
    if (!number || std::floor(*number) != *number || std::fabs(*number) > largestWholeText)
        return std::nullopt;
    return static_cast<qint64>(*number);
}

QString fixedText(double value)
{
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    // The shortest digits, placed without an exponent: 1.2345678901234568e20 is "123456789012345680000", not the
    // double's exact "123456789012345683968".
    const Decimal decimal = withoutOuterZeros(readDecimal(shortestText(value)).value_or(Decimal{false, "0", 0}));
    const std::string& digits = decimal.digits;
    const long long exponent = decimal.exponent;

    std::string out = decimal.negative ? "-" : "";
    const long long point = static_cast<long long>(digits.size()) + exponent;
    if (exponent >= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent), '0');
    } else if (point > 0) {
        out += digits.substr(0, static_cast<std::size_t>(point)) + '.' + digits.substr(static_cast<std::size_t>(point));
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    }
    return QString::fromLatin1(out);
}

QString realText(double value)
{
    QString out = fixedText(value);
    if (!out.contains(u'.'))
        out += QStringLiteral(".0");
    return out;
}

double roundToTwoDecimals(double value)
{
    if (!std::isfinite(value))
        return value;
    const std::string paise = roundedPaise(decimalValue(value));
    if (paise.empty())
        return 0;
    return toDouble(Decimal{value < 0, paise, -2}).value_or(value);
}

} // namespace common_utils
