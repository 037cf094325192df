#include "tab_framework.h"

#include "controller_registry.h"
#include "global_controller.h"
#include "list_controller.h"
#include "list_utils.h"
#include "storage_utils.h"

TabFramework& TabFramework::instance()
{
    static TabFramework* framework = new TabFramework;
    return *framework;
}

TabFramework* TabFramework::create(QQmlEngine*, QJSEngine*)
{
    TabFramework* framework = &instance();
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

void TabFramework::resetThenFetchNewData(ListController* controller, int index, const QString& reason)
{
    common_utils::resetThenFetchNewData(controller, index, reason);
}

void TabFramework::setMyStorage(const QString& key, const QString& value)
{
    common_utils::setMyStorage(key.toStdString(), value.toStdString());
}
