#include "phone_number_validator.h"

#include "phone_number_rules.h"

#include <mivora/library_loader.h>

#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

bool onlyNumberCharacters(const QString& text)
{
    // An empty text passes, and so does a digit of any script, since QChar::isDigit() is not
    // limited to 0-9. A plus sign fails, so "+91 98765" is refused.
    return std::all_of(text.cbegin(), text.cend(),
        [](QChar c) { return c.isDigit() || c == u' ' || c == u'-' || c == u'(' || c == u')' || c == u'.'; });
}

// What stands in when the rules' library is missing from the data folder: no number is valid.
class NoRules : public PhoneNumberRules {
public:
    bool isValidForRegion(const QString&, const QString&) const override { return false; }
    bool isValidForCallingCode(const QString&, const QString&) const override { return false; }
    bool isMobileNumber(const QString&, const QString&) const override { return false; }
    QString callingCodeOf(const QString&) const override { return {}; }
    QString regionOfCallingCode(const QString&) const override { return {}; }
    QString internationalText(const QString&, const QString&) const override { return {}; }
    QStringList supportedRegions() const override { return {}; }
};

bool hasDigit(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

const PhoneNumberRules* loadRules()
{
    static const int anchor = 0;
    if (const PhoneNumberRules* loaded = mivora::engine::loadInterfaceBeside<PhoneNumberRules>(
            &anchor, phone_numbers::rulesLibraryName, phone_numbers::rulesFactorySymbol, "phone numbers"))
        return loaded;
    // Static because rules() keeps the pointer for the rest of the run; the result is never null,
    // which lets rules() dereference it unchecked.
    static const NoRules none;
    return &none;
}

} // namespace

namespace phone_numbers {

const PhoneNumberRules& rules()
{
    static const PhoneNumberRules* const loaded = loadRules();
    return *loaded;
}

// Without a digit nothing is a number: a field shown empty loads no rules.
bool isValidForRegion(const QString& number, const QString& regionCode)
{
    if (!hasDigit(number))
        return false;
    return rules().isValidForRegion(number, regionCode);
}

bool isValidForCallingCode(const QString& number, const QString& callingCode)
{
    if (!hasDigit(number))
        return false;
    return rules().isValidForCallingCode(number, callingCode);
}

bool isMobileNumber(const QString& number, const QString& regionCode)
{
    if (!hasDigit(number))
        return false;
    return rules().isMobileNumber(number, regionCode);
}

QString callingCodeOf(const QString& regionCode)
{
    // The starting region is answered from the constants, so "IN" gives "91" even when the rules
    // cannot be loaded.
    if (regionCode == initialRegion)
        return initialCallingCode;
    return rules().callingCodeOf(regionCode);
}

QString regionOfCallingCode(const QString& callingCode)
{
    return rules().regionOfCallingCode(callingCode);
}

QString internationalText(const QString& number, const QString& regionCode)
{
    return rules().internationalText(number, regionCode);
}

} // namespace phone_numbers

PhoneNumbers& PhoneNumbers::instance()
{
    static auto* numbers = new PhoneNumbers;
    return *numbers;
}

PhoneNumbers* PhoneNumbers::create(QQmlEngine*, QJSEngine*)
{
    // The engine would otherwise be free to delete an object that C++ callers share through
    // instance().
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QVariantList PhoneNumbers::countries() const
{
    if (!countries_.isEmpty())
        return countries_;
    struct Country {
        QString region;
        QString code;
        QString name;
    };
    std::vector<Country> list;
    for (const QString& regionCode : phone_numbers::rules().supportedRegions()) {
        const QLocale::Territory territory = QLocale::codeToTerritory(regionCode);
        // A region code that Qt does not know is shown as its own name, so the entry still has a
        // text to sort and search by.
        const QString name = territory == QLocale::AnyTerritory ? regionCode : QLocale::territoryToString(territory);
        list.push_back({regionCode, phone_numbers::callingCodeOf(regionCode), name});
    }
    std::sort(list.begin(), list.end(),
        [](const Country& a, const Country& b) { return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0; });
    // The search text is lower case and joins name, region and code: India becomes "india in +91",
    // so a lower-case search can match any of the three.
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

// Characters are checked first, then length, then the rules. "98765 43210" counts as 10 digits, as
// separators are not counted. An empty input is Intermediate and does not load the rules, so a
// field can be cleared.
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
    // This is QValidator's own signal, telling the text field that the text it already holds may
    // now be judged differently; regionCodeChanged only serves the property.
    emit changed();
}
