#include "session_actions.h"

#include "app_pages.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "json_store.h"
#include "project_constants.h"
#include "sign_in_session.h"

namespace dynamic_utils {

void localLogoutAction()
{
    // Requests still on their way were sent with the token that goes now: their replies show nothing.
    sign_in_session::end();
    mivora::JsonStore::container(project_constants::mainStore).erase();
    auto& registry = ControllerRegistry::instance();
    auto& global = registry.find<GlobalController>();
    global.setButtonState(QStringLiteral("idle"));
    // The member's record goes too: a failed staff load after the next sign-in must not act with its rights.
    global.forgetStaff();
    registry.find<DashboardController>().logOutHelper();
    Navigator::instance().replaceAll(QStringLiteral("/splash"));
}

} // namespace dynamic_utils
