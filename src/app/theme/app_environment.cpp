#include "app_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickWindow>

#include <memory>
#include <utility>

AppEnvironment& AppEnvironment::instance()
{
    static AppEnvironment* environment = new AppEnvironment;
    return *environment;
}

AppEnvironment* AppEnvironment::create(QQmlEngine*, QJSEngine*)
{
    AppEnvironment* environment = &instance();
    QQmlEngine::setObjectOwnership(environment, QQmlEngine::CppOwnership);
    return environment;
}

void AppEnvironment::setDataFolder(const QString& folder)
{
    dataFolder_ = folder;
}

int AppEnvironment::loadIconFonts()
{
    const QDir fonts(QDir(dataFolder_).filePath(QStringLiteral("fonts")));
    // The text face shipped beside the icon fonts.
    const QString textFamily = QStringLiteral("Roboto");
    int loaded = 0;
    bool textFace = false;
    const auto files = fonts.entryInfoList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id < 0 || families.isEmpty()) {
            qWarning("icon font %s could not be loaded", qPrintable(file.fileName()));
            continue;
        }
        // The file's base name is the family as the screens write it; the material font by name serves
        // both its names and its code points.
        QString screenName = file.completeBaseName();
        if (screenName == QLatin1String("MaterialIcons-Regular"))
            screenName = QStringLiteral("MaterialIcons");
        iconFamilies_.insert(screenName, families.first());
        textFace |= families.contains(textFamily);
        ++loaded;
    }
    // The text face the Material style is drawn with, the same on every system; the style takes it up itself,
    // plain texts through the application's font.
    if (textFace && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font = QGuiApplication::font();
        font.setFamilies({textFamily});
        QGuiApplication::setFont(font);
    }
    return loaded;
}

void AppEnvironment::watchFirstFrame(QQuickWindow& window)
{
    // The render thread swaps the frame; the flag changes on this object's thread.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        &window, &QQuickWindow::frameSwapped, this,
        [this, connection] {
            QObject::disconnect(*connection);
            if (std::exchange(firstFrameDrawn_, true))
                return;
            emit firstFrameDrawnChanged();
        },
        Qt::QueuedConnection);
}

QString AppEnvironment::iconFamily(const QString& screenFamily) const
{
    return iconFamilies_.value(screenFamily);
}

QUrl AppEnvironment::assetUrl(const QString& relativePath) const
{
    return QUrl::fromLocalFile(QDir(dataFolder_).filePath(relativePath));
}
