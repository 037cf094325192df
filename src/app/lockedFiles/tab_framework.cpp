/*
 * Holds the one shared object through which views reach the registered global controller.
 */
#include "tab_framework.h"

#include "controller_registry.h"
#include "global_controller.h"

TabFramework& TabFramework::instance()
{
    static TabFramework* framework = new TabFramework;
    return *framework;
}

TabFramework* TabFramework::create(QQmlEngine*, QJSEngine*)
{
    TabFramework* framework = &instance();
    // The QML engine would otherwise own what a singleton factory returns and could delete it
    // while instance() still hands it out.
    QQmlEngine::setObjectOwnership(framework, QQmlEngine::CppOwnership);
    return framework;
}

GlobalController* TabFramework::globalController() const
{
    auto& registry = ControllerRegistry::instance();
    if (!registry.isLive(QStringLiteral("GlobalController")))
        return nullptr;
    return &registry.find<GlobalController>();
}
