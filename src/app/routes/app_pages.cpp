#include "app_pages.h"

namespace {
QUrl qmlPage(const char* file)
{
    return QUrl(QStringLiteral("qrc:/Mivora/") + QLatin1String(file));
}
} // namespace

AppPages* AppPages::create(QQmlEngine*, QJSEngine*)
{
    return new AppPages;
}

const QHash<QString, QUrl>& AppPages::routes()
{
    static const QHash<QString, QUrl> table{
        {QStringLiteral("/splash"), qmlPage("SplashView.qml")},
    };
    return table;
}

QUrl AppPages::pageFor(const QString& route)
{
    const auto& table = routes();
    const auto it = table.constFind(route);
    return it != table.constEnd() ? *it : table.value(initialRoute);
}

Navigator& Navigator::instance()
{
    static Navigator* navigator = new Navigator;
    return *navigator;
}

Navigator* Navigator::create(QQmlEngine*, QJSEngine*)
{
    Navigator* navigator = &instance();
    QQmlEngine::setObjectOwnership(navigator, QQmlEngine::CppOwnership);
    return navigator;
}
