// The engine's C interface over Engine. One view controller owns a Qt Quick window and the engine in it. On
// Windows that window lives in a plain child window of our own, which the host adopts into its top-level window;
// elsewhere the view's window is the Qt window itself.

#include "mivora/engine_c_api.h"

#include "mivora/engine.h"
#include "mivora/plugin_registrar.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QThreadPool>

#include <cstdio>
#include <memory>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <shellscalingapi.h>
#endif

#define MIV_ENGINE_EXPORT extern "C" Q_DECL_EXPORT

using mivora::engine::Engine;
using mivora::engine::PluginRegistrar;
using mivora::engine::StartupRecord;

struct MivViewController_ {
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<Engine> engine;
    std::vector<std::unique_ptr<PluginRegistrar>> registrars;
    MivFrameCallback frameCallback = nullptr;
    void* frameUserData = nullptr;
    bool started = false;
    bool firstFrameDrawn = false;
#if defined(_WIN32)
    HWND parking = nullptr; // holds the view until the host adopts it
    HWND view = nullptr;
    std::unique_ptr<QWindow> viewWrapper; // the view as Qt's parent of the Quick window
#endif
};

namespace {

// The engine makes the application object when the host has none, and ends it with the last controller.
int liveControllers = 0;
QGuiApplication* ownApplication = nullptr;

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char programName[] = "mivora_suite";
    static char* argv[] = {programName, nullptr};
    QGuiApplication::setApplicationName(QStringLiteral("Mivora"));
    ownApplication = new QGuiApplication(argc, argv);
}

// How long the last close waits for the global pool's workers (a page being read, a picture being cut, a plugin's
// job); the host ends the process soon after a close whatever is still running.
constexpr int workerWaitMs = 500;

void releaseApplication(bool workersDone)
{
    // The application object would wait for every worker without a limit: with one still busy it stays, and the
    // process's end takes both.
    if (liveControllers == 0 && ownApplication && workersDone) {
        delete ownApplication;
        ownApplication = nullptr;
    }
}

QString fromWide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

MivViewController* asController(void* handle)
{
    return static_cast<MivViewController*>(handle);
}

void runFrameCallback(MivViewController* controller)
{
    if (MivFrameCallback callback = std::exchange(controller->frameCallback, nullptr))
        callback(controller->frameUserData);
}

#if defined(_WIN32)

constexpr wchar_t viewClassName[] = L"MivoraEngineView";

HINSTANCE engineModule()
{
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&engineModule), &module);
    return module;
}

