#pragma once

#include <mivora/engine.h>

#include <QQuickWindow>

#include <memory>

// The host's one window: titled "MIVORA", 1280 x 720 logical pixels at (10, 10) of the available screen area
// (shrunk and moved to fit within it), at least 800 x 560, hidden until the engine has drawn its first frame. The
// window owns the engine; closing it frees the engine and its view.
class HostWindow : public QQuickWindow {
    Q_OBJECT
public:
    explicit HostWindow(mivora::engine::StartupRecord startup);
    ~HostWindow() override;

    // Starts the engine; false with a reason when it cannot run.
    bool start(QString* error);

private:
    std::unique_ptr<mivora::engine::Engine> engine_;
};
