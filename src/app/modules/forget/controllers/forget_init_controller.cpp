/*
 * Collects a contact number and asks the server for a one-time code for it. Validation of the form
 * leads to saveFormData, which starts requestCode; that adds the master contact of the base class
 * to the form values and posts both.
 */
#include "forget_init_controller.h"

#include "account_otp_controller.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "form_actions.h"

using mivora::Json;
using namespace Qt::StringLiterals;

ForgetInitController::ForgetInitController() : form_(new FormModel(this))
{
    using namespace form_validators;
    form_->add(u"staffContact"_s, FormField::Kind::Number, u"User Contact"_s)
        .rules({numeric(), minLength(6, invalidNumberText)})
        .hintText(samplePhone())
        .digits();
}

bool ForgetInitController::submit()
{
    return common_utils::outerPageValidation(this);
}

void ForgetInitController::saveFormData()
{
    requestCode();
}

QCoro::Task<> ForgetInitController::requestCode()
{
    common_utils::prepareButtonState(u"loading"_s);
    // The master contact is not a field of form_, so it is tested here, before anything is sent.
    if (!masterContactValid()) {
        refuseMasterContact(u"Invalid Master Contact"_s);
        common_utils::apiFailButtonWork();
        co_return;
    }
    Json body{{"skipMiddleWare", true}, {"countryCode", callingCode().toStdString()},
        {"regContact", masterContactDigits().toStdString()}};
    const Json values = form_->values();
    for (const auto& [key, value] : values.items())
        body[key] = value;
    bool sent = false;
    try {
        co_await BasicApiProvider::jsonApi(u"entry/createForgotOtp"_s, u"POST"_s, std::move(body), false);
        sent = true;
    } catch (const std::exception&) {
        // The REST client has shown the failure.
    }
    // The flag carries the outcome out of the try block; a failed request puts the button back so
    // that the user can try again.
    if (!sent) {
        common_utils::apiFailButtonWork();
        co_return;
    }
    account_rules::phoneVerificationUnavailable();
}
