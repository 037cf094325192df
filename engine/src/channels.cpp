/*
 * Routes calls to the handler registered under a channel name and fans events out to that
 * channel's listeners. Answers and events become jobs that ChannelsCore queues for the thread of
 * the Channels object, so callbacks run later from its event loop. A call wraps its callback in a
 * shared Reply::State that accepts one answer, while a published event goes through deliverEvent,
 * which walks the channel's links. The tables of handlers, listeners, kept events and preparers
 * have no lock and belong to that thread; the core's receiver and each reply's state are guarded
 * by mutexes.
 */
#include "mivora/channels.h"

#include <QPointer>
#include <QPromise>
#include <QThread>

#include <algorithm>
#include <exception>
#include <mutex>

namespace mivora::engine {

namespace detail {

// What outlives the channels object: answers and events from other threads post through it, and find it gone.
struct ChannelsCore {
    std::mutex mutex;
    // Guarded by mutex; null before the Channels constructor sets it and again once its destructor
    // has run.
    QObject* receiver = nullptr;

    void post(std::function<void()> job)
    {
        // Held over both the test and the posting, so the destructor cannot clear the receiver
        // between them. Without a receiver the job is destroyed unrun.
        const std::lock_guard lock(mutex);
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(job), Qt::QueuedConnection);
    }
};

} // namespace detail

QString channelErrorCodeName(ChannelErrorCode code)
{
    switch (code) {
    case ChannelErrorCode::NotImplemented:
        return QStringLiteral("not_implemented");
    case ChannelErrorCode::Unsupported:
        return QStringLiteral("unsupported");
    case ChannelErrorCode::InvalidArgument:
        return QStringLiteral("invalid_argument");
    case ChannelErrorCode::Refused:
        return QStringLiteral("refused");
    case ChannelErrorCode::Failed:
        return QStringLiteral("failed");
    case ChannelErrorCode::NoReply:
        return QStringLiteral("no_reply");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("failed");
}

ChannelResult ChannelResult::success(QVariant value)
{
    ChannelResult result;
    result.value_ = std::move(value);
    return result;
}

ChannelResult ChannelResult::failure(ChannelErrorCode code, QString message)
{
    ChannelResult result;
    result.error_ = ChannelError{code, std::move(message)};
    return result;
}

// Shared by the copies of one Reply. The mutex lets copies on different threads race to answer,
// and destroying the last copy supplies the NoReply answer if none came.
struct Reply::State {
    std::shared_ptr<detail::ChannelsCore> core;
    std::mutex mutex;
    bool answered = false;
    ReplyCallback callback;
    QPointer<QObject> context;
    // Tells a call made without a context from one whose context has died, since the QPointer is
    // null in both cases.
    bool hasContext = false;

    ~State() { answer(ChannelResult::failure(ChannelErrorCode::NoReply, QStringLiteral("the call was not answered"))); }

    void answer(ChannelResult result)
    {
        ReplyCallback onReply;
        QPointer<QObject> target;
        {
            const std::lock_guard lock(mutex);
            if (answered)
                return;
            answered = true;
            // Callback and context are moved out under the lock, then posted after it is released,
            // so the two mutexes are never held together here.
            onReply = std::move(callback);
            target = std::move(context);
        }
        if (!onReply)
            return;
        core->post([onReply = std::move(onReply), target = std::move(target), hasContext = hasContext,
                       result = std::move(result)] {
            // Tested when the job runs, not when it is queued, so a context destroyed while the
            // answer waited still suppresses the callback.
            if (hasContext && !target)
                return;
            onReply(result);
        });
    }
};

void Reply::success(QVariant value) const
{
    state_->answer(ChannelResult::success(std::move(value)));
}

void Reply::failure(ChannelErrorCode code, QString message) const
{
    state_->answer(ChannelResult::failure(code, std::move(message)));
}

void Reply::send(ChannelResult result) const
{
    state_->answer(std::move(result));
}

bool Reply::answered() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->answered;
}

