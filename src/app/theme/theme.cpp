/*
 * Owns the running light or dark mode and switches it together with the stored flag.
 */
#include "theme.h"

#include "storage_utils.h"

Theme& Theme::instance()
{
    static Theme* theme = new Theme;
    return *theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*)
{
    Theme* theme = &instance();
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

void Theme::setDark(bool dark)
{
    if (dark_ == dark)
        return;
    dark_ = dark;
    // The colours switch before `changed` is emitted, so its listeners already read the new
    // shades.
    colors_->setDark(dark);
    emit changed();
}

void Theme::switchThemeMode()
{
    // The flip starts from the stored flag.
    ThemeService(common_utils::styleFlag("isDarkMode")).changeThemeMode();
}

void ThemeService::changeThemeMode() const
{
    Theme::instance().setDark(!isDarkMode_);
    common_utils::setStyleStorage("isDarkMode", !isDarkMode_);
}
