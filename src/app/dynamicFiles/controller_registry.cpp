/*
 * Keeps one live controller per type name in entries_ and sets others aside in retired_, each with
 * its page. A lookup returns the live one or builds another, and forPage can also bring a page's
 * retired one back. disposePage closes what belongs to a page and makes a retired controller of a
 * remaining page live again. An entry without a builder is permanent and stays out of this
 * exchange.
 */
#include "controller_registry.h"

#include "app_pages.h"

#include <QTimer>

#include <algorithm>

ControllerRegistry& ControllerRegistry::instance()
{
    static ControllerRegistry* registry = new ControllerRegistry;
    return *registry;
}

void ControllerRegistry::registerPermanent(Controller* controller)
{
    const QByteArray name = controller->metaObject()->className();
    Q_ASSERT(!entries_.contains(name));
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    controller->setParent(this);
    // The entry goes in before the signal and onInit, so code run by either can already find this
    // controller.
    entries_.insert(name, Entry{{}, controller, 0, 0});
    emit created(QString::fromLatin1(name));
    controller->onInit();
}

void ControllerRegistry::registerLazy(const QByteArray& typeName, Builder builder)
{
    entries_.insert(typeName, Entry{std::move(builder), {}, 0, 0});
}

Controller* ControllerRegistry::findByName(const QByteArray& typeName)
{
    auto it = entries_.find(typeName);
    if (it == entries_.end()) {
        qFatal("controller %s was never registered", typeName.constData());
    }
    if (it->instance) {
        // The live instance need not belong to the current page: one built for page 3 also serves
        // a lookup from page 5 while the navigator holds page 3. forPage is stricter and wants the
        // same page.
        if (!it->builder || it->pageId == 0 || Navigator::instance().holds(it->pageId))
            return it->instance;
        // Its page has left and keeps it until the view has let that page go; the page asking now gets a
        // fresh one.
        retired_.push_back({it.key(), it->instance, it->pageId, it->built});
        it->instance.clear();
    }
    return build(typeName, Navigator::instance().currentPageId());
}

Controller* ControllerRegistry::forPage(const QByteArray& typeName, quint64 pageId)
{
    auto it = entries_.find(typeName);
    if (it == entries_.end()) {
        qFatal("controller %s was never registered", typeName.constData());
    }
    if (it->instance) {
        if (!it->builder || it->pageId == pageId)
            return it->instance;
        // Built under page id 0, so tied to no page yet: the first page that asks claims it, and
        // it is then disposed with that page.
        if (it->pageId == 0) {
            it->pageId = pageId;
            return it->instance;
        }
        // Another page's, whether that page has left or is still below: it stays with that page.
        retired_.push_back({it.key(), it->instance, it->pageId, it->built});
        it->instance.clear();
    }
    // If page 3 and then page 5 ask for one type, page 3's controller is retired and page 5 gets a
    // new one. When page 3 asks again, page 5's is retired and page 3's is found here, with its
    // state, instead of being rebuilt.
    const auto held = std::find_if(retired_.begin(), retired_.end(),
        [&typeName, pageId](const Held& h) { return h.pageId == pageId && h.name == typeName && h.controller; });
    if (held != retired_.end()) {
        it->instance = held->controller;
        it->pageId = held->pageId;
        it->built = held->built;
        retired_.erase(held);
        return it->instance;
    }
    return build(typeName, pageId);
}

Controller* ControllerRegistry::build(const QByteArray& typeName, quint64 pageId)
{
    const Builder builder = entries_.value(typeName).builder;
    Controller* controller = builder();
    // The builder may have looked up other controllers; find the entry again.
    auto it = entries_.find(typeName);
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    controller->setParent(this);
    controller->setArguments(Navigator::instance().argumentsOf(pageId));
    it->instance = controller;
    it->pageId = pageId;
    // Counted after the builder has returned, so what the builder looked up has a lower number: if
    // building A first builds B, B gets 1 and A gets 2, and disposePage closes A before B.
    it->built = ++builtCount_;
    emit created(QString::fromLatin1(typeName));
    controller->onInit();
    return controller;
}

bool ControllerRegistry::isLive(const QString& typeName) const
{
    const auto it = entries_.constFind(typeName.toUtf8());
    return it != entries_.constEnd() && it->instance;
}

void ControllerRegistry::disposePage(quint64 pageId)
{
    // The page's controllers are collected first and their hooks run last, so an onClose that
    // calls back into the registry no longer finds them there.
    std::vector<Held> leaving;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->builder && it->instance && it->pageId == pageId) {
            leaving.push_back({it.key(), it->instance, it->pageId, it->built});
            it->instance.clear();
        }
    }
    const auto retired = std::stable_partition(
        retired_.begin(), retired_.end(), [pageId](const Held& held) { return held.pageId != pageId; });
    leaving.insert(leaving.end(), retired, retired_.end());
    retired_.erase(retired, retired_.end());
    // A controller of a page below that is still on the stack is the live one of its type again.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (!it->builder || it->instance)
            continue;
        // Of several candidates the one built last wins: with numbers 4 and 7, both on held pages,
        // 7 becomes live and 4 stays retired.
        auto newest = retired_.end();
        for (auto held = retired_.begin(); held != retired_.end(); ++held) {
            if (held->name == it.key() && held->controller && Navigator::instance().holds(held->pageId)
                && (newest == retired_.end() || held->built > newest->built))
                newest = held;
        }
        if (newest != retired_.end()) {
            it->instance = newest->controller;
            it->pageId = newest->pageId;
            it->built = newest->built;
            retired_.erase(newest);
        }
    }
    // Newest first, so a controller goes before the ones it found while it was being built.
    std::sort(leaving.begin(), leaving.end(), [](const Held& a, const Held& b) { return a.built > b.built; });
    for (const Held& held : leaving) {
        if (!held.controller)
            continue;
        held.controller->onClose();
        emit disposed(QString::fromLatin1(held.name));
        // Deletion waits for the event loop, so code still running in the controller can finish
        // and see isClosed().
        held.controller->deleteLater();
    }
}

void ControllerRegistry::scheduleReady(Controller* controller)
{
    QPointer<Controller> guard(controller);
    auto run = [guard] {
        if (guard && !guard->isClosed() && !guard->readyRun_)
            guard->onReady();
    };
    if (window_) {
        connect(window_, &QQuickWindow::frameSwapped, controller, run, Qt::SingleShotConnection);
        // frameSwapped comes only after a frame is drawn; without this request an idle window
        // could leave ready waiting.
        window_->update();
    } else {
        QTimer::singleShot(0, controller, run);
    }
}

void ControllerRegistry::clear()
{
    // Unlike disposePage, this deletes at once, permanent controllers included, without onClose or
    // the disposed signal. The registrations go too, so types must be registered again before the
    // next lookup.
    for (auto& entry : entries_) {
        if (entry.instance)
            delete entry.instance.data();
    }
    entries_.clear();
    for (const Held& held : retired_)
        delete held.controller.data();
    retired_.clear();
}
