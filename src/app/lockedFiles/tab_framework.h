#pragma once

#include <QObject>
#include <QQmlEngine>

class GlobalController;

// What the tab bar and the display areas reach besides their tab.
class TabFramework : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static TabFramework& instance();
    static TabFramework* create(QQmlEngine*, QJSEngine*);

    // The global controller, or null when none is registered (views shown on their own).
    Q_INVOKABLE GlobalController* globalController() const;

private:
    TabFramework() = default;
};
