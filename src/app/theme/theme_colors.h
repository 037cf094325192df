#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>

// The colour roles of the running theme, one typed property each (`Theme.colors.primary`). Every property
// changes with the theme mode.
class ThemeColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read through Theme.colors")
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor scrimVeil READ scrimVeil NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY changed)
    // Status and marker colours beside the scheme (the same in both modes unless two values are given).
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
    Q_PROPERTY(QColor info READ info NOTIFY changed)
    Q_PROPERTY(QColor dangerSoft READ dangerSoft NOTIFY changed)
    Q_PROPERTY(QColor notice READ notice NOTIFY changed)
    Q_PROPERTY(QColor onNotice READ onNotice NOTIFY changed)
    Q_PROPERTY(QColor skeleton READ skeleton NOTIFY changed)
    Q_PROPERTY(QColor inactive READ inactive NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor inkOnLight READ inkOnLight NOTIFY changed)
    Q_PROPERTY(QColor cabinMedicine READ cabinMedicine NOTIFY changed)
    Q_PROPERTY(QColor sachitMedicine READ sachitMedicine NOTIFY changed)
    Q_PROPERTY(QColor otherMedicine READ otherMedicine NOTIFY changed)
    Q_PROPERTY(QColor indigo READ indigo NOTIFY changed)
    Q_PROPERTY(QColor sideMarker READ sideMarker NOTIFY changed)
    Q_PROPERTY(QColor fieldLine READ fieldLine NOTIFY changed)
public:
    explicit ThemeColors(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    bool dark() const { return dark_; }
    void setDark(bool dark);

    QColor primary() const { return pick(0x466800, 0xA8D55D); }
    QColor onPrimary() const { return pick(0xFFFFFF, 0x223600); }
    QColor primaryContainer() const { return pick(0xC3F276, 0x344E00); }
    QColor onPrimaryContainer() const { return pick(0x121F00, 0xC3F276); }
    QColor secondary() const { return pick(0x596248, 0xC1CAAB); }
    QColor onSecondary() const { return pick(0xFFFFFF, 0x2B331D); }
    QColor secondaryContainer() const { return pick(0xDDE6C6, 0x414A32); }
    QColor onSecondaryContainer() const { return pick(0x161E0A, 0xDDE6C6); }
    QColor tertiary() const { return pick(0x705D00, 0xE9C314); }
    QColor onTertiary() const { return pick(0xFFFFFF, 0x3B2F00); }
    QColor tertiaryContainer() const { return pick(0xFFE174, 0x554500); }
    QColor onTertiaryContainer() const { return pick(0x221B00, 0xFFE174); }
    QColor error() const { return pick(0xBA1A1A, 0xFFB4AB); }
    QColor onError() const { return pick(0xFFFFFF, 0x690005); }
    QColor errorContainer() const { return pick(0xFFDAD6, 0x93000A); }
    QColor onErrorContainer() const { return pick(0x410002, 0xFFDAD6); }
    QColor background() const { return pick(0xFEFCF5, 0x1B1C18); }
    QColor onBackground() const { return pick(0x1B1C18, 0xE4E3DB); }
    QColor surface() const { return pick(0xFEFCF5, 0x1B1C18); }
    QColor onSurface() const { return pick(0x1B1C18, 0xE4E3DB); }
    QColor surfaceVariant() const { return pick(0xE1E4D4, 0x45483D); }
    QColor onSurfaceVariant() const { return pick(0x45483D, 0xC5C8B9); }
    QColor outline() const { return pick(0x75786C, 0x8F9285); }
    QColor outlineVariant() const { return pick(0xC5C8B9, 0x45483D); }
    QColor shadow() const { return pick(0x000000, 0x000000); }
    QColor scrim() const { return pick(0x000000, 0x000000); }
    // What dialogs, drawers and sheets lay over the page: dark in both modes, at 60 %.
    QColor scrimVeil() const
    {
        QColor veil = pick(0x303030, 0x000000);
        veil.setAlphaF(0.6F);
        return veil;
    }
    QColor inverseSurface() const { return pick(0x30312C, 0xE4E3DB); }
    QColor onInverseSurface() const { return pick(0xF2F1E9, 0x1B1C18); }
    QColor inversePrimary() const { return pick(0xA8D55D, 0x466800); }
    QColor surfaceTint() const { return pick(0x466800, 0xA8D55D); }

    // The ring of a focused control drawn over the page, card or drawer around it.
    QColor focusRing() const { return pick(0x466800, 0xC3F276); }
    QColor success() const { return pick(0x2E7D32, 0x2E7D32); }
    QColor warning() const { return pick(0xFB8C00, 0xFB8C00); }
    QColor danger() const { return pick(0xB71C1C, 0xB71C1C); }
    // Blue marks, such as a full day's badge.
    QColor info() const { return pick(0x1565C0, 0x1565C0); }
    QColor dangerSoft() const { return pick(0xEF9A9A, 0xEF9A9A); }
    QColor notice() const { return pick(0xFFE14D, 0xFFE14D); }
    QColor onNotice() const { return pick(0x3B2F00, 0x3B2F00); }
    QColor skeleton() const { return pick(0xE0E0E0, 0x3A3D36); }
    QColor inactive() const { return pick(0x9E9E9E, 0x9E9E9E); }
    QColor muted() const { return pick(0x5F5F5F, 0x5F5F5F); }
    QColor inkOnLight() const { return pick(0x1C1B1F, 0x1C1B1F); }
    // Medicine kinds, drawn as text and borders on the page: each mode has its own shade.
    QColor cabinMedicine() const { return pick(0x2E7D32, 0x81C784); }
    QColor sachitMedicine() const { return pick(0x9A5B00, 0xFF8F00); }
    QColor otherMedicine() const { return pick(0x616161, 0xA6A6A6); }
    // A filled button's indigo, written in white in both modes.
    QColor indigo() const { return pick(0x3F51B5, 0x3F51B5); }
    // The side menu's marker of the current and the hovered screen: the tertiary shade that stands out against
    // the menu (secondary) and a hovered row (primary) in each mode; the tertiary itself matches the menu.
    QColor sideMarker() const { return pick(0xFFE174, 0x554500); }
    // The line under a text field without focus: the scheme's outline, where the style's hint colour falls
    // short of 3:1 against the page.
    QColor fieldLine() const { return pick(0x75786C, 0x8F9285); }

signals:
    void changed();

private:
    QColor pick(QRgb light, QRgb dark) const { return QColor(dark_ ? dark : light); }
    bool dark_ = true;
};
