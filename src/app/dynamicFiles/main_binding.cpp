#include "main_binding.h"

#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "not_found_controller.h"

namespace MainBinding {

void dependencies()
{
    auto& registry = ControllerRegistry::instance();
    registry.registerPermanent(new GlobalController);
    registry.registerPermanent(new DashboardController);
    // Screen controllers join here as their screens are built.
    registry.registerLazy<NotFoundController>();
    registry.registerLazy<CommonAreaController>();
}

} // namespace MainBinding
