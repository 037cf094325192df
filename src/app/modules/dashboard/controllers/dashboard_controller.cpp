#include "dashboard_controller.h"

#include "controller_registry.h"
#include "global_controller.h"

bool DashboardController::prepareMenu()
{
    if (!ControllerRegistry::instance().find<GlobalController>().staffInfo())
        return false;
    menuReady_ = true;
    ++menuBuildCount_;
    emit menuChanged();
    return true;
}

void DashboardController::logOutHelper()
{
    selectedIndex_ = 0;
    emit menuChanged();
}
