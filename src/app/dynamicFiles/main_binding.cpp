#include "main_binding.h"

#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "login_controller.h"
#include "login_controls_controller.h"
#include "app_update_controller.h"
#include "account_otp_controller.h"
#include "sign_up_init_controller.h"
#include "sign_up_form_controller.h"
#include "forget_init_controller.h"
#include "forget_form_controller.h"
#include "home_page_controller.h"
#include "not_found_controller.h"
#include "splash_controller.h"
#include "walkthrough_controller.h"

namespace MainBinding {

void dependencies()
{
    auto& registry = ControllerRegistry::instance();
    registry.registerPermanent(new GlobalController);
    registry.registerPermanent(new DashboardController);
    // Screen controllers join here as their screens are built.
    registry.registerLazy<NotFoundController>();
    registry.registerLazy<CommonAreaController>();
    registry.registerLazy<SplashController>();
    registry.registerLazy<WalkthroughController>();
    registry.registerLazy<LoginController>();
    registry.registerLazy<AppUpdateController>();
    registry.registerLazy<SignUpInitController>();
    registry.registerLazy<SignUpOtpController>();
    registry.registerLazy<SignUpFormController>();
    registry.registerLazy<ForgetInitController>();
    registry.registerLazy<ForgetOtpController>();
    registry.registerLazy<ForgetFormController>();
    registry.registerLazy<HomePageController>();
    registry.registerLazy<LoginControlsController>();
}

} // namespace MainBinding
