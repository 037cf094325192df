#pragma once

#include "mivora/engine_c_api.h"
#include "engine_project.h"
#include "win32_window.h"

#include <memory>

// The main window: hosts the engine's view, started from its own copy of the start-up record, and shows
// itself once the engine has drawn its first frame.
class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject& project);
    ~HostWindow() override;

protected:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool AfterOpen() override;
    void BeforeClose() override;

private:
    struct ReleaseViewController {
        void operator()(MivViewController* controller) const;
    };

    EngineProject project_;
    // Owns the engine and its view; releasing it shuts both down.
    std::unique_ptr<MivViewController, ReleaseViewController> viewController_;
};
