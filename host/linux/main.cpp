// The Linux host: one window, the engine inside it, the application library from the data folder beside
// the program. Exit code 0 when the window is closed, 1 when the window or the engine cannot be made.

#include "host_window.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication::setApplicationName(QStringLiteral("Mivora"));
    QGuiApplication::setApplicationVersion(QStringLiteral(MIVORA_PRODUCT_VERSION));
    QGuiApplication application(argc, argv);

    QStringList arguments = QGuiApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    auto startup = mivora::engine::StartupRecord::besideProgram(QGuiApplication::applicationDirPath(), arguments);

    HostWindow window(std::move(startup));
    QString error;
    if (!window.start(&error)) {
        std::fprintf(stderr, "mivora_suite: %s\n", qPrintable(error));
        return 1;
    }
    application.exec();
    return 0;
}
