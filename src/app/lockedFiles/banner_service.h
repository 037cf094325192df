#pragma once

#include "record_coding.h"
#include "timer_source.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>

// The root banner area: one banner visible at a time, the others waiting in order of arrival. Self-hiding kinds
// hide 2 s after they become visible; the retry and offline banners stay until acted on or hidden. A success,
// error or warning banner raised while the same one (kind and text) is visible, waiting or within its show delay
// merges into it: a failure repeated during an outage shows once. A held banner stays until it is released or
// dismissed, behind the others: one handed over while it shows goes before it, and it shows again once none
// waits. QML shows the visible banner (`BannerView`) and presses its one button through `triggerAction`.
class BannerService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ visible NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(QString kind READ kindName NOTIFY currentChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY currentChanged)
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY queueChanged)
public:
    enum class Kind { Success, Error, Warning, Retry, ConnectionFound, Offline };
    Q_ENUM(Kind)

    static constexpr std::chrono::milliseconds showDelay{500};
    static constexpr std::chrono::milliseconds hideDelay{2000};

    static BannerService& instance();
    static BannerService* create(QQmlEngine*, QJSEngine*);

    // Hands the banner to the area `showDelay` later.
    void raise(Kind kind, const QString& message, std::function<void()> action = {});
    // Hands the banner to the area now: shown at once when none is visible, else queued.
    void handOver(Kind kind, const QString& message, std::function<void()> action = {});

    // A banner that stays until released or dismissed (see above), handed to the area `showDelay` later. Its id.
    quint64 hold(Kind kind, const QString& message);
    // New words for the held banner `id`, shown at once where it shows.
    void reword(quint64 id, const QString& message);
    // Takes the held banner `id` away, shown or not.
    void release(quint64 id);
    // Held banners not yet released (within their show delay included).
    int heldCount() const;

    // Takes every banner of `kind` with `message` away, whether visible, waiting or still within its show delay
    // (a retry banner whose load has since succeeded).
    void withdraw(Kind kind, const QString& message);

    // Hides the visible banner (if any) and shows the next waiting one.
    Q_INVOKABLE void hideVisible();
    // The visible banner's button: "Dismiss" hides it; the retry banner's "Retry" hides it, then runs its
    // action; the offline banner's "Retry" only runs its action (the connectivity check hides it).
    Q_INVOKABLE void triggerAction();

    bool visible() const { return current_.has_value(); }
    QString message() const { return current_ ? current_->message : QString(); }
    std::optional<Kind> kind() const { return current_ ? std::optional(current_->kind) : std::nullopt; }
    QString kindName() const;
    QString actionText() const;
    int waitingCount() const { return static_cast<int>(waiting_.size()); }
    // Raised and still within their show delay.
    int pendingCount() const { return static_cast<int>(pending_.size()); }

    static bool hidesItself(Kind kind) { return kind != Kind::Retry && kind != Kind::Offline; }

    // Drops every banner, waiting or pending, and its timers (tests).
    void reset();

signals:
    void currentChanged();
    void queueChanged();

private:
    struct Banner {
        quint64 id;
        Kind kind;
        QString message;
        std::function<void()> action;
        bool held = false;
    };

    BannerService() = default;
    void show(Banner banner);
    // Hands the banner to the area `showDelay` later.
    void handLater(Banner banner);
    // Shows the banner, or queues it behind the visible one; a held banner gives way to any other.
    void place(Banner banner);
    // The next to show once the visible banner has gone: the first waiting, else the last held.
    void showNext();
    // The same regular banner is visible, waiting or within its show delay.
    bool repeats(Kind kind, const QString& message) const;

    std::optional<Banner> current_;
    std::deque<Banner> waiting_;
    // Held banners handed to the area, oldest first; the visible one among them while it shows.
    std::deque<Banner> held_;
    mivora::TimerHandle hideTimer_;
    // Raised banners within their show delay, by id.
    std::map<quint64, Banner> pending_;
    quint64 nextId_ = 1;
};

// The banner operations the screens call.
namespace common_widgets {

// The map's "message" as text, 500 ms later, with the look of `msgType`: "error", "warning", anything else
// "success". A map without a "message" (or with null) raises nothing.
void myMaterialBanner(const mivora::Json& map, QStringView msgType = u"success");
void myMaterialBanner(const QString& message, QStringView msgType = u"success");
// The start-up loads' banner, 500 ms later: stays until "Retry", which hides it and runs `onRetry`.
void myMaterialRetryBanner(const QString& text, std::function<void()> onRetry);
// "You are Connected to " + the connection kind ("Wifi", ...), handed over at once.
void networkFoundBanner(const QString& connectionKind);
// "No Network Connectivity!", handed over at once (the connectivity watch waits its 5 s before calling this);
// stays until hidden; its "Retry" runs `onRetry`.
void noNetworkBanner(std::function<void()> onRetry);

} // namespace common_widgets
