#include "mivora/engine.h"

#include "mivora/library_loader.h"
#include "mivora/process_heap.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace mivora::engine {
namespace {

// The canonical path of the library that holds `address`.
QString moduleOf(const void* address)
{
    return QFileInfo(modulePath(address)).canonicalFilePath();
}

// Whether `object`'s class comes from that library: its meta-object, or for a class without one of its own,
// its table of virtual functions.
bool madeByLibrary(const QObject* object, const QString& library)
{
    const void* virtualTable = *reinterpret_cast<const void* const*>(object);
    return moduleOf(object->metaObject()) == library || moduleOf(virtualTable) == library;
}

bool startupTiming()
{
    static const bool timing = qEnvironmentVariableIsSet("MIVORA_STARTUP_TIMING");
    return timing;
}

} // namespace

StartupRecord StartupRecord::besideProgram(const QString& programFolder, const QStringList& arguments)
{
    StartupRecord record;
    record.dataFolder = QDir(programFolder).absoluteFilePath(QStringLiteral("data"));
    record.assetFolder = QDir(record.dataFolder).absoluteFilePath(QStringLiteral("assets"));
    record.appLibraryPath = QDir(record.dataFolder).absoluteFilePath(QStringLiteral("libapp.so"));
    record.entryArguments = arguments;
    return record;
}

AppContext::~AppContext() = default;

Engine::Engine(StartupRecord startup, QQuickWindow* window, QObject* parent)
    : QObject(parent)
    , startup_(std::move(startup))
    , window_(window)
    , qml_(std::make_unique<QQmlEngine>())
    , channels_(std::make_unique<Channels>())
{
    prepareHeap();
    // The application's QML module lives in its library's resources.
    qml_->addImportPath(QStringLiteral("qrc:/"));
    connect(qml_.get(), &QQmlEngine::quit, window, &QQuickWindow::close);
    if (window) {
        connect(window, &QQuickWindow::frameSwapped, this, &Engine::reportFirstFrame, Qt::QueuedConnection);
        // What is built asynchronously (a loader's page, the delegates of a list inside it) is built between the
        // window's frames, a few milliseconds at a time, so that its events are taken meanwhile; without a
        // controller the engine builds it all at once.
        qml_->setIncubationController(window->incubationController());
    }
    // For the idle bench: every frame, as the render loop swaps it.
    if (window && qEnvironmentVariableIsSet("MIVORA_FRAME_LOG")) {
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [] {
                std::fprintf(stderr, "mivora: frame at %lld ms since the epoch\n",
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stderr);
            },
            Qt::DirectConnection);
    }
}

Engine::~Engine()
{
    shutdown();
    if (library_ && !keepLibrary_)
        library_->unload();
}

void Engine::shutdown()
{
    // The view goes before the engine that built it; the channels, which hold the application's callbacks,
    // before the library that holds their code.
    delete root_.data();
    if (window_ && library_ && library_->isLoaded()) {
        // A filter or helper the application hung on the window is deleted while its code is still loaded.
        const QString library = QFileInfo(library_->fileName()).canonicalFilePath();
        const QObjectList children = window_->children();
        for (QObject* child : children) {
            if (child != window_->contentItem() && madeByLibrary(child, library))
                delete child;
        }
    }
    if (qml_)
        qml_->setIncubationController(nullptr);
    qml_.reset();
    channels_.reset();
}

QQuickItem* Engine::rootItem() const
{
    return root_;
}

QQmlEngine& Engine::qmlEngine()
{
    return *qml_;
}

QQuickWindow& Engine::window()
{
    return *window_;
}

bool Engine::run()
{
    return load() && start();
}

bool Engine::load()
{
    if (!window_) {
        error_ = QStringLiteral("no window");
        return false;
    }
    if (entry_)
        return true;
    const QFileInfo info(startup_.appLibraryPath);
    if (!info.isFile()) {
        error_ = QStringLiteral("application library not found: ") + startup_.appLibraryPath;
        return false;
    }
    library_ = std::make_unique<QLibrary>(info.absoluteFilePath());
    library_->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library_->load()) {
        error_ = library_->errorString();
        return false;
    }
    entry_ = reinterpret_cast<AppEntryFunction>(library_->resolve(appEntrySymbol));
    if (!entry_) {
        error_ = QStringLiteral("application entry not found");
        return false;
    }
    return true;
}

bool Engine::start()
{
    if (!entry_ || !window_) {
        if (error_.isEmpty())
            error_ = QStringLiteral("application library not loaded");
        return false;
    }
    const AppEntryFunction entry = std::exchange(entry_, nullptr);
    if (const int code = entry(this); code != 0) {
        if (error_.isEmpty())
            error_ = QStringLiteral("application entry failed with code %1").arg(code);
        return false;
    }
    if (!root_) {
        error_ = QStringLiteral("application built no root item");
        return false;
    }
    // Let the first page finish building before the window is shown.
    QTimer::singleShot(0, this, &Engine::reportReady);
    return true;
}

bool Engine::setRoot(const QUrl& qmlFile, QString* error)
{
    QQmlComponent component(qml_.get(), qmlFile);
    QObject* object = component.create();
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        error_ = component.errorString();
        if (error)
            *error = error_;
        return false;
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    // Sized from the window itself: its content item keeps size 0 until the window is first shown.
    QQuickWindow* window = window_.data();
    item->setParentItem(window->contentItem());
    item->setSize(window->size());
    connect(window, &QWindow::widthChanged, item, [item](int width) { item->setWidth(width); });
    connect(window, &QWindow::heightChanged, item, [item](int height) { item->setHeight(height); });
    root_ = item;
    return true;
}

void Engine::reportReady()
{
    if (readyReported_ || !window_)
        return;
    readyReported_ = true;
    emit readyToShow();
}

void Engine::reportFirstFrame()
{
    if (!readyReported_ || firstFrameReported_)
        return;
    firstFrameReported_ = true;
    disconnect(window_, &QQuickWindow::frameSwapped, this, &Engine::reportFirstFrame);
    if (startupTiming()) {
        // For the start-up bench: the wall clock at the first frame, next to the program's own start.
        std::fprintf(stderr, "mivora: first frame at %lld ms since the epoch\n",
            static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stderr);
    }
    emit firstFrameDrawn();
}

} // namespace mivora::engine
