#pragma once

#include <QCoro/QCoroTask>

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <optional>

// The one confirmation dialog: modal, a title, an optional message, "Cancel" and a confirming button labelled
// with the action. C++ awaits `confirm`; `ConfirmDialog` in the root view shows the current request and
// answers it. Requests made while one is open wait their turn.
class DialogService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool open READ isOpen NOTIFY currentChanged)
    Q_PROPERTY(int requestId READ requestId NOTIFY currentChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY currentChanged)
    Q_PROPERTY(bool destructive READ destructive NOTIFY currentChanged)
public:
    static DialogService& instance();
    static DialogService* create(QQmlEngine*, QJSEngine*);

    // True only when the confirming button was pressed; "Cancel" or closing the dialog gives false.
    QCoro::Task<bool> confirm(QString title, QString message, QString action, bool destructive = false);

    // Answers the request with that id; a stale id (already answered) is ignored.
    Q_INVOKABLE void answer(int requestId, bool accepted);

    bool isOpen() const { return current_.has_value(); }
    int requestId() const { return current_ ? current_->id : 0; }
    QString title() const { return current_ ? current_->title : QString(); }
    QString message() const { return current_ ? current_->message : QString(); }
    QString actionText() const { return current_ ? current_->action : QString(); }
    bool destructive() const { return current_ && current_->destructive; }

signals:
    void currentChanged();

private:
    struct Request {
        int id;
        QString title;
        QString message;
        QString action;
        bool destructive;
    };

    // One awaited answer; resumed from the event loop, never from inside the button's handler.
    struct Waiter {
        std::optional<bool> accepted;
        std::coroutine_handle<> handle;
    };
    struct Awaiter {
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const noexcept { return waiter->accepted.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
        bool await_resume() const noexcept { return *waiter->accepted; }
    };

    DialogService() = default;

    std::map<int, std::shared_ptr<Waiter>> waiters_;
    std::optional<Request> current_;
    std::deque<Request> waiting_;
    int nextId_ = 1;
};
