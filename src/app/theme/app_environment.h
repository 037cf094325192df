#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

class QQuickWindow;

namespace mivora::engine {
class Channels;
}

// Where the application's files lie (the data folder beside the host) and the icon fonts loaded from it.
// Icon families are asked for by the names the screens use ("FontAwesome5_Solid", "MaterialIcons", ...).
class AppEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString dataFolder READ dataFolder CONSTANT)
    // Whether the window has drawn its first frame; what the first page does not need waits for it.
    Q_PROPERTY(bool firstFrameDrawn READ firstFrameDrawn NOTIFY firstFrameDrawnChanged)
public:
    static AppEnvironment& instance();
    static AppEnvironment* create(QQmlEngine*, QJSEngine*);

    void setDataFolder(const QString& folder);
    QString dataFolder() const { return dataFolder_; }

    // Loads every font of "<data folder>/fonts"; returns how many loaded. The text face, when among them,
    // becomes the application's font.
    int loadIconFonts();
    // The loaded family for a family name as the screens write it; empty when that font is missing.
    Q_INVOKABLE QString iconFamily(const QString& screenFamily) const;
    // A file URL for a path below the data folder, such as "assets/images/logo.png".
    Q_INVOKABLE QUrl assetUrl(const QString& relativePath) const;

    // The engine's channels to the native plugins; null until the entry has run (and in plain unit tests).
    void setChannels(mivora::engine::Channels* channels) { channels_ = channels; }
    mivora::engine::Channels* channels() const { return channels_; }

    bool firstFrameDrawn() const { return firstFrameDrawn_; }
    // Says once that `window` has drawn its first frame, when it has.
    void watchFirstFrame(QQuickWindow& window);

signals:
    void firstFrameDrawnChanged();

private:
    AppEnvironment() = default;
    mivora::engine::Channels* channels_ = nullptr;
    QString dataFolder_;
    QHash<QString, QString> iconFamilies_;
    bool firstFrameDrawn_ = false;
};
