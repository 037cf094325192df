#pragma once

#include "controller.h"
#include "phone_number_validator.h"

#include <QString>

// A page with the clinic's master contact: the country (region code, "IN" at first) and the national number
// as typed. The field's own message follows the number once it has been edited.
class MasterContactController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString regionCode READ regionCode WRITE setRegionCode NOTIFY masterContactChanged)
    Q_PROPERTY(QString masterContact READ masterContact WRITE setMasterContact NOTIFY masterContactChanged)
    Q_PROPERTY(QString callingCode READ callingCode NOTIFY masterContactChanged)
    Q_PROPERTY(QString masterContactError READ masterContactError NOTIFY masterContactChanged)
    Q_PROPERTY(QString samplePhone READ samplePhone CONSTANT)
public:
    using Controller::Controller;

    QString regionCode() const { return regionCode_; }
    void setRegionCode(const QString& regionCode);
    QString masterContact() const { return masterContact_; }
    // An edit by the person: the field's message shows from now on.
    void setMasterContact(const QString& number);
    // Sets the number and country without counting as an edit.
    void fillMasterContact(const QString& number, const QString& regionCode);
    // "91" for India.
    QString callingCode() const;
    QString masterContactError() const;
    // The national number reduced to its digits.
    QString masterContactDigits() const;
    // Whether the number is a mobile number of the chosen country.
    bool masterContactValid() const;
    static QString samplePhone();
    // A send its check refused for the number: the error banner `refusal`, and the keyboard on the number.
    void refuseMasterContact(const QString& refusal);

signals:
    void masterContactChanged();
    // The page's number field takes the keyboard.
    void masterContactRefused();

private:
    QString regionCode_ = phone_numbers::initialRegion;
    QString masterContact_;
    bool edited_ = false;
};

namespace account_rules {
// Whether `number` is a mobile number (or a number that may be one) of the region, by the numbering rules.
bool isMobileNumber(const QString& number, const QString& regionCode);
} // namespace account_rules
