#include "app_update_controller.h"

#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "global_controller.h"
#include "shared_operations.h"

using namespace Qt::StringLiterals;

QString AppUpdateController::requiredVersion() const
{
    const QVariantMap reply = ControllerRegistry::instance().find<GlobalController>().softwareVersionData();
    return reply.value(u"data"_s).toMap().value(u"softVersion"_s).toString();
}

QString AppUpdateController::currentVersion() const
{
    return ControllerRegistry::instance().find<GlobalController>().packageInfo();
}

QString AppUpdateController::downloadAddress()
{
    return QString::fromUtf8(build_settings::downloadUrl);
}

void AppUpdateController::openDownload()
{
    launchDownload();
}

QCoro::Task<> AppUpdateController::launchDownload()
{
    QString failure;
    try {
        co_await common_utils::launchInBrowser(downloadAddress());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty())
        common_widgets::myMaterialBanner(failure, u"warning");
}
