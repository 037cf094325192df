#pragma once

#include "controller.h"

#include <QCoro/QCoroTask>

#include <QStringView>
#include <QUrl>

// The page that stands in for the application when the server requires a newer version.
class AppUpdateController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString requiredVersion READ requiredVersion CONSTANT)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
public:
    AppUpdateController() = default;

    // "softVersion" of the stored version reply, as the server sent it.
    QString requiredVersion() const;
    QString currentVersion() const;
    // `project_constants::windowsStoreInfo()` as text; empty when the build's host is refused.
    static QString downloadAddress();

    // "Update Now": opens the download address in the browser; a failure shows a warning.
    Q_INVOKABLE void openDownload();
    QCoro::Task<> launchDownload();
};

namespace project_constants {
// The download address of the desktop build: "https://<host>/win/mivora_pc.exe". Empty (a refused host) unless
// `host` is a host name or IP address with an optional port and nothing else, and, when `releaseBuild`, no
// loopback host either.
QUrl windowsStoreInfo(QStringView host, bool releaseBuild);
// The address from the build's host setting.
QUrl windowsStoreInfo();
} // namespace project_constants
