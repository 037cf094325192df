/*
 * Moves banners from pending to visible or waiting, driven by timers and button presses. raise and
 * hold put a banner in pending_, from where a timer hands it to place; handOver goes to place
 * directly. place shows or queues it, and hideVisible empties current_ and lets showNext choose
 * the successor. Timers and callers refer to a banner by id, so one taken away meanwhile is simply
 * not found. A held banner keeps its entry in held_ while a copy shows, whereas an ordinary one is
 * moved from waiting_ into current_.
 */
#include "banner_service.h"

#include <algorithm>

BannerService& BannerService::instance()
{
    static BannerService* service = new BannerService;
    return *service;
}

BannerService* BannerService::create(QQmlEngine*, QJSEngine*)
{
    BannerService* service = &instance();
    // Without this the QML engine could take ownership and delete the object that C++ callers
    // still reach through instance().
    QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    return service;
}

bool BannerService::repeats(Kind kind, const QString& message) const
{
    // The other kinds are not merged: two retry banners with the same text can both wait, each
    // with its own action.
    if (kind != Kind::Success && kind != Kind::Error && kind != Kind::Warning)
        return false;
    const auto same = [&](const Banner& banner) { return banner.kind == kind && banner.message == message; };
    return (current_ && same(*current_)) || std::any_of(waiting_.begin(), waiting_.end(), same)
        || std::any_of(pending_.begin(), pending_.end(), [&](const auto& entry) { return same(entry.second); });
}

void BannerService::raise(Kind kind, const QString& message, std::function<void()> action)
{
    if (repeats(kind, message))
        return;
    handLater(Banner{nextId_++, kind, message, std::move(action)});
}

quint64 BannerService::hold(Kind kind, const QString& message)
{
    const quint64 id = nextId_++;
    handLater(Banner{id, kind, message, {}, true});
    return id;
}

void BannerService::handLater(Banner banner)
{
    // Read before the move below; the id is both the map key and what the timer's callback looks
    // up.
    const quint64 id = banner.id;
    pending_.emplace(id, std::move(banner));
    mivora::TimerSource::current()
        .singleShot(showDelay, this,
            [this, id] {
                // Gone when withdrawn, released or reset meanwhile.
                const auto it = pending_.find(id);
                if (it == pending_.end())
                    return;
                Banner banner = std::move(it->second);
                pending_.erase(it);
                // Checked again because the same banner may have been handed over or held during
                // the delay. The entry has already left pending_, otherwise it would match itself
                // and never show.
                if (banner.held || !repeats(banner.kind, banner.message))
                    place(std::move(banner));
            })
        .release();
}

void BannerService::reword(quint64 id, const QString& message)
{
    if (const auto it = pending_.find(id); it != pending_.end())
        it->second.message = message;
    // The visible banner is a copy of its held_ entry, so both need the new words; otherwise the
    // old ones would return when it shows again.
    for (Banner& banner : held_) {
        if (banner.id == id)
            banner.message = message;
    }
    if (current_ && current_->id == id && current_->message != message) {
        current_->message = message;
        emit currentChanged();
    }
}

void BannerService::release(quint64 id)
{
    pending_.erase(id);
    // Must come before hideVisible, or showNext could pick the released banner again.
    std::erase_if(held_, [id](const Banner& banner) { return banner.id == id; });
    if (current_ && current_->id == id)
        hideVisible();
}

int BannerService::heldCount() const
{
    return static_cast<int>(held_.size())
        + static_cast<int>(
            std::count_if(pending_.begin(), pending_.end(), [](const auto& e) { return e.second.held; }));
}

void BannerService::handOver(Kind kind, const QString& message, std::function<void()> action)
{
    // There is no check for repeats here, so the same banner handed over twice can show twice.
    place(Banner{nextId_++, kind, message, std::move(action)});
}

void BannerService::place(Banner banner)
{
    if (banner.held)
        held_.push_back(banner);
    // A held banner on show gives way (nothing waits behind it) and shows again once the newcomer has gone.
    if (!current_ || current_->held) {
        show(std::move(banner));
        return;
    }
    // A held banner that cannot show now is not queued, since held_ already keeps it for showNext.
    if (!banner.held) {
        waiting_.push_back(std::move(banner));
        emit queueChanged();
    }
}

// Overwrites current_ unconditionally. The callers make sure that it is empty or a held banner,
// which survives in held_; an ordinary banner would be lost.
void BannerService::show(Banner banner)
{
    const quint64 id = banner.id;
    const Kind kind = banner.kind;
    current_ = std::move(banner);
    hideTimer_.stop();
    if (hidesItself(kind) && !current_->held) {
        // Bound to this banner: when it has gone already, the timer leaves the next one alone.
        hideTimer_ = mivora::TimerSource::current().singleShot(hideDelay, this, [this, id] {
            if (current_ && current_->id == id)
                hideVisible();
        });
    }
    emit currentChanged();
}

