/*
 * Gathers processor count, host name and platform from Qt and turns them into one JSON record, or
 * an error record when a value is unusable.
 */
#include "my_device_info.h"

#include <QHostInfo>
#include <QSysInfo>
#include <QThread>

using mivora::Json;

namespace {

QString platformName()
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QStringLiteral("winnt"))
        return QStringLiteral("Windows");
    if (kernel == QStringLiteral("linux"))
        return QStringLiteral("Linux");
    if (kernel == QStringLiteral("darwin"))
        return QStringLiteral("macOS");
    // Other kernels keep Qt's own name for them.
    return kernel;
}

// The host name with the local DNS domain, when the system knows one and the name lacks it.
QString qualifiedHostName()
{
    QString name = QSysInfo::machineHostName();
    const QString domain = QHostInfo::localDomainName();
    // A name that already has a dot counts as qualified: "desk" with domain "example.org" becomes
    // "desk.example.org", while "desk.lan" stays.
    if (!name.isEmpty() && !domain.isEmpty() && !name.contains(QLatin1Char('.')))
        name += QLatin1Char('.') + domain;
    return name;
}

} // namespace

Json MyDeviceInfo::recordFrom(int logicalProcessors, const QString& hostName, const QString& platform)
{
    // One unusable value discards the whole record; no partial one is returned.
    if (logicalProcessors < 1 || hostName.isEmpty() || platform.isEmpty())
        return Json{{"Error:", "Failed to get platform version."}};
    return Json{{"deviceId", logicalProcessors}, {"deviceName", hostName.toStdString()},
        {"deviceOsVersion", logicalProcessors}, {"devicePlatform", platform.toStdString()}};
}

Json MyDeviceInfo::platformRecord()
{
    return recordFrom(QThread::idealThreadCount(), qualifiedHostName(), platformName());
}

QCoro::Task<Json> MyDeviceInfo::initPlatformState()
{
    // Nothing is awaited, so the lookups run on the calling thread.
    co_return platformRecord();
}