// Lives on the channels' thread only.
struct Subscription::Link {
    EventCallback callback;
    QPointer<QObject> context;
    bool hasContext = false;
    bool active = true;
    bool delivering = false;
    // Set by the first delivery of any kind; replayRetained reads it to avoid sending an older
    // kept event after a newer one.
    bool heardAny = false;

    bool live() const { return active && (!hasContext || context); }
    void deliver(const QVariant& event)
    {
        heardAny = true;
        delivering = true;
        callback(event);
        delivering = false;
        // Completes a cancel made during the callback: destroying the function while it ran would
        // have destroyed its captures under it.
        if (!active)
            callback = {};
    }
    void cancel()
    {
        active = false;
        // A listener may cancel itself from inside its own callback; the callback is dropped after it returns.
        if (!delivering)
            callback = {};
    }
};

Subscription::Subscription(Subscription&& other) noexcept = default;

// Cancels the listener held so far before taking the other; merely overwriting link_ would leave
// the old one active, because the listener table shares ownership of it.
Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        cancel();
        link_ = std::move(other.link_);
    }
    return *this;
}

Subscription::~Subscription()
{
    cancel();
}

void Subscription::cancel()
{
    if (link_)
        link_->cancel();
    // Drops only this side's share. The inactive link stays in the listener table until
    // deliverEvent next runs for that channel and sweeps it out.
    link_.reset();
}

bool Subscription::active() const
{
    return link_ && link_->live();
}

Channels::Channels(QObject* parent)
    : QObject(parent)
    , core_(std::make_shared<detail::ChannelsCore>())
{
    qRegisterMetaType<ChannelResult>();
    core_->receiver = this;
}

Channels::~Channels()
{
    // Waits for a post in progress, then turns later ones into no-ops. Jobs queued earlier capture
    // this, but QObject's destructor discards them along with the object's other pending events.
    const std::lock_guard lock(core_->mutex);
    core_->receiver = nullptr;
}

void Channels::registerHandler(const QString& channel, ChannelHandler handler)
{
    Q_ASSERT(thread() == QThread::currentThread());
    handlers_.insert(channel, std::move(handler));
}

void Channels::registerMethods(const QString& channel, std::map<QString, MethodHandler> methods)
{
    // The method table moves into the closure, so it lives as long as the registered handler or a
    // copy of it.
    registerHandler(
        channel, [channel, methods = std::move(methods)](const QString& method, const QVariantMap& args, Reply reply) {
            const auto found = methods.find(method);
            if (found == methods.end()) {
                reply.failure(ChannelErrorCode::NotImplemented,
                    QStringLiteral("channel %1 has no method %2").arg(channel, method));
                return;
            }
            found->second(args, std::move(reply));
        });
}

void Channels::unregisterHandler(const QString& channel)
{
    handlers_.remove(channel);
}

bool Channels::hasHandler(const QString& channel) const
{
    return handlers_.contains(channel);
}

