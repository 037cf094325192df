/*
 * Supplies the current and the required version, and opens the download address in the browser.
 * Both versions are read from GlobalController through the registry. The address comes from
 * windowsStoreInfo, which takes the build's host text apart and returns an empty QUrl as soon as a
 * part does not fit. openDownload starts the launchDownload coroutine and returns without waiting
 * for it.
 */
#include "app_update_controller.h"

#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "global_controller.h"
#include "shared_operations.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isLoopbackAddress(const QHostAddress& address)
{
    if (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4)
        || address == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped && (v4 >> 24) == 127;
}

} // namespace

namespace project_constants {

QUrl windowsStoreInfo(QStringView host, bool releaseBuild)
{
    static const QRegularExpression bracketed(u"^\\[([0-9A-Fa-f:.]+)\\](?::([0-9]{1,5}))?$"_s);
    static const QRegularExpression plain(u"^([A-Za-z0-9.-]+)(?::([0-9]{1,5}))?$"_s);
    static const QRegularExpression dottedQuad(u"^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$"_s);
    // Labels of letters, digits and inner hyphens; the last one has a letter ("127.1" is no name).
    static const QRegularExpression hostName(
        u"^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"_s);
    static const QRegularExpression lastLabelHasLetter(u"[A-Za-z][A-Za-z0-9-]*$"_s);

    const QString text = host.toString();
    QString name;
    QString port;
    bool loopback = false;
    if (const auto match = bracketed.match(text); match.hasMatch()) {
        const QHostAddress address(match.captured(1));
        if (address.protocol() != QAbstractSocket::IPv6Protocol)
            return {};
        name = address.toString();
        port = match.captured(2);
        loopback = isLoopbackAddress(address);
    } else if (const auto match = plain.match(text); match.hasMatch()) {
        name = match.captured(1).toLower();
        port = match.captured(2);
        if (dottedQuad.match(name).hasMatch()) {
            const QHostAddress address(name);
            if (address.protocol() != QAbstractSocket::IPv4Protocol)
                return {};
            loopback = isLoopbackAddress(address);
        } else {
            // DNS limits a whole name to 253 characters and, below, one label to 63.
            if (name.size() > 253 || !hostName.match(name).hasMatch() || !lastLabelHasLetter.match(name).hasMatch())
                return {};
            const auto labels = QStringView(name).split(u'.');
            if (std::any_of(labels.begin(), labels.end(), [](QStringView label) { return label.size() > 63; }))
                return {};
            loopback = name == u"localhost"_s || name.endsWith(u".localhost"_s);
        }
    } else {
        return {};
    }
    if (releaseBuild && loopback)
        return {};

    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(name);
    if (!port.isEmpty()) {
        // The patterns admit one to five digits, so "0" and "99999" get this far and are refused.
        const int number = port.toInt();
        if (number < 1 || number > 65535)
            return {};
        url.setPort(number);
    }
    url.setPath(u"/win/mivora_pc.exe"_s);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

QUrl windowsStoreInfo()
{
    return windowsStoreInfo(QString::fromUtf8(build_settings::downloadHost), build_settings::releaseBuild);
}

} // namespace project_constants

QString AppUpdateController::requiredVersion() const
{
    // A missing key gives an empty QVariant, so a reply without the version ends as an empty
    // string.
    const QVariantMap reply = ControllerRegistry::instance().find<GlobalController>().softwareVersionData();
    return reply.value(u"data"_s).toMap().value(u"softVersion"_s).toString();
}

QString AppUpdateController::currentVersion() const
{
    return ControllerRegistry::instance().find<GlobalController>().packageInfo();
}

QString AppUpdateController::downloadAddress()
{
    return project_constants::windowsStoreInfo().toString(QUrl::FullyEncoded);
}

void AppUpdateController::openDownload()
{
    launchDownload();
}

// Nothing of the controller is used after the await, so the launch may finish after the controller
// is gone.
QCoro::Task<> AppUpdateController::launchDownload()
{
    QString failure;
    try {
        co_await common_utils::launchInBrowser(downloadAddress());
    } catch (const std::exception& error) {
        // The text is copied because the exception does not outlive its handler.
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty())
        common_widgets::myMaterialBanner(failure, u"warning");
}
