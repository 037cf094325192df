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
    emit changed();
}

const std::vector<Theme::Role>& Theme::roles()
{
    static const std::vector<Role> table{
        {"primary", 0x466800, 0xA8D55D},
        {"onPrimary", 0xFFFFFF, 0x223600},
        {"primaryContainer", 0xC3F276, 0x344E00},
        {"onPrimaryContainer", 0x121F00, 0xC3F276},
        {"secondary", 0x596248, 0xC1CAAB},
        {"onSecondary", 0xFFFFFF, 0x2B331D},
        {"secondaryContainer", 0xDDE6C6, 0x414A32},
        {"onSecondaryContainer", 0x161E0A, 0xDDE6C6},
        {"tertiary", 0x705D00, 0xE9C314},
        {"onTertiary", 0xFFFFFF, 0x3B2F00},
        {"tertiaryContainer", 0xFFE174, 0x554500},
        {"onTertiaryContainer", 0x221B00, 0xFFE174},
        {"error", 0xBA1A1A, 0xFFB4AB},
        {"onError", 0xFFFFFF, 0x690005},
        {"errorContainer", 0xFFDAD6, 0x93000A},
        {"onErrorContainer", 0x410002, 0xFFDAD6},
        {"background", 0xFEFCF5, 0x1B1C18},
        {"onBackground", 0x1B1C18, 0xE4E3DB},
        {"surface", 0xFEFCF5, 0x1B1C18},
        {"onSurface", 0x1B1C18, 0xE4E3DB},
        {"surfaceVariant", 0xE1E4D4, 0x45483D},
        {"onSurfaceVariant", 0x45483D, 0xC5C8B9},
        {"outline", 0x75786C, 0x8F9285},
        {"outlineVariant", 0xC5C8B9, 0x45483D},
        {"shadow", 0x000000, 0x000000},
        {"scrim", 0x000000, 0x000000},
        {"inverseSurface", 0x30312C, 0xE4E3DB},
        {"onInverseSurface", 0xF2F1E9, 0x1B1C18},
        {"inversePrimary", 0xA8D55D, 0x466800},
        {"surfaceTint", 0x466800, 0xA8D55D},
    };
    return table;
}

QColor Theme::color(const QString& role) const
{
    for (const auto& r : roles()) {
        if (role == QLatin1String(r.name))
            return QColor(dark_ ? r.dark : r.light);
    }
    return {};
}

QVariantMap Theme::colors() const
{
    QVariantMap out;
    for (const auto& r : roles())
        out.insert(QLatin1String(r.name), QColor(dark_ ? r.dark : r.light));
    return out;
}

void Theme::switchThemeMode()
{
    ThemeService(common_utils::styleFlag("isDarkMode")).changeThemeMode();
}

void ThemeService::changeThemeMode() const
{
    Theme::instance().setDark(!isDarkMode_);
    common_utils::setStyleStorage("isDarkMode", !isDarkMode_);
}
