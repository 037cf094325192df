/*
 * Registers one handler for the whole channel that reads no arguments and fails each call as
 * Unsupported, naming the requested method in the message.
 */
#include "mivora/plugins/identity_core.h"

void RegisterIdentityCorePlugin(mivora::engine::PluginRegistrar* registrar)
{
    registrar->channels().registerHandler(QStringLiteral("mivora/identity_core"),
        [](const QString& method, const QVariantMap&, mivora::engine::Reply reply) {
            reply.failure(mivora::engine::ChannelErrorCode::Unsupported,
                QStringLiteral("the identity service (%1) is not supported on desktop").arg(method));
        });
}
