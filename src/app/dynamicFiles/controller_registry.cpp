#include "controller_registry.h"

#include "app_pages.h"

#include <QTimer>

ControllerRegistry& ControllerRegistry::instance()
{
    static ControllerRegistry* registry = new ControllerRegistry;
    return *registry;
}

ControllerRegistry* ControllerRegistry::create(QQmlEngine*, QJSEngine*)
{
    ControllerRegistry* registry = &instance();
    QQmlEngine::setObjectOwnership(registry, QQmlEngine::CppOwnership);
    return registry;
}

void ControllerRegistry::registerPermanent(Controller* controller)
{
    const QByteArray name = controller->metaObject()->className();
    Q_ASSERT(!entries_.contains(name));
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    controller->setParent(this);
    entries_.insert(name, Entry{{}, controller, 0});
    order_.push_back(name);
    emit created(QString::fromLatin1(name));
    controller->onInit();
}

void ControllerRegistry::registerLazy(const QByteArray& typeName, Builder builder)
{
    if (!entries_.contains(typeName))
        order_.push_back(typeName);
    entries_.insert(typeName, Entry{std::move(builder), {}, 0});
}

Controller* ControllerRegistry::findByName(const QByteArray& typeName)
{
    auto it = entries_.find(typeName);
    if (it == entries_.end()) {
        qFatal("controller %s was never registered", typeName.constData());
    }
    if (it->instance)
        return it->instance;
    Controller* controller = it->builder();
    // The builder may have looked up other controllers; find the entry again.
    it = entries_.find(typeName);
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    controller->setParent(this);
    controller->setArguments(Navigator::instance().currentArguments());
    it->instance = controller;
    it->pageId = Navigator::instance().currentPageId();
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
    // Newest first, so a controller goes before the ones it found while it was being built.
    for (auto name = order_.rbegin(); name != order_.rend(); ++name) {
        auto it = entries_.find(*name);
        if (it == entries_.end() || !it->builder || !it->instance || it->pageId != pageId)
            continue;
        Controller* controller = it->instance;
        it->instance.clear();
        controller->onClose();
        emit disposed(QString::fromLatin1(*name));
        controller->deleteLater();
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
        window_->update();
    } else {
        QTimer::singleShot(0, controller, run);
    }
}

void ControllerRegistry::clear()
{
    for (auto& entry : entries_) {
        if (entry.instance)
            delete entry.instance.data();
    }
    entries_.clear();
    order_.clear();
}
