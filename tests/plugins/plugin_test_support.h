#pragma once

#include <mivora/channels.h>
#include <mivora/plugin_registrar.h>

#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace mivora::testing {

// Whether the shared library of that file name is loaded in this process (loading nothing).
inline bool libraryLoaded(const char* fileName)
{
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

using engine::ChannelErrorCode;
using engine::ChannelResult;

// Runs the event loop until the call is answered.
inline ChannelResult answer(QFuture<ChannelResult> future, int milliseconds = 30000)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, milliseconds))
        return ChannelResult::failure(ChannelErrorCode::NoReply, QStringLiteral("no answer in time"));
    return future.result();
}

// Channels with one plugin registered, over a fresh data folder.
class PluginTest : public ::testing::Test {
protected:
    QTemporaryDir data;
    engine::Channels channels;
    engine::PluginRegistrar registrar{channels, data.path()};

    ChannelResult call(const QString& channel, const QString& method, const QVariantMap& args = {})
    {
        return answer(channels.call(channel, method, args));
    }
};

} // namespace mivora::testing

namespace mivora::engine {

inline void PrintTo(const ChannelResult& result, std::ostream* out)
{
    if (result.ok())
        *out << "ok " << qPrintable(result.value().toString());
    else
        *out << qPrintable(channelErrorCodeName(result.error().code)) << ": " << qPrintable(result.error().message);
}

} // namespace mivora::engine
