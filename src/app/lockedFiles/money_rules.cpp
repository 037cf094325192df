#include "money_rules.h"

#include "number_format.h"

#include <cmath>
#include <optional>

namespace form_rules {

FieldValidator amountWithin(double lowest, double highest)
{
    return form_validators::custom([lowest, highest](const QVariant& value) -> std::optional<QString> {
        const QString text = value.toString().trimmed();
        // Empty and unreadable texts are the required and numeric rules' to judge.
        if (text.isEmpty() || form_validators::numeric().check(text))
            return std::nullopt;
        const double number = common_utils::getDoubleParsed(text);
        const double kept = common_utils::roundToTwoDecimals(number);
        if (std::fabs(number) >= moneyBound || kept < lowest || kept > highest)
            return form_validators::invalidNumberText;
        return std::nullopt;
    });
}

std::vector<FieldValidator> amount(double lowest)
{
    return {form_validators::required(), form_validators::numeric(), amountWithin(lowest)};
}

std::vector<FieldValidator> percent()
{
    return {form_validators::numeric(), form_validators::required(), amountWithin(0, 100)};
}

} // namespace form_rules
