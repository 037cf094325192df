// The plugin tests run inside a GUI application, offscreen, with a home folder of their own and no printer.

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOWNLOAD_DIR");
    // A print server that cannot be reached: no printer exists, and nothing is ever printed on paper.
    qputenv("CUPS_SERVER", home.filePath(QStringLiteral("no-cups-here")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
