#pragma once

#include "controller.h"

#include <QCoro/QCoroTask>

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
    static QString downloadAddress();

    // "Update Now": opens the download address in the browser; a failure shows a warning.
    Q_INVOKABLE void openDownload();
    QCoro::Task<> launchDownload();
};
