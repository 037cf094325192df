#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

class QKeyEvent;
class QQuickWindow;

// Keeps the keys away from a read-only field's editor. While `active`, a key pressed or let go while the keyboard
// is in `scope` (or an item under it) reaches it only when it moves the keyboard on (Tab, Shift+Tab), closes
// (Escape) or copies (Ctrl+C, Ctrl+A). Seen at the window before any item, since a drop-down or a check box
// handles its own keys before its parents see them.
class FieldLock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    explicit FieldLock(QObject* parent = nullptr);
    ~FieldLock() override;

    QQuickItem* scope() const { return scope_; }
    void setScope(QQuickItem* scope);
    bool active() const { return active_; }
    void setActive(bool active);

    // Whether a key pressed in a read-only field still does what it does.
    static bool passes(const QKeyEvent& key);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void scopeChanged();
    void activeChanged();

private:
    void watch();

    QPointer<QQuickItem> scope_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection windowConnection_;
    bool active_ = false;
};
