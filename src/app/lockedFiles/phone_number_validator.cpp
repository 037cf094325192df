#include "phone_number_validator.h"

#include <phonenumbers/phonenumberutil.h>

#include <QLocale>

#include <algorithm>
#include <set>
#include <string>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

PhoneNumberUtil& util()
{
    return *PhoneNumberUtil::GetInstance();
}

bool onlyNumberCharacters(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isDigit() || c == u' ' || c == u'-' || c == u'(' || c == u')' || c == u'.';
    });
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

} // namespace

namespace phone_numbers {

bool isValidForRegion(const QString& number, const QString& regionCode)
{
    const std::string region = regionCode.toUpper().toStdString();
    if (util().GetCountryCodeForRegion(region) == 0)
        return false;
    const auto parsed = parse(number, region);
    return parsed && util().IsValidNumberForRegion(*parsed, region);
}

bool isValidForCallingCode(const QString& number, const QString& callingCode)
{
    bool ok = false;
    const int code = callingCode.toInt(&ok);
    if (!ok || code <= 0)
        return false;
    const QString region = regionOfCallingCode(callingCode);
    if (region.isEmpty())
        return false;
    const auto parsed = parse(number, region.toStdString());
    return parsed && parsed->country_code() == code && util().IsValidNumber(*parsed);
}

QString callingCodeOf(const QString& regionCode)
{
    const int code = util().GetCountryCodeForRegion(regionCode.toUpper().toStdString());
    return code > 0 ? QString::number(code) : QString();
}

QString regionOfCallingCode(const QString& callingCode)
{
    bool ok = false;
    const int code = callingCode.toInt(&ok);
    if (!ok)
        return QString();
    std::string region;
    util().GetRegionCodeForCountryCode(code, &region);
    return region == "ZZ" || region.empty() ? QString() : QString::fromStdString(region);
}

QString internationalText(const QString& number, const QString& regionCode)
{
    if (!isValidForRegion(number, regionCode))
        return QString();
    const auto parsed = parse(number, regionCode.toUpper().toStdString());
    std::string formatted;
    util().Format(*parsed, PhoneNumberUtil::INTERNATIONAL, &formatted);
    return QString::fromStdString(formatted);
}

} // namespace phone_numbers

PhoneNumbers& PhoneNumbers::instance()
{
    static auto* numbers = new PhoneNumbers;
    return *numbers;
}

PhoneNumbers* PhoneNumbers::create(QQmlEngine*, QJSEngine*)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QVariantList PhoneNumbers::countries() const
{
    if (!countries_.isEmpty())
        return countries_;
    std::set<std::string> regions;
    util().GetSupportedRegions(&regions);
    struct Country {
        QString region;
        QString code;
        QString name;
    };
    std::vector<Country> list;
    for (const std::string& region : regions) {
        const QString regionCode = QString::fromStdString(region);
        const QLocale::Territory territory = QLocale::codeToTerritory(regionCode);
        const QString name = territory == QLocale::AnyTerritory ? regionCode : QLocale::territoryToString(territory);
        list.push_back({regionCode, phone_numbers::callingCodeOf(regionCode), name});
    }
    std::sort(list.begin(), list.end(), [](const Country& a, const Country& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    for (const Country& country : list) {
        countries_.append(QVariantMap{
            {QStringLiteral("regionCode"), country.region},
            {QStringLiteral("callingCode"), country.code},
            {QStringLiteral("name"), country.name},
            {QStringLiteral("id"), country.region},
            {QStringLiteral("searchValue"),
                QString(country.name.toLower() + u' ' + country.region.toLower() + u" +" + country.code)},
            {QStringLiteral("mainValue"), country.name},
            {QStringLiteral("subText"), QString(u'+' + country.code)},
        });
    }
    return countries_;
}

QString PhoneNumbers::digitsOf(const QString& number) const
{
    QString digits;
    for (QChar c : number) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

QValidator::State PhoneNumberValidator::validate(QString& input, int&) const
{
    if (!onlyNumberCharacters(input))
        return Invalid;
    int digits = 0;
    for (QChar c : input)
        digits += c.isDigit() ? 1 : 0;
    // No national number is longer than 17 digits.
    if (digits > 17)
        return Invalid;
    return phone_numbers::isValidForRegion(input, regionCode_) ? Acceptable : Intermediate;
}

void PhoneNumberValidator::setRegionCode(const QString& regionCode)
{
    if (regionCode_ == regionCode)
        return;
    regionCode_ = regionCode;
    emit regionCodeChanged();
    emit changed();
}
