#include "forget_form_controller.h"

#include "account_otp_controller.h"
#include "app_pages.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "form_actions.h"

using mivora::Json;
using namespace Qt::StringLiterals;

ForgetFormController::ForgetFormController() : form_(new FormModel(this))
{
    using namespace form_validators;
    form_->add(u"resetPasswordNew"_s, FormField::Kind::Password, u"New Password"_s)
        .rules({required(), minLength(6, u"Minimum 6 Characters Required"_s)})
        .hintText(u"******"_s)
        .onChange([this](FormField& field) {
            newPassword_ = field.value().toString();
            emit newPasswordChanged();
        });
    form_->add(u"resetPasswordConfirm"_s, FormField::Kind::Password, u"Confirm Password"_s)
        .rules({required(), custom([this](const QVariant& value) -> std::optional<QString> {
            if (value.toString() != newPassword_)
                return u"Password Mis-Match"_s;
            return std::nullopt;
        })})
        .hintText(u"******"_s);
}

void ForgetFormController::onInit()
{
    args_ = account_rules::argumentMap(arguments());
    if (args_.isEmpty())
        account_rules::leaveWithoutArguments(this);
    Controller::onInit();
}

void ForgetFormController::setPasswordHidden(bool hidden)
{
    if (hidden == isPasswordHidden_)
        return;
    isPasswordHidden_ = hidden;
    emit isPasswordHiddenChanged();
}

bool ForgetFormController::submit()
{
    return common_utils::outerPageValidation(this);
}

void ForgetFormController::saveFormData()
{
    savePassword();
}

QCoro::Task<> ForgetFormController::savePassword()
{
    common_utils::prepareButtonState(u"loading"_s);
    Json body = form_->values();
    for (auto it = args_.cbegin(); it != args_.cend(); ++it)
        body[it.key().toStdString()] = it.value().toString().toStdString();
    std::optional<Json> reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(u"entry/saveForgotPassword"_s, u"POST"_s, std::move(body), false);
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
