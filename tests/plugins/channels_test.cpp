// The engine's channels with fake handlers on them: how calls are answered and how events travel.

#include "plugin_test_support.h"

#include <mivora/plugins/url_launcher.h>

#include <QCoreApplication>
#include <QThread>

#include <optional>
#include <thread>

namespace mivora::testing {
namespace {

using engine::Channels;
using engine::Reply;

// Shared by the test and the callback, so an answer that arrives late still has somewhere to be
// written. The result stays empty until the first answer, which lets a test tell "not yet" from a
// failure.
struct Heard {
    std::optional<ChannelResult> result;
    int answers = 0;
    bool onMainThread = false;
};

// Calls with the callback form and records what arrives, and on which thread.
std::shared_ptr<Heard> callAndRecord(Channels& channels, const QString& channel, const QString& method,
    QObject* context = nullptr, const QVariantMap& args = {})
{
    auto heard = std::make_shared<Heard>();
    channels.call(channel, method, args, context, [heard](const ChannelResult& result) {
        heard->result = result;
        // Counted apart from the result because a second answer would overwrite the first and
        // otherwise go unnoticed.
        ++heard->answers;
        heard->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    return heard;
}

TEST(Channels, UnknownChannelsAndMethodsAnswerNotImplemented)
{
    Channels channels;
    channels.registerMethods(QStringLiteral("test/echo"),
        {{QStringLiteral("echo"), [](const QVariantMap& args, Reply reply) { reply.success(args); }}});
    struct Case {
        QString channel;
        QString method;
    };
    // The first case fails on the channel, the second on the method of a channel that exists; both
    // give the same code.
    for (const Case& c : {Case{QStringLiteral("test/nowhere"), QStringLiteral("echo")},
             Case{QStringLiteral("test/echo"), QStringLiteral("shout")}}) {
        SCOPED_TRACE(qPrintable(c.channel + QLatin1Char(' ') + c.method));
        const auto heard = callAndRecord(channels, c.channel, c.method);
        // Even a failure that could be known at once is delivered through the event loop, so a
        // caller never sees its callback run before call returns.
        EXPECT_FALSE(heard->result) << "answered inside the call";
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard->result.has_value(); }));
        EXPECT_FALSE(heard->result->ok());
        EXPECT_EQ(heard->result->error().code, ChannelErrorCode::NotImplemented);
        EXPECT_TRUE(
            heard->result->error().message.contains(c.method) || heard->result->error().message.contains(c.channel));
    }
}

TEST(Channels, AnswersFromAnyThreadReachTheCallerOnItsThread)
{
    Channels channels;
    std::vector<std::thread> workers;
    // One fake whose method name selects how it answers: inside the handler, from another thread,
    // twice, not at all, or by throwing. It captures workers by reference, so that vector must
    // outlive the calls.
    channels.registerHandler(
        QStringLiteral("test/fake"), [&](const QString& method, const QVariantMap& args, Reply reply) {
            const QVariant value = args.value(QStringLiteral("value"));
            if (method == QLatin1String("now"))
                reply.success(value);
            else if (method == QLatin1String("worker"))
                workers.emplace_back([reply, value] { reply.success(value); });
            else if (method == QLatin1String("twice")) {
                // The first answer wins: the caller hears "payload", and the failure that follows
                // is dropped.
                reply.success(value);
                reply.failure(ChannelErrorCode::Failed, QStringLiteral("second answer"));
            } else if (method == QLatin1String("never")) {
                // dropped without an answer
            } else if (method == QLatin1String("throw")) {
                // The exception does not escape through call; the caller receives it as a Failed
                // answer.
                throw std::runtime_error("fake broke");
            }
        });
    struct Case {
        const char* method;
        std::optional<ChannelErrorCode> error;
    };
    // With "never" the last copy of the Reply goes away unanswered, and that alone produces
    // NoReply, so no caller waits forever.
    const Case cases[] = {
        {"now", std::nullopt},
        {"worker", std::nullopt},
        {"twice", std::nullopt},
        {"never", ChannelErrorCode::NoReply},
        {"throw", ChannelErrorCode::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const QVariantMap args{{QStringLiteral("value"), QStringLiteral("payload")}};
        const auto heard
            = callAndRecord(channels, QStringLiteral("test/fake"), QString::fromLatin1(c.method), nullptr, args);
        EXPECT_FALSE(heard->result) << "answered inside the call";
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard->result.has_value(); }));
        EXPECT_TRUE(heard->onMainThread);
        if (c.error) {
            EXPECT_EQ(heard->result->error().code, *c.error);
        } else {
            ASSERT_TRUE(heard->result->ok()) << heard->result->error().message.toStdString();
            EXPECT_EQ(heard->result->value().toString(), QStringLiteral("payload"));
        }
        // One more turn of the event loop gives a second answer, if one was queued, the chance to
        // arrive before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(heard->answers, 1);
    }
    // A std::thread destroyed while still joinable ends the process, so each worker is joined
    // before the vector goes.
    for (auto& worker : workers)
        worker.join();
}

