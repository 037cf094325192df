#pragma once

// What every native plugin library shares: the registrar, the mark of its one exported registration function
// and the argument readers. Errors go back through the reply; nothing is thrown out of a plugin.

#include <mivora/channels.h>
#include <mivora/plugin_registrar.h>

#include <QtGlobal>

#include <limits>
#include <optional>

#define MIVORA_PLUGIN_API extern "C" Q_DECL_EXPORT

namespace mivora::plugins {

using engine::ChannelErrorCode;

// Argument readers: a missing or mistyped argument answers InvalidArgument and gives nothing.
inline std::optional<QString> textArgument(const QVariantMap& args, const QString& name, const engine::Reply& reply)
{
    const QVariant value = args.value(name);
    if (value.typeId() != QMetaType::QString) {
        reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("argument %1 must be a text").arg(name));
        return std::nullopt;
    }
    return value.toString();
}

inline std::optional<int> integerArgument(const QVariantMap& args, const QString& name, const engine::Reply& reply)
{
    const QVariant value = args.value(name);
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    const bool integral = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong
        || (value.typeId() == QMetaType::Double && value.toDouble() == double(number));
    if (!ok || !integral || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        reply.failure(
            ChannelErrorCode::InvalidArgument, QStringLiteral("argument %1 must be a whole number").arg(name));
        return std::nullopt;
    }
    return int(number);
}

} // namespace mivora::plugins
