/*
 * Queues confirmation requests and hands each answer to the coroutine awaiting it. confirm
 * registers a waiter under a new id, shows or queues the request and suspends; answer moves the
 * queue on first, then stores the result and resumes the waiter through the event loop.
 */
#include "dialog_service.h"

DialogService& DialogService::instance()
{
    static DialogService* service = new DialogService;
    return *service;
}

DialogService* DialogService::create(QQmlEngine*, QJSEngine*)
{
    DialogService* service = &instance();
    // C++ callers share this instance, so the QML engine must not delete it when it goes.
    QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    return service;
}

QCoro::Task<bool> DialogService::confirm(QString title, QString message, QString action, bool destructive)
{
    const int id = nextId_++;
    auto waiter = std::make_shared<Waiter>();
    waiters_.emplace(id, waiter);
    Request request{id, std::move(title), std::move(message), std::move(action), destructive};
    if (current_) {
        waiting_.push_back(std::move(request));
    } else {
        current_ = std::move(request);
        emit currentChanged();
    }
    // A named awaiter: g++ 12 destroys a temporary one inside the co_await twice, releasing the waiter early.
    Awaiter awaiter{std::move(waiter)};
    const bool accepted = co_await awaiter;
    co_return accepted;
}

void DialogService::answer(int requestId, bool accepted)
{
    if (!current_ || current_->id != requestId)
        return;
    if (waiting_.empty()) {
        current_.reset();
    } else {
        current_ = std::move(waiting_.front());
        waiting_.pop_front();
    }
    emit currentChanged();

    const auto it = waiters_.find(requestId);
    if (it == waiters_.end())
        return;
    std::shared_ptr<Waiter> waiter = it->second;
    waiters_.erase(it);
    waiter->accepted = accepted;
    // The handle is still null when a currentChanged handler answers before confirm reaches its
    // co_await; await_ready then finds the result and nothing needs resuming.
    if (waiter->handle) {
        QMetaObject::invokeMethod(
            this, [waiter] { waiter->handle.resume(); }, Qt::QueuedConnection);
    }
}
