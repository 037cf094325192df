#include "main_binding.h"

#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "not_found_controller.h"
#include "screen_table.h"

namespace MainBinding {

void dependencies()
{
    auto& registry = ControllerRegistry::instance();
    registry.registerPermanent(new GlobalController);
    registry.registerPermanent(new DashboardController);
    registry.registerLazy<NotFoundController>();
    // Every screen's controller, from its row of the screen table.
    screens::registerControllers(registry);
}

} // namespace MainBinding
