#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

// The light and dark colour schemes and the running theme mode. QML reads `Theme.dark` and
// `Theme.colors.<role>`; every binding redraws when the mode switches.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY changed)
public:
    static Theme& instance();
    static Theme* create(QQmlEngine*, QJSEngine*);

    bool dark() const { return dark_; }
    void setDark(bool dark);
    QVariantMap colors() const;
    QColor color(const QString& role) const;

    // The settings drawer's switch: flips the running theme and stores the choice.
    Q_INVOKABLE void switchThemeMode();

    // Colour roles in scheme order, with their light and dark values.
    struct Role {
        const char* name;
        QRgb light;
        QRgb dark;
    };
    static const std::vector<Role>& roles();

signals:
    void changed();

private:
    Theme() = default;
    bool dark_ = true;
};

// Holds the dark-mode value it was made with; `changeThemeMode` switches the running theme away from it and
// stores the opposite value. The held value never changes: make a new one from the store for the next switch.
class ThemeService {
public:
    explicit ThemeService(bool isDarkMode) : isDarkMode_(isDarkMode) {}
    void changeThemeMode() const;
    bool isDarkMode() const { return isDarkMode_; }

private:
    bool isDarkMode_;
};