TEST(Channels, NoAnswerReachesAContextThatIsGone)
{
    Channels channels;
    channels.registerHandler(
        QStringLiteral("test/fake"), [](const QString&, const QVariantMap&, Reply reply) { reply.success(1); });
    // On the heap so that it can be deleted after the call is made but before the event loop runs,
    // while the answer is still on its way.
    auto* context = new QObject;
    const auto dropped = callAndRecord(channels, QStringLiteral("test/fake"), QStringLiteral("any"), context);
    QObject stays;
    // Sent after the dropped call as a marker: once this answer has come, the earlier one has had
    // its turn as well.
    const auto kept = callAndRecord(channels, QStringLiteral("test/fake"), QStringLiteral("any"), &stays);
    delete context;
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept->result.has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dropped->result);
}

TEST(Channels, AFutureAlwaysFinishesEvenWhenTheChannelsGoFirst)
{
    // Declared outside the inner block so that the Reply outlives the Channels it came from.
    std::optional<Reply> held;
    QFuture<ChannelResult> future;
    {
        Channels channels;
        channels.registerHandler(
            QStringLiteral("test/slow"), [&](const QString&, const QVariantMap&, Reply reply) { held = reply; });
        future = channels.call(QStringLiteral("test/slow"), QStringLiteral("wait"));
        // The copy in held keeps the call open: the handler has returned, yet no NoReply is sent
        // while a Reply still exists.
        QCoreApplication::processEvents();
        EXPECT_FALSE(future.isFinished());
    }
    // Answering after the Channels are gone must be harmless and must not count: the future ends
    // with NoReply, not with "too late". No event loop runs before the check, so the future has to
    // be finished already.
    held->success(QStringLiteral("too late"));
    held.reset();
    ASSERT_TRUE(future.isFinished());
    EXPECT_EQ(future.result().error().code, ChannelErrorCode::NoReply);
}

TEST(Channels, AFakeRegisteredOnAPluginsNameTakesItsPlace)
{
    Channels channels;
    engine::PluginRegistrar registrar(channels, QString());
    RegisterUrlLauncherPlugin(&registrar);
    const QString name = QStringLiteral("mivora/url_launcher");
    const QVariantMap args{{QStringLiteral("url"), QStringLiteral("javascript:alert(1)")}};
    // The real plugin refuses this URL, so a success for the same arguments further down can only
    // come from the fake.
    EXPECT_EQ(answer(channels.call(name, QStringLiteral("launch"), args)).error().code, ChannelErrorCode::Refused);

    QVariantMap seen;
    // Registering a handler on a name already in use replaces what was there, without an
    // unregister step. The arguments are kept to show that they reach the fake unchanged.
    channels.registerHandler(name, [&](const QString&, const QVariantMap& given, Reply reply) {
        seen = given;
        reply.success(true);
    });
    const ChannelResult faked = answer(channels.call(name, QStringLiteral("launch"), args));
    EXPECT_TRUE(faked.ok());
    EXPECT_EQ(seen, args);
}

