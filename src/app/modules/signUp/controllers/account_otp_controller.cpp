#include "account_otp_controller.h"

#include "app_pages.h"
#include "banner_service.h"
#include "form_actions.h"

#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace account_rules {

void phoneVerificationUnavailable()
{
    common_widgets::myMaterialBanner(u"Phone Verification is Supported on Mobile Apps only"_s, u"error");
    common_utils::apiFailButtonWork();
}

QVariantMap argumentMap(const QVariant& arguments)
{
    return arguments.toMap();
}

void leaveWithoutArguments(QObject* context)
{
    QMetaObject::invokeMethod(context, [] { Navigator::instance().back(); }, Qt::QueuedConnection);
}

} // namespace account_rules

void AccountOtpController::onInit()
{
    args_ = account_rules::argumentMap(arguments());
    if (args_.isEmpty())
        account_rules::leaveWithoutArguments(this);
    Controller::onInit();
}

void AccountOtpController::onClose()
{
    common_utils::prepareButtonState(u"idle"_s);
    Controller::onClose();
}

void AccountOtpController::setOtpCode(const QString& code)
{
    if (code == otpCode_)
        return;
    otpCode_ = code;
    emit otpCodeChanged();
    if (otpCode_.size() == 6)
        saveFormData();
}

void AccountOtpController::saveFormData()
{
    common_utils::prepareButtonState(u"loading"_s);
    if (otpCode_.size() != 6)
        return;
    account_rules::phoneVerificationUnavailable();
}
