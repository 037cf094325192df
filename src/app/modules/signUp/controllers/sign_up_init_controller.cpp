/*
 * Checks the master contact, asks the server for a code and stores the reply's id under "otpId",
 * where the clinic form later reads it for its own request. A refused contact, a failed request
 * and a successful reply end alike in the shared button's failure, because verification stops here
 * on the desktop.
 */
#include "sign_up_init_controller.h"

#include "account_otp_controller.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "form_actions.h"
#include "storage_utils.h"

using mivora::Json;
using namespace Qt::StringLiterals;

void SignUpInitController::saveFormData()
{
    requestCode();
}

QCoro::Task<> SignUpInitController::requestCode()
{
    common_utils::prepareButtonState(u"loading"_s);
    if (!masterContactValid()) {
        refuseMasterContact(u"Invalid Contact"_s);
        common_utils::apiFailButtonWork();
        co_return;
    }
    Json body{{"countryCode", callingCode().toStdString()}, {"regContact", masterContactDigits().toStdString()}};
    std::optional<Json> reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(u"entry/createOtp"_s, u"POST"_s, std::move(body), false);
    } catch (const std::exception&) {
        // The REST client has shown the failure.
    }
    if (!reply) {
        common_utils::apiFailButtonWork();
        co_return;
    }
    const Json& id = (*reply)["data"]["_id"];
    // Stored as text in either case: a numeric id of 42 is dumped as "42".
    common_utils::setMyStorage("otpId", id.is_string() ? id : Json(id.dump()));
    account_rules::phoneVerificationUnavailable();
}
