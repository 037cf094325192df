/*
 * Keeps a country and a typed national number together and judges the number against that country
 * whenever it is asked. The setters that take effect emit one shared signal, so the calling code,
 * the error text and both inputs are read again together. The error text stays empty until
 * setMasterContact has marked an edit, while masterContactValid judges the number whether or not
 * it was edited.
 */
#include "master_contact_controller.h"

#include "banner_service.h"
#include "build_settings.h"
#include "phone_number_validator.h"

using namespace Qt::StringLiterals;

namespace account_rules {

bool isMobileNumber(const QString& number, const QString& regionCode)
{
    return phone_numbers::isMobileNumber(number, regionCode);
}

} // namespace account_rules

void MasterContactController::setRegionCode(const QString& regionCode)
{
    if (regionCode.isEmpty() || regionCode == regionCode_)
        return;
    regionCode_ = regionCode;
    emit masterContactChanged();
}

void MasterContactController::setMasterContact(const QString& number)
{
    // The same text is ignored only after a first edit: "" set on an untouched field still marks
    // it edited and brings up the required message.
    if (number == masterContact_ && edited_)
        return;
    masterContact_ = number;
    edited_ = true;
    emit masterContactChanged();
}

void MasterContactController::fillMasterContact(const QString& number, const QString& regionCode)
{
    // edited_ keeps its value, so a fill after an edit still shows messages.
    masterContact_ = number;
    if (!regionCode.isEmpty())
        regionCode_ = regionCode;
    emit masterContactChanged();
}

QString MasterContactController::callingCode() const
{
    return phone_numbers::callingCodeOf(regionCode_);
}

QString MasterContactController::masterContactError() const
{
    if (!edited_)
        return {};
    // Tested before validity, so a number of spaces alone counts as missing, not invalid.
    if (masterContact_.trimmed().isEmpty())
        return u"This is Required"_s;
    if (!masterContactValid())
        return u"Invalid mobile phone number"_s;
    return {};
}

QString MasterContactController::masterContactDigits() const
{
    QString digits;
    for (const QChar c : masterContact_) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

bool MasterContactController::masterContactValid() const
{
    return account_rules::isMobileNumber(masterContact_, regionCode_);
}

void MasterContactController::refuseMasterContact(const QString& refusal)
{
    common_widgets::myMaterialBanner(refusal, u"error");
    emit masterContactRefused();
}

QString MasterContactController::samplePhone()
{
    return QString::fromUtf8(build_settings::samplePhone);
}
