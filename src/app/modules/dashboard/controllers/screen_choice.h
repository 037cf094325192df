// Choosing a screen of the screen table as the dashboard's menu does and telling when it has loaded, for the
// walks over every screen.
#pragma once

#include "controller_registry.h"
#include "dashboard_controller.h"
#include "list_controller.h"
#include "screen_table.h"
#include "tab_state.h"

#include <cstddef>

namespace screens {

// Shows the row's screen: its top tab, else its side-menu entry by title. False for a top screen the signed-in
// staff has no tab for.
inline bool chooseOnDashboard(DashboardController& dashboard, const Screen& row)
{
    if (row.placement == QStringLiteral("Top")) {
        const auto& top = dashboard.topScreens();
        for (std::size_t i = 0; i < top.size(); ++i) {
            if (top[i].id == row.screenId) {
                dashboard.topBottomSelected(static_cast<int>(i));
                return true;
            }
        }
        return false;
    }
    dashboard.globalRoutingControls(row.title);
    return true;
}

// The screen's controller is live and its selected tab (for a list) has its rows or its failure; a screen without
// a controller or not built yet has nothing to load.
inline bool hasLoaded(const Screen& row)
{
    if (!row.controller || !row.isBuilt())
        return true;
    if (!ControllerRegistry::instance().isLive(QString::fromLatin1(row.controller.name())))
        return false;
    auto* list = qobject_cast<ListController*>(row.controller.findIn(ControllerRegistry::instance()));
    if (!list)
        return true;
    TabState* tab = list->tab(list->selectedTab());
    return !tab || !tab->isLoading();
}

} // namespace screens
