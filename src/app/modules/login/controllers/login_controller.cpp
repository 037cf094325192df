/*
 * Validates the sign-in form, posts the credentials with the device information and, on a
 * plausible token, opens the dashboard. Both signIn and demoCredentials go through the shared page
 * validation, which leads to saveFormData and from there to attempt. signingIn_ spans the whole
 * attempt and blocks a second one, so each exit that still has a controller clears it.
 */
#include "login_controller.h"

#include "app_pages.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "global_controller.h"
#include "my_device_info.h"
#include "session_utils.h"
#include "storage_utils.h"

using mivora::Json;
using namespace Qt::StringLiterals;

LoginController::LoginController()
    : form_(new FormModel(this))
{
    using namespace form_validators;
    form_->add(u"loginUserName"_s, FormField::Kind::Number, u"User Contact"_s)
        .rules({numeric(), minLength(6, invalidNumberText)})
        .hintText(samplePhone())
        .digits();
    form_->add(u"loginPassword"_s, FormField::Kind::Password, u"Password"_s).rules({required()}).hintText(u"******"_s);
}

void LoginController::setPasswordHidden(bool hidden)
{
    if (hidden == isPasswordHidden_)
        return;
    isPasswordHidden_ = hidden;
    emit isPasswordHiddenChanged();
}

void LoginController::setSigningIn(bool running)
{
    if (running == signingIn_)
        return;
    signingIn_ = running;
    emit signingInChanged();
}

void LoginController::signIn()
{
    if (signingIn_)
        return;
    common_utils::outerPageValidation(this);
}

void LoginController::saveFormData()
{
    // Tested again because this method can also be reached without signIn, as by way of
    // demoCredentials.
    if (signingIn_)
        return;
    attempt();
}

void LoginController::demoCredentials()
{
    if (signingIn_)
        return;
    fillMasterContact(QString::fromUtf8(build_settings::demoContact), u"IN"_s);
    // The fields are filled before the validation below, which then treats them like typed input.
    form_->field(u"loginUserName"_s)->edit(QString::fromUtf8(build_settings::demoUser));
    form_->field(u"loginPassword"_s)->edit(QString::fromUtf8(build_settings::demoPassword));
    common_utils::outerPageValidation(this);
}

void LoginController::forgotPassword()
{
    common_widgets::myMaterialBanner(u"Forgot Password is Supported on Mobile Apps only"_s, u"warning");
}

void LoginController::registerClinic()
{
    common_widgets::myMaterialBanner(u"SignUp is Supported on Mobile Apps only"_s, u"warning");
}

QCoro::Task<> LoginController::attempt()
{
    const QPointer<LoginController> self(this);
    // Set before the first suspension, so a second press during the wait finds it already true.
    setSigningIn(true);
    common_utils::prepareButtonState(u"loading"_s);
    if (!masterContactValid()) {
        refuseMasterContact(u"Invalid Master Contact"_s);
        common_utils::apiFailButtonWork();
        setSigningIn(false);
        co_return;
    }

    Json deviceInfo = co_await MyDeviceInfo::initPlatformState();
    // The controller was destroyed while the device information was gathered, so its members must
    // not be touched.
    if (!self)
        co_return;
    Json body = Json::object();
    body["deviceInfo"] = std::move(deviceInfo);
    body["loginType"] = "Admin";
    body["countryCode"] = callingCode().toStdString();
    body["regContact"] = masterContactDigits().toStdString();
    const Json values = form_->values();
    for (const auto& [key, value] : values.items())
        body[key] = value;

    std::optional<Json> reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(u"entry/signIn"_s, u"POST"_s, std::move(body), false);
    } catch (const std::exception&) {
        // The REST client has shown the failure.
    }
    // An empty optional means the request threw. The button helpers do not need the controller and
    // run in any case; only the flag depends on self.
    if (!reply) {
        common_utils::apiFailButtonWork();
        if (self)
            self->setSigningIn(false);
        co_return;
    }

    const Json& token = (*reply)["data"];
    // Checked before anything is kept, so a reply without a usable token leaves the storage and
    // the current page alone.
    if (!common_utils::isPlausibleToken(token)) {
        // Nothing is stored and the page keeps what was typed.
        common_widgets::myMaterialBanner(QString::fromUtf16(api_utils::invalidServerReply), u"error");
        common_utils::apiFailButtonWork();
        if (self)
            self->setSigningIn(false);
        co_return;
    }
    common_utils::prepareButtonState(u"success"_s);
    // Stored before the initial data load and the page change, so whatever they read from storage
    // is the new token.
    common_utils::setMyStorage("token", token);
    ControllerRegistry::instance().find<GlobalController>().startInitData();
    Navigator::instance().replaceAll(u"/dashboard"_s);
    // Replacing the pages may have destroyed this controller, so self is tested once more.
    if (self)
        self->setSigningIn(false);
}
