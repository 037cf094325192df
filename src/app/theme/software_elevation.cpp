#include "software_elevation.h"

#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace software_elevation {
namespace {

class ElevationInterceptor : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override
    {
        if (type == QmlFile && url.path().endsWith(QLatin1String("/QtQuick/Controls/Material/impl/ElevationEffect.qml")))
            return QUrl(QStringLiteral("qrc:/Mivora/SoftwareElevation.qml"));
        return url;
    }
};

} // namespace

bool softwareSceneGraph()
{
    // Asked for by QT_QUICK_BACKEND=software (or in code): the requested back end names it.
    return QQuickWindow::sceneGraphBackend() == QLatin1String("software")
        || QQuickWindow::graphicsApi() == QSGRendererInterface::Software;
}

bool install(QQmlEngine& engine)
{
    if (!softwareSceneGraph())
        return false;
    // Stateless, so one serves every engine for the rest of the run.
    static ElevationInterceptor interceptor;
    engine.addUrlInterceptor(&interceptor);
    return true;
}

} // namespace software_elevation
