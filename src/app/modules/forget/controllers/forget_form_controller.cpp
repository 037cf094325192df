/*
 * Builds a form of two password fields, checks that both hold the same text and posts the result
 * together with the page's arguments. The first field's change handler keeps newPassword_ up to
 * date, and the second field's rule compares against it. A submit goes through the shared page
 * validation to saveFormData, which starts the request.
 */
#include "forget_form_controller.h"

#include "account_otp_controller.h"
#include "app_pages.h"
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
            // Reads newPassword_ when the rule runs, not when the form is built: "secret1" against
            // "secret2" gives the text, equal values give nullopt, which passes.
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
    Json body = form_->values();
    // Written after the form values, so an argument with the same key as a field wins; values of
    // other types go out as text.
    for (auto it = args_.cbegin(); it != args_.cend(); ++it)
        body[it.key().toStdString()] = it.value().toString().toStdString();
    co_await account_rules::submitAccountForm(u"entry/saveForgotPassword"_s, std::move(body));
}
