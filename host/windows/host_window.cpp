#include "host_window.h"

#include "engine_library.h"
#include "host_support.h"
#include "native_plugins.h"

#include <vector>

namespace {

// How long a close may take from the close request to the program's end (the rest of 1.5 s is the system's).
constexpr DWORD closeLimitMs = 1000;

// When the close was asked: the time of the message that asked (a posted WM_CLOSE, or the click or key that led
// to the system's close command); now for one sent from another thread, which carries no time of its own.
DWORD CloseRequestTime()
{
    if ((::InSendMessageEx(nullptr) & ISMEX_SEND) != 0)
        return ::GetTickCount();
    return static_cast<DWORD>(::GetMessageTime());
}

} // namespace

void HostWindow::ReleaseViewController::operator()(MivViewController* controller) const
{
    EngineInterface()->destroyViewController(controller);
}

HostWindow::HostWindow(const EngineProject& project)
    : project_(project)
{
}

HostWindow::~HostWindow() = default;

bool HostWindow::AfterOpen()
{
    if (!Win32Window::AfterOpen())
        return false;
    const MivEngineInterface* engine = EngineInterface();
    if (engine == nullptr)
        return false;

    std::vector<const char*> arguments;
    arguments.reserve(project_.entryArguments.size());
    for (const std::string& argument : project_.entryArguments)
        arguments.push_back(argument.c_str());
    const MivEngineStartup startup{project_.assetsPath.c_str(), project_.icuDataPath.c_str(),
        project_.appLibraryPath.c_str(), project_.entryPoint.c_str(), arguments.size(), arguments.data()};

    const RECT frame = ClientRect();
    viewController_.reset(engine->createViewController(frame.right - frame.left, frame.bottom - frame.top, &startup));
    if (!viewController_)
        return false;
    MivEngine* const viewEngine = engine->controllerEngine(viewController_.get());
    MivView* const view = engine->controllerView(viewController_.get());
    if (viewEngine == nullptr || view == nullptr)
        return false;

    RegisterNativePlugins(*engine, viewEngine);
    EmbedChild(engine->viewWindow(view));
    engine->setNextFrameCallback(
        viewEngine, [](void* self) { static_cast<HostWindow*>(self)->Reveal(); }, this);
    engine->forceRedraw(viewController_.get());
    return true;
}

LRESULT HostWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // A close ends the program in time whatever the engine's teardown then waits for (a request in flight, a
    // worker, a plugin's thread): a normal close, so with 0. The time counts from the request, which a thread
    // busy building a page may take late, and the window goes first.
    if (message == WM_CLOSE) {
        EndProcessAfter(closeLimitMs, 0, CloseRequestTime());
        ::ShowWindow(window, SW_HIDE);
    }
    if (viewController_) {
        const MivEngineInterface* engine = EngineInterface();
        LRESULT result = 0;
        if (engine->handleTopLevelMessage(viewController_.get(), window, message, wparam, lparam, &result))
            return result;
        if (message == WM_FONTCHANGE)
            engine->reloadSystemFonts(engine->controllerEngine(viewController_.get()));
    }
    return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

void HostWindow::BeforeClose()
{
    viewController_.reset();
}
