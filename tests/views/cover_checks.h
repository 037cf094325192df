#pragma once

// What the view tests of bars and floating buttons share: the screens of the side menu, which controls a person
// could press, and which of them reach under a bar or a button that covers them.

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <algorithm>

#include "view_fixture.h"

#include "dashboard_controller.h"
#include "list_controller.h"
#include "record_rows.h"
#include "tab_state.h"

namespace view_test {

// The window's rectangle of an item.
inline QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// What a person uses: buttons, text fields, drop-downs and anything else the keyboard stops at.
inline bool isControl(const QQuickItem* item)
{
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput")
        || item->inherits("QQuickTextEdit") || item->inherits("QQuickComboBox") || item->activeFocusOnTab();
}

// The name of the item or of its nearest named ancestor, with its type.
inline QString nameOf(const QQuickItem* item)
{
    using namespace Qt::StringLiterals;
    const QString type = QString::fromLatin1(item->metaObject()->className());
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (!up->objectName().isEmpty())
            return up->objectName() + u" ("_s + type + u")"_s;
    }
    return type;
}

// The controls under `item` that show at least in part and yet reach under one of `bars` (where a click on
// what shows would press the bar); the bars' own controls aside.
inline void collectCut(const QQuickItem* item, QRectF shownArea, const QList<const QQuickItem*>& bars, QStringList& cut)
{
    using namespace Qt::StringLiterals;
    if (!item->isVisible() || item->opacity() <= 0 || bars.contains(item))
        return;
    const QRectF rect = sceneRect(item);
    if (item->clip())
        shownArea &= rect;
    const QRectF shown = rect & shownArea;
    if (isControl(item) && item->isEnabled() && shown.height() > 0.5 && shown.width() > 0.5) {
        const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        for (const QQuickItem* bar : bars) {
            if (sceneRect(bar).intersects(inner)) {
                cut << u"%1 at %2..%3"_s.arg(nameOf(item)).arg(rect.top()).arg(rect.bottom());
                break;
            }
        }
    }
    for (const QQuickItem* child : item->childItems())
        collectCut(child, shownArea, bars, cut);
}

inline QStringList cutControls(const QQuickWindow& window, const QQuickItem* root, const QList<const QQuickItem*>& bars)
{
    QStringList cut;
    collectCut(root, QRectF(0, 0, window.width(), window.height()), bars, cut);
    return cut;
}

// The scrolling area around `item`.
inline QQuickItem* flickAround(const QQuickItem* item)
{
    QQuickItem* flick = item ? item->parentItem() : nullptr;
    while (flick && !flick->inherits("QQuickFlickable"))
        flick = flick->parentItem();
    return flick;
}

// The area scrolled to its end, margins included.
inline void scrollToEnd(QQuickItem* flick)
{
    const qreal end = flick->property("originY").toReal() + flick->property("contentHeight").toReal()
        + flick->property("bottomMargin").toReal() - flick->height();
    flick->setProperty("contentY", std::max(end, flick->property("originY").toReal()));
}

// What keeps the focused item from showing whole and usable: outside the area that scrolls it, or reaching
// under one of `covers`; empty when nothing does.
inline QString focusHidden(const QQuickWindow& window, const QList<const QQuickItem*>& covers)
{
    using namespace Qt::StringLiterals;
    QQuickItem* item = window.activeFocusItem();
    if (!item || item == window.contentItem())
        return u"no item has the focus"_s;
    const QRectF rect = sceneRect(item).adjusted(0.5, 0.5, -0.5, -0.5);
    if (const QQuickItem* flick = flickAround(item); flick && !sceneRect(flick).contains(rect))
        return nameOf(item) + u" is scrolled out of view"_s;
    for (const QQuickItem* cover : covers) {
        if (cover && !cover->isAncestorOf(item) && cover != item && sceneRect(cover).intersects(rect))
            return nameOf(item) + u" lies under "_s + nameOf(cover);
    }
    return {};
}

// The names of the side menu's rows shown under `item`, in the menu's order, added to `rows`.
inline void sideRows(const QQuickItem* item, QStringList& rows)
{
    using namespace Qt::StringLiterals;
    if (!item->isVisible())
        return;
    if (item->objectName().startsWith(u"sideRow_"_s) && !rows.contains(item->objectName()))
        rows << item->objectName();
    for (const QQuickItem* child : item->childItems())
        sideRows(child, rows);
}

// Whether a row of the side menu among `rows` no longer shows: the row just clicked was a group, and folded.
inline bool foldedGroup(QQuickItem* root, const QStringList& rows)
{
    using namespace Qt::StringLiterals;
    return std::any_of(rows.begin(), rows.end(),
        [root](const QString& row) { return row.startsWith(u"sideRow_"_s) && !findVisible(root, row); });
}

// The screen in the dashboard's body is no list, or its selected tab has loaded its first page: rows, or the
// word that there are none.
inline bool bodyListLoaded(DashboardController& dashboard)
{
    auto* list = qobject_cast<ListController*>(dashboard.bodyController());
    const TabState* tab = list ? list->tab(list->selectedTab()) : nullptr;
    return !tab || (!tab->isLoading() && (tab->rows()->count() > 0 || !tab->moreData()));
}

} // namespace view_test
