#pragma once

#include "theme_colors.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>

// The running theme mode and its colours. QML reads `Theme.dark` and `Theme.colors.<role>` (typed); every
// binding redraws when the mode switches.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(ThemeColors* colors READ colors CONSTANT)
public:
    static Theme& instance();
    static Theme* create(QQmlEngine*, QJSEngine*);

    bool dark() const { return dark_; }
    void setDark(bool dark);
    ThemeColors* colors() const { return colors_; }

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
