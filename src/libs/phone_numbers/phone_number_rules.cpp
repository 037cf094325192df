/*
 * Checks and formats phone numbers with libphonenumber, either by region or by calling code. Text
 * passes a character filter before the library parses it, and region codes are put in upper case
 * first. Failure comes back as false or an empty string, so callers get no reason for it. The
 * exported function returns one shared, stateless object.
 */
#include "phone_number_rules.h"

#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

PhoneNumberUtil& util()
{
    return *PhoneNumberUtil::GetInstance();
}

// Empty text passes here, because all_of holds for an empty range; parse() therefore turns blank
// input away itself.
bool onlyNumberCharacters(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(),
        [](QChar c) { return c.isDigit() || c == u' ' || c == u'-' || c == u'(' || c == u')' || c == u'.'; });
}

std::optional<PhoneNumber> parse(const QString& number, const std::string& region)
{
    // Only national numbers are typed here; a leading "+" would switch the region silently.
    if (number.trimmed().isEmpty() || !onlyNumberCharacters(number))
        return std::nullopt;
    PhoneNumber parsed;
    if (util().Parse(number.toStdString(), region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;
    return parsed;
}

class LibPhoneNumberRules : public PhoneNumberRules {
public:
    bool isValidForRegion(const QString& number, const QString& regionCode) const override
    {
        const std::string region = regionCode.toUpper().toStdString();
        // The library answers 0 for a region it does not know, which ends the check before any
        // parsing.
        if (util().GetCountryCodeForRegion(region) == 0)
            return false;
        const auto parsed = parse(number, region);
        return parsed && util().IsValidNumberForRegion(*parsed, region);
    }

    bool isValidForCallingCode(const QString& number, const QString& callingCode) const override
    {
        bool ok = false;
        const int code = callingCode.toInt(&ok);
        if (!ok || code <= 0)
            return false;
        // Several regions can share a calling code, and the library then gives the main one: "1"
        // gives US. The number is parsed as if dialled there.
        const QString region = regionOfCallingCode(callingCode);
        if (region.isEmpty())
            return false;
        const auto parsed = parse(number, region.toStdString());
        // Validity is not tied to that region, so a Canadian number given with "1" still passes.
        return parsed && parsed->country_code() == code && util().IsValidNumber(*parsed);
    }

    bool isMobileNumber(const QString& number, const QString& regionCode) const override
    {
        if (!isValidForRegion(number, regionCode))
            return false;
        PhoneNumber parsed;
        if (util().Parse(number.toStdString(), regionCode.toUpper().toStdString(), &parsed)
            != PhoneNumberUtil::NO_PARSING_ERROR)
            return false;
        const auto type = util().GetNumberType(parsed);
        // In some regions, such as the US, mobile and fixed numbers cannot be told apart; the
        // combined type counts as mobile there.
        return type == PhoneNumberUtil::MOBILE || type == PhoneNumberUtil::FIXED_LINE_OR_MOBILE;
    }

    QString callingCodeOf(const QString& regionCode) const override
    {
        const int code = util().GetCountryCodeForRegion(regionCode.toUpper().toStdString());
        return code > 0 ? QString::number(code) : QString();
    }

    QString regionOfCallingCode(const QString& callingCode) const override
    {
        bool ok = false;
        const int code = callingCode.toInt(&ok);
        if (!ok)
            return QString();
        std::string region;
        util().GetRegionCodeForCountryCode(code, &region);
        // "ZZ" is the library's mark for an unknown region; callers see an empty string instead.
        return region == "ZZ" || region.empty() ? QString() : QString::fromStdString(region);
    }

    QString internationalText(const QString& number, const QString& regionCode) const override
    {
        if (!isValidForRegion(number, regionCode))
            return QString();
        // Dereferenced below without a test: isValidForRegion() has already parsed the same text
        // with the same region.
        const auto parsed = parse(number, regionCode.toUpper().toStdString());
        std::string formatted;
        util().Format(*parsed, PhoneNumberUtil::INTERNATIONAL, &formatted);
        return QString::fromStdString(formatted);
    }

    QStringList supportedRegions() const override
    {
        // The set keeps the codes sorted, so the list comes out in alphabetical order.
        std::set<std::string> regions;
        util().GetSupportedRegions(&regions);
        QStringList list;
        for (const std::string& region : regions)
            list.append(QString::fromStdString(region));
        return list;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT PhoneNumberRules* mivoraPhoneNumberRules()
{
    static LibPhoneNumberRules rules;
    return &rules;
}
