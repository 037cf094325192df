// Connectivity kinds and stream, and the identity plugins that the desktop does not support.

#include "plugin_test_support.h"

#include <mivora/plugins/connectivity.h>
#include <mivora/plugins/identity_auth.h>
#include <mivora/plugins/identity_core.h>

namespace mivora::testing {
namespace {

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

TEST(Connectivity, KindsFromWhatTheSystemReports)
{
    using plugins::connectivity::NetworkState;
    struct Case {
        NetworkState state;
        const char* kind;
    };
    const Case cases[] = {
        {{false, false, Reachability::Disconnected, Medium::Unknown}, "unknown"},
        {{true, true, Reachability::Unknown, Medium::WiFi}, "unknown"},
        {{true, true, Reachability::Disconnected, Medium::Ethernet}, "none"},
        {{true, false, Reachability::Disconnected, Medium::Unknown}, "none"},
        {{true, false, Reachability::Online, Medium::Unknown}, "unknown"},
        {{true, true, Reachability::Online, Medium::WiFi}, "wifi"},
        {{true, true, Reachability::Site, Medium::Ethernet}, "ethernet"},
        {{true, true, Reachability::Local, Medium::Cellular}, "mobile"},
        {{true, true, Reachability::Online, Medium::Bluetooth}, "bluetooth"},
        {{true, true, Reachability::Online, Medium::Unknown}, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(plugins::connectivity::connectionKind(c.state), QLatin1String(c.kind));
    }
}

class ConnectivityTest : public PluginTest {
protected:
    void SetUp() override { RegisterConnectivityPlugin(&registrar); }
};

TEST_F(ConnectivityTest, ANewListenerHearsTheCurrentKindAndCheckAgrees)
{
    const QStringList kinds{QStringLiteral("wifi"), QStringLiteral("ethernet"), QStringLiteral("mobile"),
        QStringLiteral("bluetooth"), QStringLiteral("other"), QStringLiteral("none"), QStringLiteral("unknown")};
    QStringList heard;
    engine::Subscription subscription = channels.subscribe(QStringLiteral("mivora/connectivity"), nullptr,
        [&](const QVariant& event) { heard << event.toMap().value(QStringLiteral("kind")).toString(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }));
    EXPECT_TRUE(kinds.contains(heard.first())) << heard.first().toStdString();

    const ChannelResult checked = call(QStringLiteral("mivora/connectivity"), QStringLiteral("check"));
    ASSERT_TRUE(checked.ok());
    EXPECT_TRUE(kinds.contains(checked.map().value(QStringLiteral("kind")).toString()));
}

TEST_F(PluginTest, TheSystemBackendLoadsWhenTheStreamIsFirstHeard)
{
    if (QNetworkInformation::instance())
        GTEST_SKIP() << "a backend was loaded by an earlier test in this process";
    RegisterConnectivityPlugin(&registrar);
    QCoreApplication::processEvents();
    EXPECT_EQ(QNetworkInformation::instance(), nullptr) << "loaded at registration, before anyone listened";

    bool heard = false;
    engine::Subscription subscription
        = channels.subscribe(QStringLiteral("mivora/connectivity"), nullptr, [&](const QVariant&) { heard = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard; }));
}

TEST_F(PluginTest, IdentityPluginsAnswerEveryCallAsUnsupportedOnDesktop)
{
    RegisterIdentityAuthPlugin(&registrar);
    RegisterIdentityCorePlugin(&registrar);
    for (const char* channel : {"mivora/identity_auth", "mivora/identity_core"}) {
        for (const char* method : {"initialize", "signIn", "resetPassword", ""}) {
            SCOPED_TRACE(std::string(channel) + " " + method);
            const ChannelResult result = call(QString::fromLatin1(channel), QString::fromLatin1(method));
            EXPECT_EQ(result.error().code, ChannelErrorCode::Unsupported);
            EXPECT_TRUE(result.error().message.contains(QLatin1String("not supported on desktop")));
        }
    }
}

} // namespace
} // namespace mivora::testing
