// Choosing a dashboard screen of the screen table as its menu does, for the walks over every screen.
#pragma once

#include "dashboard_controller.h"
#include "screen_table.h"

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

} // namespace screens
