/*
 * Collects the clinic's details and registers the clinic. The navigation arguments are read first,
 * since their countryCode decides how the state and country fields are built. On saving, the
 * stored otpId, the form values and the arguments are merged into one request body, which is
 * handed to submitAccountForm.
 */
#include "sign_up_form_controller.h"

#include "account_otp_controller.h"
#include "app_pages.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "global_controller.h"
#include "record_coding.h"
#include "storage_utils.h"

using mivora::Json;
using namespace Qt::StringLiterals;

SignUpFormController::SignUpFormController() : form_(new FormModel(this)) {}

void SignUpFormController::onInit()
{
    args_ = account_rules::argumentMap(arguments());
    if (args_.isEmpty())
        account_rules::leaveWithoutArguments(this);
    // Built even without arguments: leaving is only queued, so the page can still read its form
    // until then.
    buildForm();
    Controller::onInit();
}

void SignUpFormController::buildForm()
{
    using namespace form_validators;
    using Kind = FormField::Kind;
    // Compared as text, so a number 91 and "91" both match, but "+91" does not.
    const bool india = args_.value(u"countryCode"_s).toString() == u"91";
    form_->add(u"businessName"_s, Kind::Text, u"Clinic Name"_s).rules({required()});
    form_->add(u"businessEmail"_s, Kind::Email, u"Clinic Email-Id"_s)
        .rules({required(), email()})
        .hintText(u"clinic@example.com"_s);
    form_->add(u"businessAddress"_s, Kind::Text, u"Clinic Address"_s).rules({required()});
    if (india) {
        QVariantList states;
        auto* items = ControllerRegistry::instance().find<GlobalController>().stateItems();
        for (int row = 0; row < items->rowCount(); ++row) {
            const QVariantMap item = items->get(row);
            // A missing value falls back to the label and a missing label to the value: a row with
            // only the label "Kerala" gives Kerala for both.
            const QVariant name = item.value(u"value"_s, item.value(u"label"_s));
            states << QVariantMap{{u"label"_s, item.value(u"label"_s, name)}, {u"value"_s, name}};
        }
        form_->add(u"businessState"_s, Kind::DropDown, u"State"_s).choices(states).rules({required()});
    } else {
        form_->add(u"businessState"_s, Kind::Text, u"Clinic State"_s).rules({required()});
    }
    form_->add(u"businessCountry"_s, Kind::Text, u"Clinic Country"_s)
        .initial(india ? u"India"_s : QString())
        .rules({required()});
    form_->add(u"referralCode"_s, Kind::Text, u"Referral Code"_s).initial(QString());
}

bool SignUpFormController::submit()
{
    return common_utils::outerPageValidation(this);
}

void SignUpFormController::saveFormData()
{
    registerClinic();
}

QCoro::Task<> SignUpFormController::registerClinic()
{
    Json body = Json::object();
    body["otpId"] = common_utils::getMyStorage("otpId").value_or(Json(""));
    const Json values = form_->values();
    for (const auto& [key, value] : values.items())
        body[key] = value;
    // Written last, so an argument replaces a form field of the same key; each goes out as text, a
    // number 91 as "91".
    for (auto it = args_.cbegin(); it != args_.cend(); ++it)
        body[it.key().toStdString()] = it.value().toString().toStdString();
    // What the request needs from the controller is already copied into body, and nothing after
    // the wait touches a member.
    co_await account_rules::submitAccountForm(u"entry/signUp"_s, std::move(body));
}