// The Quick window follows the view's client area, which is in physical pixels.
void fitQuickWindow(MivViewController* controller)
{
    if (!controller->window)
        return;
    RECT client{};
    ::GetClientRect(controller->view, &client);
    const qreal ratio = controller->window->devicePixelRatio() > 0 ? controller->window->devicePixelRatio() : 1.0;
    controller->window->setGeometry(
        QRect(0, 0, qRound((client.right - client.left) / ratio), qRound((client.bottom - client.top) / ratio)));
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* controller = asController(reinterpret_cast<void*>(::GetWindowLongPtrW(window, GWLP_USERDATA)));
    if (controller) {
        switch (message) {
        case WM_SIZE:
            fitQuickWindow(controller);
            return 0;
        case WM_SETFOCUS:
            // The keyboard goes to the Quick window inside.
            if (controller->window)
                ::SetFocus(reinterpret_cast<HWND>(controller->window->winId()));
            return 0;
        case WM_ERASEBKGND:
            return 1;
        }
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

bool makeViewWindow(MivViewController* controller, int width, int height)
{
    const HINSTANCE module = engineModule();
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = viewProcedure;
    viewClass.hInstance = module;
    viewClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = viewClassName;
    ::RegisterClassW(&viewClass); // fails harmlessly when already registered

    controller->parking
        = ::CreateWindowExW(0, viewClassName, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, module, nullptr);
    if (!controller->parking)
        return false;
    controller->view = ::CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
        height, controller->parking, nullptr, module, nullptr);
    if (!controller->view)
        return false;
    controller->viewWrapper.reset(QWindow::fromWinId(reinterpret_cast<WId>(controller->view)));
    controller->window->setParent(controller->viewWrapper.get());
    ::SetWindowLongPtrW(controller->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    fitQuickWindow(controller);
    return true;
}

#endif

void destroyViewController(MivViewController* controller)
{
    if (!controller)
        return;
    // What the application put into the window, and its QML engine, first; then the plugins' registrars and the
    // window; the application library last, as the window's filters and scene may still run its code until then.
    if (controller->engine)
        controller->engine->shutdown();
    controller->registrars.clear();
    controller->window.reset();
#if defined(_WIN32)
    controller->viewWrapper.reset();
    if (controller->view)
        ::DestroyWindow(controller->view);
    if (controller->parking)
        ::DestroyWindow(controller->parking);
#endif
    // A worker may be running the application's code: the library stays while one does.
    const bool workersDone = QThreadPool::globalInstance()->waitForDone(workerWaitMs);
    if (controller->engine && !workersDone)
        controller->engine->keepLibraryLoaded();
    controller->engine.reset();
    delete controller;
    --liveControllers;
    releaseApplication(workersDone);
}

MivViewController* createViewController(int width, int height, const MivEngineStartup* startup)
{
    if (!startup || width < 0 || height < 0)
        return nullptr;
    ensureApplication();
    ++liveControllers;
    auto controller = std::make_unique<MivViewController>();

    StartupRecord record;
    record.appLibraryPath = fromWide(startup->appLibraryPath);
    record.dataFolder = QFileInfo(record.appLibraryPath).absolutePath();
    record.assetFolder = fromWide(startup->assetsPath);
    for (size_t i = 0; i < startup->entryArgumentCount; ++i)
        record.entryArguments.append(QString::fromUtf8(startup->entryArguments[i]));

    controller->window = std::make_unique<QQuickWindow>();
    controller->window->resize(width, height);
    controller->engine = std::make_unique<Engine>(std::move(record), controller->window.get());
    MivViewController* const self = controller.get();
    // The first page is built: the host reveals its window, in which the view draws its first frame.
    QObject::connect(controller->engine.get(), &Engine::readyToShow, controller->engine.get(), [self] {
        self->firstFrameDrawn = true;
#if defined(_WIN32)
        self->window->show();
#endif
        runFrameCallback(self);
    });
    QObject::connect(
        controller->window.get(), &QQuickWindow::frameSwapped, controller->engine.get(),
        [self] {
            if (self->firstFrameDrawn)
                runFrameCallback(self);
        },
        Qt::QueuedConnection);

    // The library is loaded now, so that a missing or broken one fails the start; its entry runs on the first
    // redraw, once the host has registered the plugins.
    bool made = controller->engine->load();
#if defined(_WIN32)
    made = made && makeViewWindow(controller.get(), width, height);
#endif
    if (!made) {
        std::fprintf(stderr, "mivora_engine: %s\n", qPrintable(controller->engine->errorString()));
        // Through the usual teardown, which also ends the application object.
        destroyViewController(controller.release());
        return nullptr;
    }
    return controller.release();
}

MivEngine* controllerEngine(MivViewController* controller)
{
    return reinterpret_cast<MivEngine*>(controller);
}

MivView* controllerView(MivViewController* controller)
{
    return reinterpret_cast<MivView*>(controller);
}

HWND viewWindow(MivView* view)
{
    MivViewController* controller = asController(view);
#if defined(_WIN32)
    return controller->view;
#else
    return reinterpret_cast<HWND>(controller->window->winId());
#endif
}

int handleTopLevelMessage(MivViewController*, HWND, UINT, WPARAM, LPARAM, LRESULT*)
{
    // Qt handles its own window's messages; the top-level window's are the host's.
    return 0;
}

void forceRedraw(MivViewController* controller)
{
    if (!controller->started) {
        controller->started = true;
        if (!controller->engine->start()) {
            std::fprintf(stderr, "mivora_engine: %s\n", qPrintable(controller->engine->errorString()));
            std::fflush(stderr);
            // Nothing to show: the host's message loop ends with 1 and its window is never shown.
#if defined(_WIN32)
            ::PostQuitMessage(1);
#endif
        }
        return;
    }
    controller->window->update();
}

void reloadSystemFonts(MivEngine*)
{
    // Qt reads the system's fonts as it needs them; nothing is cached here.
}

void setNextFrameCallback(MivEngine* engine, MivFrameCallback callback, void* userData)
{
    MivViewController* controller = asController(engine);
    controller->frameCallback = callback;
    controller->frameUserData = userData;
    if (controller->firstFrameDrawn)
        controller->window->update();
}

UINT monitorDpi(HMONITOR monitor)
{
#if defined(_WIN32)
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) == S_OK)
        return dpiX;
    return 96;
#else
    (void)monitor;
    const QScreen* screen = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? UINT(qRound(96 * screen->devicePixelRatio())) : 96;
#endif
}

void registerPlugin(MivEngine* engine, const char* name, MivPluginRegisterFunction entry)
{
    MivViewController* controller = asController(engine);
    if (!entry || !controller->engine)
        return;
    (void)name;
    auto registrar
        = std::make_unique<PluginRegistrar>(controller->engine->channels(), controller->engine->startup().dataFolder);
    entry(reinterpret_cast<MivPluginRegistrar*>(registrar.get()));
    controller->registrars.push_back(std::move(registrar));
}

void resyncOutputStreams()
{
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(_WIN32)
    // After the host attached a console, the C runtime's streams follow the process's standard handles.
    const auto rebind = [](DWORD which, FILE* stream) {
        const HANDLE handle = ::GetStdHandle(which);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
            return;
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_TEXT);
        if (descriptor < 0)
            return;
        _dup2(descriptor, _fileno(stream));
        _close(descriptor);
        std::setvbuf(stream, nullptr, _IONBF, 0);
    };
    rebind(STD_OUTPUT_HANDLE, stdout);
    rebind(STD_ERROR_HANDLE, stderr);
#endif
}

constexpr MivEngineInterface engineInterface = {
    MIV_ENGINE_INTERFACE_VERSION,
    createViewController,
    destroyViewController,
    controllerEngine,
    controllerView,
    viewWindow,
    handleTopLevelMessage,
    forceRedraw,
    reloadSystemFonts,
    setNextFrameCallback,
    monitorDpi,
    registerPlugin,
    resyncOutputStreams,
};

} // namespace

MIV_ENGINE_EXPORT const MivEngineInterface* MivEngineGetInterface(uint32_t version)
{
    return version == MIV_ENGINE_INTERFACE_VERSION ? &engineInterface : nullptr;
}
