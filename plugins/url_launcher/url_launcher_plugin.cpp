/*
 * Opens links for the app through the desktop's own handler, as one method on one channel. A call
 * reads the "url" argument, parses it, checks the link's scheme and shape, and only then hands it
 * to QDesktopServices. A refused link answers with the reason and never reaches the desktop.
 */
#include "mivora/plugins/url_launcher.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

namespace mivora::plugins::url_launcher {
namespace {

using engine::Reply;

const QString channelName = QStringLiteral("mivora/url_launcher");

// Why the link may not be opened; empty when it may.
QString refusal(const QUrl& url)
{
    // A text without a scheme, such as "example.com/page", parses as a relative link and stops
    // here.
    if (!url.isValid() || url.isRelative())
        return QStringLiteral("not a well-formed link");
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty())
            return QStringLiteral("the link has no host");
        if (!url.userInfo().isEmpty())
            return QStringLiteral("the link carries user information");
        return {};
    }
    if (scheme == QLatin1String("tel")) {
        // Compiled once and anchored at both ends: "+12 34-56" matches, "12;ext=5" does not
        // because ";" is not among the listed characters.
        static const QRegularExpression number(QStringLiteral(R"(^\+?[0-9][0-9 ().-]*$)"));
        if (!url.host().isEmpty() || !number.match(url.path()).hasMatch())
            return QStringLiteral("not a telephone number");
        return {};
    }
    if (scheme == QLatin1String("mailto")) {
        static const QRegularExpression address(QStringLiteral(R"(^[^@\s/\\]+@[^@\s/\\]+$)"));
        if (!url.host().isEmpty() || !address.match(url.path()).hasMatch())
            return QStringLiteral("not an e-mail address");
        return {};
    }
    return QStringLiteral("links of this kind are not opened");
}

void launch(const QVariantMap& args, const Reply& reply)
{
    const auto text = textArgument(args, QStringLiteral("url"), reply);
    if (!text)
        return;
    // Strict parsing makes a malformed text invalid, where the default mode would try to repair
    // it.
    const QUrl url(*text, QUrl::StrictMode);
    if (const QString reason = refusal(url); !reason.isEmpty()) {
        reply.failure(ChannelErrorCode::Refused, reason);
        return;
    }
    if (!QDesktopServices::openUrl(url)) {
        reply.failure(ChannelErrorCode::Failed, QStringLiteral("Could not launch ") + *text);
        return;
    }
    reply.success();
}

} // namespace
} // namespace mivora::plugins::url_launcher

void RegisterUrlLauncherPlugin(mivora::engine::PluginRegistrar* registrar)
{
    using namespace mivora::plugins::url_launcher;
    registrar->channels().registerMethods(channelName,
        {{QStringLiteral("launch"),
            [](const QVariantMap& args, mivora::engine::Reply reply) { launch(args, reply); }}});
}
