/*
 * Holds the code typed on the account pages and the helpers that the sign-up pages share. Each new
 * code goes through setOtpCode, and one of six characters leads on to saveFormData, which ends in
 * the mobile-only warning. The helpers read the navigation arguments, leave a page that has none
 * and send the final form, driving the one shared button as they go.
 */
#include "account_otp_controller.h"

#include "app_pages.h"
#include "banner_service.h"
#include "basic_api_provider.h"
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
    // Queued, so the caller's onInit finishes first; Qt drops the call if context is destroyed
    // before it runs.
    QMetaObject::invokeMethod(context, [] { Navigator::instance().back(); }, Qt::QueuedConnection);
}

// Both parameters are taken by value because the coroutine frame must own them while the request
// is awaited.
QCoro::Task<> submitAccountForm(QString operation, mivora::Json body)
{
    common_utils::prepareButtonState(u"loading"_s);
    std::optional<mivora::Json> reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(operation, u"POST"_s, std::move(body), false);
    } catch (const std::exception&) {
        // The REST client has shown the failure.
    }
    if (!reply) {
        common_utils::apiFailButtonWork();
        co_return;
    }
    common_utils::prepareButtonState(u"success"_s);
    common_widgets::myMaterialBanner(*reply, u"success");
    Navigator::instance().replaceAll(u"/login"_s);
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
    // Setting the same code again does not submit twice: going from "12345" to "123456" saves
    // once, and a second "123456" stops here.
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
