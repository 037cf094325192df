/*
 * Replays an unmodified Enter or Return as Space on the focused button, press and release
 * separately, so the button sees both halves of a click. Keys for other items pass on unchanged.
 */
#include "button_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

ButtonKeys::ButtonKeys(QQuickWindow* window)
    : QObject(window)
    , window_(window)
{
}

void ButtonKeys::install(QQuickWindow* window)
{
    if (!window || window->findChild<ButtonKeys*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new ButtonKeys(window));
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Enter on the keypad carries KeypadModifier, so that flag alone does not count as a held
    // modifier.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QQuickItem* focused = window_->activeFocusItem();
    if (!focused || !focused->inherits("QQuickAbstractButton"))
        return false;
    // Repeats of a held key are swallowed, so one hold stays one press.
    if (key->isAutoRepeat())
        return true;
    QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(focused, &space);
    return true;
}
