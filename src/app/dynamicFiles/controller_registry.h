#pragma once

#include "controller.h"

#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

#include <functional>
#include <vector>

// Controllers by type. Permanent ones live for the whole run; lazy ones are built on first lookup, belong to
// the page on top of the navigation stack at that moment and are disposed when that page leaves the stack.
// QML never looks controllers up: pages receive theirs from the navigator, and the two permanent ones come
// through `AppControllers`.
class ControllerRegistry : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<Controller*()>;

    static ControllerRegistry& instance();

    // Registers a live controller for the whole run and runs its init hook at once.
    void registerPermanent(Controller* controller);
    void registerLazy(const QByteArray& typeName, Builder builder);
    template <class T> void registerLazy()
    {
        registerLazy(T::staticMetaObject.className(), [] { return new T; });
    }

    // The live controller of that type, built now when none is live. An unregistered type is a programming error.
    template <class T> T& find() { return *static_cast<T*>(findByName(T::staticMetaObject.className())); }
    Controller* findByName(const QByteArray& typeName);
    // The controller of that type that belongs to the page: the live one when it is that page's (or no page's
    // yet), else a fresh one built for the page. A controller of another page stays with that page.
    Controller* forPage(const QByteArray& typeName, quint64 pageId);
    // The permanent controller of that type; null when none is registered.
    template <class T> T* permanent() const
    {
        const auto it = entries_.constFind(T::staticMetaObject.className());
        return it == entries_.constEnd() || it->builder ? nullptr : static_cast<T*>(it->instance.data());
    }
    bool isRegistered(const QByteArray& typeName) const { return entries_.contains(typeName); }
    template <class T> bool isLive() const { return isLive(QString::fromLatin1(T::staticMetaObject.className())); }
    bool isLive(const QString& typeName) const;

    // Disposes every lazy controller that belongs to the page.
    void disposePage(quint64 pageId);

    // Frames of this window decide when ready hooks run; without one they run on the next event-loop turn.
    void setWindow(QQuickWindow* window) { window_ = window; }
    void scheduleReady(Controller* controller);

    // Drops every entry and controller (tests only).
    void clear();

signals:
    void created(const QString& typeName);
    void disposed(const QString& typeName);

private:
    ControllerRegistry() = default;
    Controller* build(const QByteArray& typeName, quint64 pageId);

    struct Entry {
        Builder builder; // empty for a permanent entry
        QPointer<Controller> instance;
        quint64 pageId = 0;
        quint64 built = 0; // when the live instance was built (a running count)
    };
    QHash<QByteArray, Entry> entries_;
    // Controllers of other pages while a page that asked for their type got a fresh one: disposed with their
    // own page, and live again when the newer one goes first while their page is still on the stack.
    struct Held {
        QByteArray name;
        QPointer<Controller> controller;
        quint64 pageId = 0;
        quint64 built = 0;
    };
    std::vector<Held> retired_;
    quint64 builtCount_ = 0;
    QPointer<QQuickWindow> window_;
};
