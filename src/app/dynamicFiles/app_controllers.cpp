/*
 * Gives QML the two permanent controllers by asking the registry on each read, so no pointer is
 * cached here; the registry's created signal is passed on as changed to make bindings read again.
 */
#include "app_controllers.h"

#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"

AppControllers::AppControllers()
{
    // A registration (or a test's fresh registry) may change what the properties give.
    connect(&ControllerRegistry::instance(), &ControllerRegistry::created, this, [this](const QString& typeName) {
        if (typeName == QLatin1String(GlobalController::staticMetaObject.className())
            || typeName == QLatin1String(DashboardController::staticMetaObject.className()))
            emit changed();
    });
}

AppControllers& AppControllers::instance()
{
    static AppControllers* controllers = new AppControllers;
    return *controllers;
}

AppControllers* AppControllers::create(QQmlEngine*, QJSEngine*)
{
    AppControllers* controllers = &instance();
    // Otherwise the QML engine would own the singleton and delete it with itself, while instance()
    // went on returning that pointer.
    QQmlEngine::setObjectOwnership(controllers, QQmlEngine::CppOwnership);
    return controllers;
}

GlobalController* AppControllers::global() const
{
    return ControllerRegistry::instance().permanent<GlobalController>();
}

DashboardController* AppControllers::dashboard() const
{
    return ControllerRegistry::instance().permanent<DashboardController>();
}
