#include "money_rules.h"

#include "number_format.h"

#include <cmath>
#include <optional>

namespace form_rules {

namespace {

// The amount of a typed text as the server would keep it, or nothing where it would refuse the text; an empty
// text is 0 here, for the required rule to judge.
std::optional<double> keptOrNothing(const QVariant& value)
{
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        return 0.0;
    const auto number = common_utils::amountFromText(text);
    if (!number)
        return std::nullopt;
    const double kept = common_utils::roundToTwoDecimals(*number);
    if (std::fabs(kept) >= moneyBound)
        return std::nullopt;
    return kept;
}

} // namespace

FieldValidator amountWithin(double lowest, double highest)
{
    return form_validators::custom([lowest, highest](const QVariant& value) -> std::optional<QString> {
        const auto kept = keptOrNothing(value);
        if (!kept || *kept < lowest || *kept > highest)
            return form_validators::invalidNumberText;
        return std::nullopt;
    });
}

std::vector<FieldValidator> amount(double lowest)
{
    return {form_validators::required(), form_validators::numeric(), amountWithin(lowest)};
}

std::vector<FieldValidator> dayPrice()
{
    return {form_validators::required(), form_validators::numeric(),
        form_validators::custom([](const QVariant& value) -> std::optional<QString> {
            const auto kept = keptOrNothing(value);
            if (!kept || (*kept < 0 && *kept != -1))
                return form_validators::invalidNumberText;
            return std::nullopt;
        })};
}

std::vector<FieldValidator> percent()
{
    return {form_validators::numeric(), form_validators::required(), amountWithin(0, 100)};
}

} // namespace form_rules
