#pragma once

#include <QRect>
#include <QSize>

#include <algorithm>

namespace host_window {

// The smallest window at which every screen still lays out (side menu, list tabs, the form page's grid).
inline constexpr QSize minimumSize{800, 560};

// The first window's place: `wanted` (size and offset from the top-left of the available area) shrunk to the
// available area (never below `minimum` unless the area itself is smaller) and moved inside it.
inline QRect fitWithin(const QRect& wanted, const QRect& available, QSize minimum = minimumSize)
{
    if (!available.isValid())
        return wanted;
    const int width = std::min(std::max(wanted.width(), minimum.width()), available.width());
    const int height = std::min(std::max(wanted.height(), minimum.height()), available.height());
    const int x = std::clamp(available.left() + wanted.left(), available.left(), available.right() + 1 - width);
    const int y = std::clamp(available.top() + wanted.top(), available.top(), available.bottom() + 1 - height);
    return {x, y, width, height};
}

} // namespace host_window
