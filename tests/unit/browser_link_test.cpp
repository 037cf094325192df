// Opening a web address through the URL channel: only http and https addresses with a host go out, and a
// refused address or a failed launch ends in "Could not launch " followed by the address.

#include "app_environment.h"
#include "shared_operations.h"

#include <mivora/channels.h>

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Sends each address in one table through common_utils::launchInBrowser with a test-owned Channels
// object installed in AppEnvironment. The handler on that object records every call as method,
// space and url, then succeeds or fails as the row says, so a row checks both what went out and
// how the launch ended. SetUp keeps the previous channels pointer and TearDown puts it back,
// because the environment is shared and channels_ dies with the fixture.
struct LinkCase {
    const char* address;
    bool pluginSucceeds;
    const char* sentUrl; // nullptr: nothing reaches the channel
    bool fails;
};

class BrowserLinkTest : public testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override
    {
        previous_ = AppEnvironment::instance().channels();
        channels_.registerHandler(QStringLiteral("mivora/url_launcher"),
            [this](const QString& method, const QVariantMap& args, mivora::engine::Reply reply) {
                calls_.append(method + QLatin1Char(' ') + args.value(QStringLiteral("url")).toString());
                if (GetParam().pluginSucceeds)
                    reply.success(true);
                else
                    reply.failure(mivora::engine::ChannelErrorCode::Failed, QStringLiteral("no browser"));
            });
        AppEnvironment::instance().setChannels(&channels_);
    }
    void TearDown() override { AppEnvironment::instance().setChannels(previous_); }

    // Runs the launch to its end; the failure text, or nothing on success.
    std::optional<std::string> launch(const QString& address)
    {
        bool done = false;
        std::optional<std::string> failure;
        // The lambda captures nothing on purpose: parameters live in the coroutine frame, while
        // captures would die with the temporary lambda at the end of this statement, even if the
        // coroutine is still suspended.
        [](QString address, bool* done, std::optional<std::string>* failure) -> QCoro::Task<> {
            try {
                co_await common_utils::launchInBrowser(std::move(address));
            } catch (const std::exception& error) {
                *failure = error.what();
            }
            *done = true;
        }(address, &done, &failure);
        // qWaitFor keeps the event loop running so a suspended launch can resume, and gives up
        // after 5000 ms.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        return failure;
    }

    mivora::engine::Channels channels_;
    mivora::engine::Channels* previous_ = nullptr;
    QStringList calls_;
};

TEST_P(BrowserLinkTest, OnlyWebAddressesAreLaunched)
{
    const LinkCase& c = GetParam();
    const auto failure = launch(QString::fromUtf8(c.address));
    if (c.fails) {
        ASSERT_TRUE(failure.has_value()) << c.address;
        EXPECT_EQ(*failure, std::string("Could not launch ") + c.address);
    } else {
        EXPECT_FALSE(failure.has_value()) << failure.value_or("");
    }
    // This is independent of c.fails: with pluginSucceeds false the address does reach the channel
    // and the launch still fails, whereas a refused address fails with no call recorded.
    if (c.sentUrl)
        EXPECT_EQ(calls_, QStringList{QStringLiteral("launch ") + QString::fromUtf8(c.sentUrl)});
    else
        EXPECT_TRUE(calls_.isEmpty()) << calls_.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Addresses, BrowserLinkTest,
    testing::Values(LinkCase{"https://clinic.example/app", true, "https://clinic.example/app", false},
        LinkCase{"http://clinic.example/a%20b?q=1", true, "http://clinic.example/a%20b?q=1", false},
        LinkCase{"https://clinic.example/app", false, "https://clinic.example/app", true},
        LinkCase{"ftp://clinic.example/file", true, nullptr, true},
        LinkCase{"javascript:alert(1)", true, nullptr, true}, LinkCase{"file:///etc/passwd", true, nullptr, true},
        LinkCase{"https://", true, nullptr, true}, LinkCase{"", true, nullptr, true}));

} // namespace
