#pragma once

#include "mivora/channels.h"
#include "mivora/engine_export.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QLibrary;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace mivora::engine {

// What the host hands the engine at start.
struct MIVORA_ENGINE_EXPORT StartupRecord {
    QString dataFolder; // the folder "data" beside the program
    QString assetFolder; // dataFolder + "/assets"
    QString appLibraryPath; // the application library inside dataFolder
    QStringList entryArguments;

    // The record for a program whose data folder lies beside it.
    static StartupRecord besideProgram(const QString& programFolder, const QStringList& arguments);
};

// What the application's entry receives from the engine.
class MIVORA_ENGINE_EXPORT AppContext {
public:
    virtual ~AppContext();
    virtual QQmlEngine& qmlEngine() = 0;
    virtual QQuickWindow& window() = 0;
    virtual const StartupRecord& startup() const = 0;
    // Builds the root item from a QML file and makes it fill the window; false with a reason on failure.
    virtual bool setRoot(const QUrl& qmlFile, QString* error) = 0;
    // The named channels on which the native plugins answer.
    virtual Channels& channels() = 0;
};

// The symbol the engine resolves in the application library; 0 means the entry ran.
using AppEntryFunction = int (*)(AppContext* context);
inline constexpr const char appEntrySymbol[] = "mivoraAppEntry";

class MIVORA_ENGINE_EXPORT Engine : public QObject, private AppContext {
    Q_OBJECT
public:
    Engine(StartupRecord startup, QQuickWindow* window, QObject* parent = nullptr);
    ~Engine() override;

    // Loads the application library and runs its entry. On failure errorString() tells why.
    bool run();
    // The two halves of run(): load the library and find its entry; then run the entry once.
    bool load();
    bool start();
    QString errorString() const { return error_; }
    // Removes what the application put into the window (its root item, and the window's children and event
    // filters made from the application library's classes) and ends the QML engine and the channels. The
    // library stays loaded until the engine is destroyed, so a window that outlives this call runs no unloaded
    // code. The destructor calls it first.
    void shutdown();
    // The destructor leaves the application library loaded: a thread may still run its code (the process is
    // ending, and the system unmaps it then).
    void keepLibraryLoaded() { keepLibrary_ = true; }
    QQuickItem* rootItem() const;
    const StartupRecord& startup() const override { return startup_; }
    // The host registers the native plugins here before run().
    Channels& channels() override { return *channels_; }

signals:
    // The first page is built: the host shows the window now, and its first frame is drawn as it appears (a
    // hidden window draws nothing, so the window never shows empty and no frame is drawn twice).
    void readyToShow();
    // The first frame of the shown window has been drawn.
    void firstFrameDrawn();

private:
    QQmlEngine& qmlEngine() override;
    QQuickWindow& window() override;
    bool setRoot(const QUrl& qmlFile, QString* error) override;
    void reportReady();
    void reportFirstFrame();

    StartupRecord startup_;
    QPointer<QQuickWindow> window_;
    std::unique_ptr<QQmlEngine> qml_;
    std::unique_ptr<Channels> channels_;
    std::unique_ptr<QLibrary> library_;
    QPointer<QQuickItem> root_;
    QString error_;
    AppEntryFunction entry_ = nullptr;
    bool readyReported_ = false;
    bool firstFrameReported_ = false;
    bool keepLibrary_ = false;
};

} // namespace mivora::engine
