#pragma once

#include <QString>
#include <QStringList>

// The telephone-number rules (libphonenumber). They live in a library of their own in the data folder, loaded
// when a number is first checked. A number is the national part as typed; a region is "IN", "US", ...
class PhoneNumberRules {
public:
    virtual ~PhoneNumberRules() = default;
    virtual bool isValidForRegion(const QString& number, const QString& regionCode) const = 0;
    virtual bool isValidForCallingCode(const QString& number, const QString& callingCode) const = 0;
    // A valid number of the region that is a mobile number (or may be one).
    virtual bool isMobileNumber(const QString& number, const QString& regionCode) const = 0;
    virtual QString callingCodeOf(const QString& regionCode) const = 0;
    virtual QString regionOfCallingCode(const QString& callingCode) const = 0;
    virtual QString internationalText(const QString& number, const QString& regionCode) const = 0;
    virtual QStringList supportedRegions() const = 0;
};

namespace phone_numbers {

// The library's file name (without prefix and suffix) and its one entry, a `PhoneNumberRules* ()`.
inline const QString rulesLibraryName = QStringLiteral("mivora_phone_numbers");
inline constexpr char rulesFactorySymbol[] = "mivoraPhoneNumberRules";

// The rules, loaded on the first call; where the library cannot be loaded, rules that accept no number.
const PhoneNumberRules& rules();

} // namespace phone_numbers