void Channels::call(
    const QString& channel, const QString& method, const QVariantMap& args, QObject* context, ReplyCallback onReply)
{
    Q_ASSERT(thread() == QThread::currentThread());
    auto state = std::make_shared<Reply::State>();
    state->core = core_;
    state->callback = std::move(onReply);
    state->context = context;
    state->hasContext = context != nullptr;
    // This local copy keeps the state alive until call returns, so a handler that discards its own
    // copy unanswered causes NoReply no earlier than that.
    Reply reply(std::move(state));

    const auto found = handlers_.constFind(channel);
    if (found == handlers_.constEnd()) {
        reply.failure(ChannelErrorCode::NotImplemented, QStringLiteral("no handler on channel %1").arg(channel));
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const ChannelHandler handler = found.value();
    // An exception becomes a Failed answer instead of reaching the caller. If the handler answered
    // before throwing, that first answer stands. An empty handler also ends here, through
    // std::bad_function_call.
    try {
        handler(method, args, reply);
    } catch (const std::exception& error) {
        reply.failure(ChannelErrorCode::Failed, QString::fromUtf8(error.what()));
    } catch (...) {
        reply.failure(ChannelErrorCode::Failed, QStringLiteral("the handler of %1 failed").arg(channel));
    }
}

namespace {

// Finishes its future exactly once, with NoReply when the answer never comes.
struct PromisedResult {
    QPromise<ChannelResult> promise;
    bool finished = false;

    PromisedResult() { promise.start(); }
    // Runs when the last copy of the callback goes, including when its queued job is discarded
    // unrun; after a normal answer, finish returns at once.
    ~PromisedResult()
    {
        finish(ChannelResult::failure(ChannelErrorCode::NoReply, QStringLiteral("the channels closed first")));
    }
    void finish(const ChannelResult& result)
    {
        if (finished)
            return;
        finished = true;
        promise.addResult(result);
        promise.finish();
    }
};

} // namespace

QFuture<ChannelResult> Channels::call(const QString& channel, const QString& method, const QVariantMap& args)
{
    // Shared because std::function needs a copyable callable and QPromise can only be moved.
    auto promised = std::make_shared<PromisedResult>();
    QFuture<ChannelResult> future = promised->promise.future();
    call(channel, method, args, nullptr, [promised](const ChannelResult& result) { promised->finish(result); });
    return future;
}

void Channels::publish(const QString& channel, QVariant event)
{
    core_->post([this, channel, event = std::move(event)] { deliverEvent(channel, event, false); });
}

void Channels::publishRetained(const QString& channel, QVariant event)
{
    core_->post([this, channel, event = std::move(event)] { deliverEvent(channel, event, true); });
}

Subscription Channels::subscribe(const QString& channel, QObject* context, EventCallback onEvent)
{
    Q_ASSERT(thread() == QThread::currentThread());
    auto link = std::make_shared<Subscription::Link>();
    link->callback = std::move(onEvent);
    link->context = context;
    link->hasContext = context != nullptr;
    // Listed before prepare runs, and looked up at delivery time, so an event already queued but
    // not yet delivered reaches this listener too.
    listeners_[channel].push_back(link);
    // Queued behind events posted earlier. With 1 kept and a retained 2 still waiting, the
    // listener hears 2 from deliverEvent, and the replay then finds heardAny set and does nothing.
    if (retained_.contains(channel))
        core_->post([this, channel, link] { replayRetained(channel, link); });
    // take removes the preparer before it runs, which limits it to one run; with none stored it
    // yields an empty function.
    if (auto prepare = preparers_.take(channel))
        prepare();
    return Subscription(std::move(link));
}

void Channels::whenListened(const QString& channel, std::function<void()> prepare)
{
    Q_ASSERT(thread() == QThread::currentThread());
    const auto found = listeners_.constFind(channel);
    // An entry in the table is not enough, as cancelled links linger there until the next event;
    // at least one must be live.
    const bool listened = found != listeners_.constEnd()
        && std::any_of(found->cbegin(), found->cend(), [](const auto& link) { return link->live(); });
    if (listened)
        prepare();
    else
        preparers_.insert(channel, std::move(prepare));
}

void Channels::replayRetained(const QString& channel, const std::shared_ptr<Subscription::Link>& link)
{
    // Nothing to replay when a newer event has reached the listener already.
    const auto kept = retained_.constFind(channel);
    if (kept != retained_.constEnd() && link->live() && !link->heardAny)
        link->deliver(kept.value());
}

void Channels::deliverEvent(const QString& channel, const QVariant& event, bool retain)
{
    // Kept before delivery, so a listener that subscribes from inside a callback below finds the
    // event and gets a replay.
    if (retain)
        retained_.insert(channel, event);
    // A copy: listeners may subscribe or cancel from inside their callbacks.
    const auto links = listeners_.value(channel);
    for (const auto& link : links) {
        // Tested again for each link, because an earlier callback in this loop may have cancelled
        // a later listener or destroyed its context.
        if (link->live())
            link->deliver(event);
    }
    // Looked up afresh after the callbacks, which may have changed the table. Dead links are swept
    // out here, and a channel left without links loses its entry.
    auto found = listeners_.find(channel);
    if (found == listeners_.end())
        return;
    std::erase_if(found.value(), [](const auto& link) { return !link->live(); });
    if (found.value().empty())
        listeners_.erase(found);
}

} // namespace mivora::engine