TEST(ChannelEvents, ListenersHearEventsInOrderUntilTheyCancel)
{
    Channels channels;
    const QString name = QStringLiteral("test/stream");
    QStringList first;
    QStringList second;
    QObject context;
    // One listener has no context and the other has one, so both forms of subscribe are covered.
    engine::Subscription one = channels.subscribe(name, nullptr, [&](const QVariant& e) { first << e.toString(); });
    engine::Subscription two = channels.subscribe(name, &context, [&](const QVariant& e) { second << e.toString(); });
    channels.publish(name, QStringLiteral("a"));
    // Publishes from another thread and joins it at once, which fixes the order: "b" is published
    // after "a" and before "c".
    std::thread([&] { channels.publish(name, QStringLiteral("b")); }).join();
    channels.publish(QStringLiteral("test/other"), QStringLiteral("not ours"));
    EXPECT_TRUE(first.isEmpty()) << "heard inside publish";
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.size() == 2; }));
    // Cancelled only after "a" and "b" were heard, so the missing "c" is due to the cancel and not
    // to slow delivery.
    two.cancel();
    channels.publish(name, QStringLiteral("c"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.size() == 3; }));
    EXPECT_EQ(first, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(second, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(ChannelEvents, ALateListenerHearsTheLatestRetainedEventOnce)
{
    Channels channels;
    const QString name = QStringLiteral("test/state");
    channels.publishRetained(name, QStringLiteral("wifi"));
    channels.publishRetained(name, QStringLiteral("none"));
    // Lets both events pass while nobody listens, so whatever the late listener hears comes from
    // what the channel retained. Only "none" is kept, since it replaced "wifi".
    QCoreApplication::processEvents();

    QStringList heard;
    engine::Subscription late = channels.subscribe(name, nullptr, [&](const QVariant& e) { heard << e.toString(); });
    EXPECT_TRUE(heard.isEmpty()) << "heard inside subscribe";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }));
    channels.publishRetained(name, QStringLiteral("ethernet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, (QStringList{QStringLiteral("none"), QStringLiteral("ethernet")}));

    // A listener whose context is gone hears nothing more.
    QStringList gone;
    auto* context = new QObject;
    engine::Subscription ended = channels.subscribe(name, context, [&](const QVariant& e) { gone << e.toString(); });
    // Deleted before the event loop runs again, so even the retained "ethernet" never reaches this
    // listener. The Subscription object lives on but reports itself inactive.
    delete context;
    channels.publish(name, QStringLiteral("mobile"));
    // The listener that stayed serves as the clock here: its third event shows that "mobile" has
    // been delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 3; }));
    EXPECT_TRUE(gone.isEmpty());
    EXPECT_FALSE(ended.active());
}

TEST(ChannelEvents, AStreamIsPreparedOnceWhenItsFirstListenerComes)
{
    Channels channels;
    const QString name = QStringLiteral("test/costly");
    int prepared = 0;
    QStringList heard;
    // The callback publishes on the same channel while subscribe is still running, so Channels
    // must allow being re-entered from here.
    channels.whenListened(name, [&] {
        ++prepared;
        channels.publishRetained(name, QStringLiteral("ready"));
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(prepared, 0) << "prepared before anyone listened";

    engine::Subscription first = channels.subscribe(name, nullptr, [&](const QVariant& e) { heard << e.toString(); });
    // Preparation happens inside subscribe, but the event it publishes is heard only later, from
    // the event loop.
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(heard.isEmpty()) << "heard inside subscribe";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }));
    // Both listeners write to the same list, so its two "ready" entries are one for each: the
    // second gets the retained event without another preparation.
    engine::Subscription second = channels.subscribe(name, nullptr, [&](const QVariant& e) { heard << e.toString(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(heard, (QStringList{QStringLiteral("ready"), QStringLiteral("ready")}));

    // A channel listened to already is prepared at once.
    int atOnce = 0;
    channels.whenListened(name, [&] { ++atOnce; });
    EXPECT_EQ(atOnce, 1);
}

} // namespace
} // namespace mivora::testing
