/*
 * Answers each call on the channel with Unsupported, whatever the method, and puts the method's
 * name into the message while ignoring the arguments.
 */
#include "mivora/plugins/identity_auth.h"

void RegisterIdentityAuthPlugin(mivora::engine::PluginRegistrar* registrar)
{
    registrar->channels().registerHandler(QStringLiteral("mivora/identity_auth"),
        [](const QString& method, const QVariantMap&, mivora::engine::Reply reply) {
            reply.failure(mivora::engine::ChannelErrorCode::Unsupported,
                QStringLiteral("identity sign-in (%1) is not supported on desktop").arg(method));
        });
}
