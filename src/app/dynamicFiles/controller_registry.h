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
class ControllerRegistry : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Registry)
    QML_SINGLETON
public:
    using Builder = std::function<Controller*()>;

    static ControllerRegistry& instance();
    static ControllerRegistry* create(QQmlEngine*, QJSEngine*);

    // Registers a live controller for the whole run and runs its init hook at once.
    void registerPermanent(Controller* controller);
    void registerLazy(const QByteArray& typeName, Builder builder);
    template <class T>
    void registerLazy()
    {
        registerLazy(T::staticMetaObject.className(), [] { return new T; });
    }

    // The live controller of that type, built now when none is live. An unregistered type is a programming error.
    template <class T>
    T& find()
    {
        return *static_cast<T*>(findByName(T::staticMetaObject.className()));
    }
    Controller* findByName(const QByteArray& typeName);
    Q_INVOKABLE Controller* find(const QString& typeName) { return findByName(typeName.toUtf8()); }
    Q_INVOKABLE bool isLive(const QString& typeName) const;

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

    struct Entry {
        Builder builder;                 // empty for a permanent entry
        QPointer<Controller> instance;
        quint64 pageId = 0;
    };
    QHash<QByteArray, Entry> entries_;
    std::vector<QByteArray> order_;
    QPointer<QQuickWindow> window_;
};
