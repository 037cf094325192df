#pragma once

#include "theme_colors.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>

// Sizes of the shared list and frame controls, in logical pixels.
class ThemeSizes : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int barHeight READ barHeight CONSTANT)
    Q_PROPERTY(int bannerBand READ bannerBand CONSTANT)
    Q_PROPERTY(int floatingButton READ floatingButton CONSTANT)
    Q_PROPERTY(int control READ control CONSTANT)
    Q_PROPERTY(int icon READ icon CONSTANT)
    Q_PROPERTY(int drawerWidth READ drawerWidth CONSTANT)
    Q_PROPERTY(int gap READ gap CONSTANT)
    Q_PROPERTY(int margin READ margin CONSTANT)
    Q_PROPERTY(int rowPadding READ rowPadding CONSTANT)
    Q_PROPERTY(int radius READ radius CONSTANT)
    Q_PROPERTY(int filterRadius READ filterRadius CONSTANT)
    Q_PROPERTY(int avatar READ avatar CONSTANT)
    Q_PROPERTY(int loaderRow READ loaderRow CONSTANT)
    Q_PROPERTY(int placeholderRow READ placeholderRow CONSTANT)
    Q_PROPERTY(int headingText READ headingText CONSTANT)
    Q_PROPERTY(int titleText READ titleText CONSTANT)
    Q_PROPERTY(int bodyText READ bodyText CONSTANT)
    Q_PROPERTY(int smallText READ smallText CONSTANT)
    Q_PROPERTY(int captionText READ captionText CONSTANT)
public:
    using QObject::QObject;

    // The tab bar and the app bar of a list screen.
    int barHeight() const { return 50; }
    // The band across the window's top where banners show, over pages, popups and drawers alike.
    int bannerBand() const { return 48; }
    // The round floating buttons ("Add New", "Filter").
    int floatingButton() const { return 56; }
    // Search fields, filter buttons and other one-line controls.
    int control() const { return 48; }
    int icon() const { return 24; }
    // The filter drawer at most (narrow windows take 80 % of their width).
    int drawerWidth() const { return 320; }
    // Space between neighbouring controls, and around groups of them.
    int gap() const { return 8; }
    int margin() const { return 16; }
    // Inside list rows: before the leading avatar, after the trailing button, between the parts.
    int rowPadding() const { return 12; }
    int radius() const { return 8; }
    int filterRadius() const { return 10; }
    // Avatars and thumbnails of list rows.
    int avatar() const { return 40; }
    int loaderRow() const { return 56; }
    int placeholderRow() const { return 72; }
    // Text: drawer headings, row titles and tab labels, body, secondary lines, captions.
    int headingText() const { return 20; }
    int titleText() const { return 16; }
    int bodyText() const { return 14; }
    int smallText() const { return 13; }
    int captionText() const { return 12; }
};

// The running theme mode and its colours. QML reads `Theme.dark` and `Theme.colors.<role>` (typed); every
// binding redraws when the mode switches.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(ThemeColors* colors READ colors CONSTANT)
    Q_PROPERTY(ThemeSizes* sizes READ sizes CONSTANT)
public:
    static Theme& instance();
    static Theme* create(QQmlEngine*, QJSEngine*);

    bool dark() const { return dark_; }
    void setDark(bool dark);
    ThemeColors* colors() const { return colors_; }
    ThemeSizes* sizes() const { return sizes_; }

    // The settings drawer's switch: flips the running theme and stores the choice.
    Q_INVOKABLE void switchThemeMode();

signals:
    void changed();

private:
    Theme()
        : colors_(new ThemeColors(this))
    {
    }
    bool dark_ = true;
    ThemeColors* colors_;
    ThemeSizes* sizes_ = new ThemeSizes(this);
};

// Holds the dark-mode value it was made with; `changeThemeMode` switches the running theme away from it and
// stores the opposite value. The held value never changes: make a new one from the store for the next switch.
class ThemeService {
public:
    explicit ThemeService(bool isDarkMode)
        : isDarkMode_(isDarkMode)
    {
    }
    void changeThemeMode() const;
    bool isDarkMode() const { return isDarkMode_; }

private:
    bool isDarkMode_;
};
