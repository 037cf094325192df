#pragma once

#include <QObject>
#include <QQmlEngine>

class DashboardController;
class GlobalController;

Q_MOC_INCLUDE("dashboard_controller.h")
Q_MOC_INCLUDE("global_controller.h")

// The two controllers that live for the whole run, typed, for the QML that is not a page of its own (dialogs,
// sheets, shared controls). Null until they are registered.
class AppControllers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(GlobalController* global READ global NOTIFY changed)
    Q_PROPERTY(DashboardController* dashboard READ dashboard NOTIFY changed)
public:
    static AppControllers& instance();
    static AppControllers* create(QQmlEngine*, QJSEngine*);

    GlobalController* global() const;
    DashboardController* dashboard() const;

signals:
    void changed();

private:
    AppControllers();
};
