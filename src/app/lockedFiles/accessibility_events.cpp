/*
 * Stands in as Qt's accessibility update handler: it drops events about items that have no window
 * and passes the others to the earlier handler or, when there is none, to the platform's bridge.
 */
#include "accessibility_events.h"

#include <QAccessible>
#include <QQuickItem>

namespace {

QAccessible::UpdateHandler handlerBefore = nullptr;
bool installed = false;

void sortEvent(QAccessibleEvent* event)
{
    if (!accessibility_events::reachesBridge(*event))
        return;
    if (handlerBefore) {
        handlerBefore(event);
        return;
    }
    // Qt hands an event to the platform's bridge only while no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(sortEvent);
}

} // namespace

namespace accessibility_events {

void install()
{
    // A second installation would get sortEvent back as the earlier handler, and sortEvent would
    // then call itself without end.
    if (installed)
        return;
    installed = true;
    handlerBefore = QAccessible::installUpdateHandler(sortEvent);
}

bool reachesBridge(const QAccessibleEvent& event)
{
    if (event.type() == QAccessible::ObjectDestroyed)
        return true;
    const auto* item = qobject_cast<const QQuickItem*>(event.object());
    // The cast gives null for an object that is not a Qt Quick item, and such events pass.
    return item == nullptr || item->window() != nullptr;
}

} // namespace accessibility_events
