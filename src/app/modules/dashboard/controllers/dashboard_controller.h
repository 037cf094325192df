#pragma once

#include "controller.h"

#include <QQmlEngine>

// The dashboard: its menus are built from the signed-in member's access level.
class DashboardController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(bool menuReady READ menuReady NOTIFY menuChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY menuChanged)
public:
    DashboardController() = default;

    // Builds the menus; false when no staff record is loaded.
    bool prepareMenu();
    // Back to the first screen at sign-out.
    void logOutHelper();

    bool menuReady() const { return menuReady_; }
    int selectedIndex() const { return selectedIndex_; }
    int menuBuildCount() const { return menuBuildCount_; }

signals:
    void menuChanged();

private:
    bool menuReady_ = false;
    int selectedIndex_ = 0;
    int menuBuildCount_ = 0;
};
