/*
 * Switches the shade of the colour roles and notifies their bindings.
 */
#include "theme_colors.h"

void ThemeColors::setDark(bool dark)
{
    if (dark_ == dark)
        return;
    dark_ = dark;
    emit changed();
}
