#pragma once

#include "mivora/engine_export.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mivora::engine {

enum class ChannelErrorCode {
    NotImplemented, // no handler on the channel, or the handler has no such method
    Unsupported, // the facility does not exist on this platform
    InvalidArgument, // an argument is missing, mistyped or malformed
    Refused, // the request breaks a rule (a link's scheme, a path outside its folder)
    Failed, // the facility tried and failed
    NoReply, // the handler let the call go without answering
};

MIVORA_ENGINE_EXPORT QString channelErrorCodeName(ChannelErrorCode code);

struct ChannelError {
    ChannelErrorCode code = ChannelErrorCode::Failed;
    QString message;
};

// The answer to one call: a value, or an error. Default-constructed it is a success without a value.
class MIVORA_ENGINE_EXPORT ChannelResult {
public:
    ChannelResult() = default;
    static ChannelResult success(QVariant value = {});
    static ChannelResult failure(ChannelErrorCode code, QString message);

    bool ok() const { return !error_.has_value(); }
    const QVariant& value() const { return value_; }
    QVariantMap map() const { return value_.toMap(); }
    // Only meaningful when !ok().
    ChannelError error() const { return error_.value_or(ChannelError{}); }

private:
    QVariant value_;
    std::optional<ChannelError> error_;
};

class Channels;
namespace detail {
struct ChannelsCore;
}

// The handler's side of one call. Copies share one answer: the first answer counts, later ones are dropped.
// It may be answered from any thread; the caller hears it on the channels' thread. When the last copy goes
// unanswered, the caller gets a NoReply error.
class MIVORA_ENGINE_EXPORT Reply {
public:
    void success(QVariant value = {}) const;
    void failure(ChannelErrorCode code, QString message) const;
    void send(ChannelResult result) const;
    bool answered() const;

private:
    friend class Channels;
    struct State;
    explicit Reply(std::shared_ptr<State> state)
        : state_(std::move(state))
    {
    }
    std::shared_ptr<State> state_;
};

using ChannelHandler = std::function<void(const QString& method, const QVariantMap& args, Reply reply)>;
using MethodHandler = std::function<void(const QVariantMap& args, Reply reply)>;
using ReplyCallback = std::function<void(const ChannelResult& result)>;
using EventCallback = std::function<void(const QVariant& event)>;

// One listener of a channel's events; cancelled when destroyed.
class MIVORA_ENGINE_EXPORT Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    void cancel();
    bool active() const;

private:
    friend class Channels;
    struct Link;
    explicit Subscription(std::shared_ptr<Link> link)
        : link_(std::move(link))
    {
    }
    std::shared_ptr<Link> link_;
};

// Named message channels between the application and the native plugins. Handlers are registered and calls
// made on the thread that owns the channels; replies and events are always delivered there, after the call or
// publish has returned, never inside it.
class MIVORA_ENGINE_EXPORT Channels : public QObject {
    Q_OBJECT
public:
    explicit Channels(QObject* parent = nullptr);
    ~Channels() override;

    // A later registration on the same name replaces the earlier one (a test's fake over a real plugin).
    void registerHandler(const QString& channel, ChannelHandler handler);
    // A handler by method name; any other method answers NotImplemented.
    void registerMethods(const QString& channel, std::map<QString, MethodHandler> methods);
    void unregisterHandler(const QString& channel);
    bool hasHandler(const QString& channel) const;

    // The callback is dropped, not run, once the context is destroyed (when a context is given).
    void call(const QString& channel, const QString& method, const QVariantMap& args, QObject* context,
        ReplyCallback onReply);
    // The future always finishes with a result, NoReply when the channels go away first.
    QFuture<ChannelResult> call(const QString& channel, const QString& method, const QVariantMap& args = {});

    // Events for every current listener of the channel; callable from any thread.
    void publish(const QString& channel, QVariant event);
    // As publish, and kept: every later listener hears the latest kept event first.
    void publishRetained(const QString& channel, QVariant event);
    Subscription subscribe(const QString& channel, QObject* context, EventCallback onEvent);
    // Runs `prepare` once, when the channel gets its first listener (inside that subscribe, before any event
    // reaches it), or at once when it has one already: a stream whose source costs something to start is
    // started when someone listens.
    void whenListened(const QString& channel, std::function<void()> prepare);

private:
    void deliverEvent(const QString& channel, const QVariant& event, bool retain);
    void replayRetained(const QString& channel, const std::shared_ptr<Subscription::Link>& link);

    std::shared_ptr<detail::ChannelsCore> core_;
    QHash<QString, ChannelHandler> handlers_;
    QHash<QString, std::vector<std::shared_ptr<Subscription::Link>>> listeners_;
    QHash<QString, QVariant> retained_;
    QHash<QString, std::function<void()>> preparers_;
};

} // namespace mivora::engine

Q_DECLARE_METATYPE(mivora::engine::ChannelResult)
