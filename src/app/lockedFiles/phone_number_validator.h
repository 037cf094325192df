#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QValidator>
#include <QVariantList>

// Telephone numbers checked with libphonenumber. A number is the national part as typed (spaces, dashes and
// brackets allowed) together with a region ("IN") or a calling code ("91").
namespace phone_numbers {

// The country a phone field starts on, and its calling code: known without loading the rules, so a page that
// only shows an empty field loads none.
inline const QString initialRegion = QStringLiteral("IN");
inline const QString initialCallingCode = QStringLiteral("91");

// Whether the number is a valid number of the region ("IN", "US", ...); false for an unknown region.
bool isValidForRegion(const QString& number, const QString& regionCode);
// Whether the number is valid after "+<calling code>" (any region sharing the code).
bool isValidForCallingCode(const QString& number, const QString& callingCode);
// Whether the number is a mobile number of the region (or may be one).
bool isMobileNumber(const QString& number, const QString& regionCode);
// "91" for "IN"; "" for an unknown region.
QString callingCodeOf(const QString& regionCode);
// The main region of a calling code ("IN" for "91"); "" when none.
QString regionOfCallingCode(const QString& callingCode);
// "+91 98765 43210" style international text of a valid number; "" otherwise.
QString internationalText(const QString& number, const QString& regionCode);

} // namespace phone_numbers

// The country list and checks for QML.
class PhoneNumbers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Every supported region as {regionCode, callingCode, name, searchValue, mainValue, subText}, by name.
    Q_PROPERTY(QVariantList countries READ countries CONSTANT)
public:
    static PhoneNumbers& instance();
    static PhoneNumbers* create(QQmlEngine*, QJSEngine*);

    QVariantList countries() const;
    Q_INVOKABLE bool isValid(const QString& number, const QString& regionCode) const
    {
        return phone_numbers::isValidForRegion(number, regionCode);
    }
    Q_INVOKABLE QString callingCode(const QString& regionCode) const { return phone_numbers::callingCodeOf(regionCode); }
    Q_INVOKABLE QString regionOf(const QString& callingCode) const
    {
        return phone_numbers::regionOfCallingCode(callingCode);
    }
    // The typed number reduced to its digits (what the forms store).
    Q_INVOKABLE QString digitsOf(const QString& number) const;

private:
    PhoneNumbers() = default;
    mutable QVariantList countries_;
};

// A text-field validator: Acceptable for a valid number of `regionCode`, Intermediate while it may still
// become one (digits and separators only, not too long), Invalid for any other character.
class PhoneNumberValidator : public QValidator {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString regionCode READ regionCode WRITE setRegionCode NOTIFY regionCodeChanged)
public:
    explicit PhoneNumberValidator(QObject* parent = nullptr) : QValidator(parent) {}

    State validate(QString& input, int& position) const override;

    QString regionCode() const { return regionCode_; }
    void setRegionCode(const QString& regionCode);

signals:
    void regionCodeChanged();

private:
    QString regionCode_ = QStringLiteral("IN");
};
