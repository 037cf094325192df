// The application library's entry, run once by the engine when it has loaded the library.

#include "accessibility_events.h"
#include "app_environment.h"
#include "app_pages.h"
#include "asset_image_provider.h"
#include "button_keys.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "focus_keeper.h"
#include "json_store.h"
#include "main_binding.h"
#include "media_cache.h"
#include "memory_release.h"
#include "project_constants.h"
#include "software_elevation.h"
#include "storage_utils.h"
#include "theme.h"

#include <mivora/engine.h>

#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>

namespace {

QLocale chosenLocale(bool secondLanguage)
{
    return secondLanguage ? QLocale(QLocale::Hindi, QLocale::India) : QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

extern "C" Q_DECL_EXPORT int mivoraAppEntry(mivora::engine::AppContext* context)
{
    using mivora::JsonStore;

    // Stores first: the main store, then the style store, then the display defaults.
    JsonStore::container(project_constants::mainStore);
    JsonStore::container(project_constants::styleStore);
    dynamic_utils::setupDefaultStyleStorage();

    const bool secondLanguage = common_utils::styleFlag("isSecondLanguage");
    Theme::instance().setDark(common_utils::styleFlag("isDarkMode"));
    const QLocale locale = chosenLocale(secondLanguage);
    QLocale::setDefault(locale);
    context->qmlEngine().setUiLanguage(locale.name());

    AppEnvironment::instance().setDataFolder(context->startup().dataFolder);
    AppEnvironment::instance().setChannels(&context->channels());
    AppEnvironment::instance().loadIconFonts();
    AppEnvironment::instance().watchFirstFrame(context->window());

    // Before any item: nothing torn down with a page or dialog reaches a listening screen reader.
    accessibility_events::install();

    // Controllers before the first page: the splash page is built on the initial route.
    ControllerRegistry::instance().setWindow(&context->window());
    ButtonKeys::install(&context->window());
    FocusKeeper::install(&context->window());
    Navigator::instance().attachView(AppPages::initialRoute);
    MainBinding::dependencies();

    MediaCacheFactory::install(context->qmlEngine());
    context->qmlEngine().addImageProvider(
        QLatin1String(AssetImageProvider::name), new AssetImageProvider(AppEnvironment::instance().dataFolder()));
    software_elevation::install(context->qmlEngine());
    auto* memory = new MemoryRelease(context->qmlEngine(), &context->window());
    QObject::connect(
        &ControllerRegistry::instance(), &ControllerRegistry::disposed, memory, &MemoryRelease::screenLeft);
    QObject::connect(&ControllerRegistry::instance().find<DashboardController>(), &DashboardController::bodyPageLeft,
        memory, &MemoryRelease::screenLeft);
    // The scene graph packs small pictures (icons, avatars, logos) into one texture it sizes by the window:
    // 2048 x 1024 (8 MB) for the first window, 2048 x 2048 at 1920 x 1080. A 512 x 512 one holds what the screens
    // show; a picture that does not fit gets a texture of its own.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "512");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QString error;
    if (!context->setRoot(QUrl(QStringLiteral("qrc:/Mivora/AppRoot.qml")), &error)) {
        qWarning("application root could not be built: %s", qPrintable(error));
        return 1;
    }
    return 0;
}
