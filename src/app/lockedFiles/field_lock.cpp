/*
 * Swallows key events at the window while the focus is inside the scope, except the few that
 * passes lets through. Changes of scope, of active and of the scope's window all lead to watch,
 * which moves the event filter to the window now needed.
 */
#include "field_lock.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>

FieldLock::FieldLock(QObject* parent)
    : QObject(parent)
{
}

FieldLock::~FieldLock()
{
    if (window_)
        window_->removeEventFilter(this);
}

void FieldLock::setScope(QQuickItem* scope)
{
    if (scope_ == scope)
        return;
    disconnect(windowConnection_);
    scope_ = scope;
    if (scope_)
        windowConnection_ = connect(scope_, &QQuickItem::windowChanged, this, &FieldLock::watch);
    watch();
    emit scopeChanged();
}

void FieldLock::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    watch();
    emit activeChanged();
}

void FieldLock::watch()
{
    // Null when inactive, without a scope or with a scope in no window; the filter is then taken
    // off and none installed.
    QQuickWindow* window = active_ && scope_ ? scope_->window() : nullptr;
    if (window == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window_)
        window_->installEventFilter(this);
}

bool FieldLock::passes(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return true;
    default:
        return key.matches(QKeySequence::Copy) || key.matches(QKeySequence::SelectAll);
    }
}

bool FieldLock::eventFilter(QObject* watched, QEvent* event)
{
    // Releases too: a drop-down opens its list when Space is let go.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    // The scope can be destroyed while the filter is still installed; its QPointer is then null
    // and keys pass.
    if (!key || watched != window_ || !active_ || !scope_)
        return false;
    QQuickItem* focused = window_->activeFocusItem();
    if (!focused || (focused != scope_ && !scope_->isAncestorOf(focused)))
        return false;
    return !passes(static_cast<const QKeyEvent&>(*event));
}
