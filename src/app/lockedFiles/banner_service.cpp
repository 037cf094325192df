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
    QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    return service;
}

bool BannerService::repeats(Kind kind, const QString& message) const
{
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
    const quint64 id = nextId_++;
    pending_.emplace(id, Banner{id, kind, message, std::move(action)});
    mivora::TimerSource::current()
        .singleShot(showDelay, this,
            [this, id] {
                // Gone when withdrawn or reset meanwhile.
                const auto it = pending_.find(id);
                if (it == pending_.end())
                    return;
                Banner banner = std::move(it->second);
                pending_.erase(it);
                if (!repeats(banner.kind, banner.message))
                    handOver(banner.kind, banner.message, std::move(banner.action));
            })
        .release();
}

void BannerService::handOver(Kind kind, const QString& message, std::function<void()> action)
{
    Banner banner{nextId_++, kind, message, std::move(action)};
    if (current_) {
        waiting_.push_back(std::move(banner));
        emit queueChanged();
        return;
    }
    show(std::move(banner));
}

void BannerService::show(Banner banner)
{
    const quint64 id = banner.id;
    const Kind kind = banner.kind;
    current_ = std::move(banner);
    hideTimer_.stop();
    if (hidesItself(kind)) {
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
    if (waiting_.empty()) {
        emit currentChanged();
        return;
    }
    Banner next = std::move(waiting_.front());
    waiting_.pop_front();
    emit queueChanged();
    show(std::move(next));
}

void BannerService::withdraw(Kind kind, const QString& message)
{
    const auto matches = [&](const Banner& banner) { return banner.kind == kind && banner.message == message; };
    std::erase_if(pending_, [&](const auto& entry) { return matches(entry.second); });
    if (std::erase_if(waiting_, matches) > 0)
        emit queueChanged();
    if (current_ && matches(*current_))
        hideVisible();
}

void BannerService::triggerAction()
{
    if (!current_)
        return;
    std::function<void()> action = current_->action;
    switch (current_->kind) {
    case Kind::Offline:
        break;
    case Kind::Retry:
        hideVisible();
        break;
    default: {
        // "Dismiss" takes the banner's repeats waiting behind it too.
        const Kind kind = current_->kind;
        const QString message = current_->message;
        if (std::erase_if(
                waiting_, [&](const Banner& banner) { return banner.kind == kind && banner.message == message; }))
            emit queueChanged();
        hideVisible();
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
    pending_.clear();
    hideTimer_.stop();
    waiting_.clear();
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
