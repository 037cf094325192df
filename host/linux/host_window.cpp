/*
 * Builds the host's window around an engine it owns, registers the native plugins before the
 * engine can run, and shows itself only on the engine's ready signal.
 */
#include "host_window.h"

#include "native_plugins.h"
#include "window_place.h"

#include <QScreen>

HostWindow::HostWindow(mivora::engine::StartupRecord startup)
{
    setTitle(QStringLiteral("MIVORA"));
    setMinimumSize(host_window::minimumSize);
    const QRect available = screen() ? screen()->availableGeometry() : QRect();
    // An available area of 1024 x 700 at the origin gives a window of that size at (0, 0).
    setGeometry(host_window::fitWithin(QRect(10, 10, 1280, 720), available));
    engine_ = std::make_unique<mivora::engine::Engine>(std::move(startup), this);
    RegisterNativePlugins(*engine_);
    connect(engine_.get(), &mivora::engine::Engine::readyToShow, this, &QWindow::show);
}

HostWindow::~HostWindow()
{
    engine_.reset();
}

bool HostWindow::start(QString* error)
{
    if (engine_->run())
        return true;
    if (error)
        *error = engine_->errorString();
    return false;
}