void BannerService::hideVisible()
{
    if (!current_)
        return;
    hideTimer_.stop();
    current_.reset();
    showNext();
}

void BannerService::showNext()
{
    if (!waiting_.empty()) {
        Banner next = std::move(waiting_.front());
        waiting_.pop_front();
        emit queueChanged();
        show(std::move(next));
    } else if (!held_.empty()) {
        // Copied, not moved, so the entry stays until it is released, withdrawn or dismissed. With
        // two held banners the later one shows, and the older returns once that one is gone.
        show(held_.back());
    } else {
        // With nothing left to show, this signal tells QML that the banner has gone; the other
        // branches signal through show.
        emit currentChanged();
    }
}

void BannerService::withdraw(Kind kind, const QString& message)
{
    const auto matches = [&](const Banner& banner) { return banner.kind == kind && banner.message == message; };
    // Every store is cleared of matches before the visible banner is hidden, so showNext cannot
    // bring up another match.
    std::erase_if(pending_, [&](const auto& entry) { return matches(entry.second); });
    if (std::erase_if(waiting_, matches) > 0)
        emit queueChanged();
    std::erase_if(held_, matches);
    if (current_ && matches(*current_))
        hideVisible();
}

void BannerService::triggerAction()
{
    if (!current_)
        return;
    // Copied out because hideVisible destroys the banner. The action runs last, when the next
    // banner is already in place, so it may itself raise or hide banners.
    std::function<void()> action = current_->action;
    switch (current_->kind) {
    case Kind::Offline:
        break;
    case Kind::Retry:
        hideVisible();
        break;
    default: {
        // "Dismiss" takes the banner's repeats waiting behind it too, and a held banner for good.
        const Kind kind = current_->kind;
        const QString message = current_->message;
        const quint64 id = current_->id;
        std::erase_if(held_, [id](const Banner& banner) { return banner.id == id; });
        if (std::erase_if(
                waiting_, [&](const Banner& banner) { return banner.kind == kind && banner.message == message; }))
            emit queueChanged();
        hideVisible();
        // Returns without running the action: one given with a kind whose button is "Dismiss" has
        // no effect.
        return;
    }
    }
    if (action)
        action();
}

QString BannerService::kindName() const
{
    if (!current_)
        return {};
    switch (current_->kind) {
    case Kind::Success:
        return QStringLiteral("success");
    case Kind::Error:
        return QStringLiteral("error");
    case Kind::Warning:
        return QStringLiteral("warning");
    case Kind::Retry:
        return QStringLiteral("retry");
    case Kind::ConnectionFound:
        return QStringLiteral("connectionFound");
    case Kind::Offline:
        return QStringLiteral("offline");
    }
    return {};
}

QString BannerService::actionText() const
{
    if (!current_)
        return {};
    return hidesItself(current_->kind) ? QStringLiteral("Dismiss") : QStringLiteral("Retry");
}

void BannerService::reset()
{
    // A show-delay timer that still fires finds no entry. nextId_ is not set back, so a later
    // banner cannot be mistaken for a dropped one.
    pending_.clear();
    hideTimer_.stop();
    waiting_.clear();
    held_.clear();
    current_.reset();
    emit queueChanged();
    emit currentChanged();
}

namespace common_widgets {

namespace {

BannerService::Kind kindOf(QStringView msgType)
{
    if (msgType == u"error")
        return BannerService::Kind::Error;
    if (msgType == u"warning")
        return BannerService::Kind::Warning;
    return BannerService::Kind::Success;
}

} // namespace

void myMaterialBanner(const mivora::Json& map, QStringView msgType)
{
    if (!map.is_object())
        return;
    const auto it = map.find("message");
    if (it == map.end() || it->is_null())
        return;
    // A value that is not a string is shown as compact JSON, the number 12 as "12". The replace
    // handler keeps dump from throwing on invalid UTF-8.
    const QString text = it->is_string()
        ? QString::fromStdString(it->get<std::string>())
        : QString::fromStdString(it->dump(-1, ' ', false, mivora::Json::error_handler_t::replace));
    myMaterialBanner(text, msgType);
}

void myMaterialBanner(const QString& message, QStringView msgType)
{
    BannerService::instance().raise(kindOf(msgType), message);
}

void myMaterialRetryBanner(const QString& text, std::function<void()> onRetry)
{
    BannerService::instance().raise(BannerService::Kind::Retry, text, std::move(onRetry));
}

void networkFoundBanner(const QString& connectionKind)
{
    BannerService::instance().handOver(
        BannerService::Kind::ConnectionFound, QStringLiteral("You are Connected to ") + connectionKind);
}

void noNetworkBanner(std::function<void()> onRetry)
{
    BannerService::instance().handOver(
        BannerService::Kind::Offline, QStringLiteral("No Network Connectivity!"), std::move(onRetry));
}

} // namespace common_widgets
