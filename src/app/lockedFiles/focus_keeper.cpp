#include "focus_keeper.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QQuickItem* ancestorOfKind(QQuickItem* item, const char* kind)
{
    for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->inherits(kind))
            return up;
    }
    return nullptr;
}

bool inPopup(QQuickItem* item)
{
    for (QQuickItem* up = item; up; up = up->parentItem()) {
        if (up->inherits("QQuickPopupItem"))
            return true;
    }
    return false;
}

// A stop of the Tab order, where focus is meant to land (not a page, a list or a scope holding such stops).
bool isStop(const QQuickItem* item)
{
    return item && item->activeFocusOnTab() && item->isVisible() && item->isEnabled();
}

QQuickItem* itemNamed(QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

bool isWithin(const QQuickItem* item, const QQuickItem* area)
{
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (up == area)
            return true;
    }
    return false;
}

// A row of a list: a child of a list's content item.
bool isListRow(const QQuickItem* item)
{
    const QQuickItem* content = item ? item->parentItem() : nullptr;
    const QQuickItem* list = content ? content->parentItem() : nullptr;
    return list && list->inherits("QQuickItemView")
        && qvariant_cast<QQuickItem*>(list->property("contentItem")) == content;
}

// A list's row that is a stop itself and a focus scope (a Pane). Given the focus, a focus scope hands it on to the
// item inside it that had it last; a control made of a scope around its own editor (a spin box) wants just that.
bool isScopeRow(const QQuickItem* item)
{
    return isStop(item) && item->isFocusScope() && isListRow(item);
}

// The row around `item` that is a focus scope, null for none.
QQuickItem* scopeRowAround(QQuickItem* item)
{
    for (QQuickItem* up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (isScopeRow(up))
            return up;
    }
    return nullptr;
}

// The stop inside a row that is a focus scope lets go, so that the row takes the focus itself when it is given it.
void emptyRow(QQuickItem* row, Qt::FocusReason reason)
{
    if (QQuickItem* inside = isScopeRow(row) ? row->scopedFocusItem() : nullptr)
        inside->setFocus(false, reason);
}

// The row of `list` that holds `item` (the list's content item's child around it); null outside the list's rows.
QQuickItem* rowOf(const QQuickItem* list, QQuickItem* item)
{
    const auto* content = list ? qvariant_cast<QQuickItem*>(list->property("contentItem")) : nullptr;
    QQuickItem* row = content ? item : nullptr;
    while (row && row->parentItem() != content)
        row = row->parentItem();
    return row;
}

// The index of `row` in `list` (a list view's item API is not public C++); -1 for a header or footer.
int indexOfRow(QQuickItem* list, const QQuickItem* row)
{
    int index = -1;
    if (list && row) {
        QMetaObject::invokeMethod(
            list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, row->x() + 1), Q_ARG(qreal, row->y() + 1));
    }
    return index;
}

// The row of `list` at `index`, null while the list has not made it.
QQuickItem* rowAtIndex(QQuickItem* list, int index)
{
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    return row;
}

// The row's first stop: the row itself, or the first stop inside it; null for none.
QQuickItem* firstStopOf(QQuickItem* row)
{
    QQuickItem* stop = isStop(row) ? row : row->nextItemInFocusChain(true);
    return stop && isWithin(stop, row) ? stop : nullptr;
}

// Scrolls the area the least that shows `item` whole, `gap` away from its edges (its top when it is taller than
// the area), unless it shows whole already; with `move` false only tells whether it would scroll.
bool revealIn(QQuickItem* area, QQuickItem* item, qreal gap, bool move = true)
{
    auto* content = qvariant_cast<QQuickItem*>(area->property("contentItem"));
    if (!content || !area->property("interactive").toBool())
        return false;
    const qreal height = area->height();
    if (height <= 0 || item->height() <= 0)
        return false;
    // The margins at the ends belong to the area's own decoration (the floating button's room, say).
    const qreal topMargin = area->property("topMargin").toReal();
    const qreal bottomMargin = area->property("bottomMargin").toReal();
    const qreal topCover = std::min(topMargin, height / 3);
    const qreal bottomCover = std::min(bottomMargin, height / 3);
    const qreal topClear = topCover + gap;
    const qreal bottomClear = bottomCover + gap;
    // In a list the whole row around the item shows when it fits: a card's only stop may be a small button at
    // its top, and the rest of the card would stay under the floating button.
    QQuickItem* shown = item;
    if (area->inherits("QQuickItemView")) {
        QQuickItem* row = rowOf(area, item);
        if (row && row->height() + topClear + bottomClear <= height)
            shown = row;
    }
    const QRectF shape = shown->mapRectToItem(content, QRectF(0, 0, shown->width(), shown->height()));
    const qreal contentY = area->property("contentY").toReal();
    // Shown whole, clear of the margins: it stays where it is.
    constexpr qreal slack = 0.5;
    if (shape.top() + slack >= contentY + topCover && shape.bottom() - slack <= contentY + height - bottomCover)
        return false;
    qreal wanted = contentY;
    if (shape.height() + topClear + bottomClear > height || shape.top() - topClear < contentY)
        wanted = shape.top() - topClear;
    else if (shape.bottom() + bottomClear > contentY + height)
        wanted = shape.bottom() + bottomClear - height;
    const qreal originY = area->property("originY").toReal();
    const qreal first = originY - topMargin;
    const qreal last = std::max(first, originY + area->property("contentHeight").toReal() + bottomMargin - height);
    wanted = std::clamp(wanted, first, last);
    if (qFuzzyCompare(wanted + 1, contentY + 1))
        return false;
    if (move)
        area->setProperty("contentY", wanted);
    return true;
}

} // namespace

FocusKeeper::FocusKeeper(QQuickWindow* window)
    : QObject(window)
    , window_(window)
    , clickWait_(new QTimer(this))
{
    clickWait_->setSingleShot(true);
    connect(clickWait_, &QTimer::timeout, this, [this] {
        // A button still held (a drag, a selection) waits for its release.
        if (buttonDown_ || !clicked_)
            return;
        if (window_->activeFocusItem() == clicked_.data())
            reveal(clicked_);
        clicked_ = nullptr;
    });
    connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusKeeper::focusChanged);
    connect(window, &QWindow::widthChanged, this, &FocusKeeper::sizeChanged);
    connect(window, &QWindow::heightChanged, this, &FocusKeeper::sizeChanged);
}

// A window made smaller can leave the focused item outside its areas: it shows again once the next frame has
// laid the areas out at the new size.
void FocusKeeper::sizeChanged()
{
    if (revealAfterFrame_)
        return;
    revealAfterFrame_ = true;
    connect(
        window_, &QQuickWindow::frameSwapped, this,
        [this] {
            revealAfterFrame_ = false;
            if (QQuickItem* item = window_->activeFocusItem(); isStop(item) || inPopup(item))
                reveal(item);
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    window_->update();
}

void FocusKeeper::install(QQuickWindow* window)
{
    if (!window || window->findChild<FocusKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new FocusKeeper(window));
}

// Qt's own Tab step from a stop treats a focus scope that is a stop itself as a way in, not as a stop: Shift+Tab
// from the first stop inside it passes over it (focusing it would give the focus back to that stop), and Tab onto
// it lands on the stop inside that had the focus last. A list's row that is a Pane takes the focus itself both
// ways, so that Shift+Tab retraces Tab.
bool FocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    pointerEvent(event);
    if (event->type() != QEvent::KeyPress)
        return false;
    byKeys_ = true;
    // Typing goes on in the item a click gave the focus to: no second click comes.
    if (clicked_) {
        clickWait_->stop();
        if (window_->activeFocusItem() == clicked_.data())
            reveal(clicked_);
        clicked_ = nullptr;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool back
        = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && key->modifiers() & Qt::ShiftModifier);
    if ((!back && key->key() != Qt::Key_Tab) || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    QQuickItem* item = window_->activeFocusItem();
    if (!isStop(item))
        return false;
    QQuickItem* next = item->nextItemInFocusChain(!back);
    if (!next || next == item)
        return false;
    if (QQuickItem* row = back ? scopeRowAround(item) : nullptr; row && !isWithin(next, row)) {
        focusStop(row, Qt::BacktabFocusReason);
        return true;
    }
    // Qt's Tab order holds only the rows a list has made: from the last of them (the first, going back) it would
    // leave the list with rows still to come. Past the list's last such row the focus goes on where Qt had it.
    if (QQuickItem* list = ancestorOfKind(item, "QQuickItemView"); list && !isWithin(next, list)) {
        QQuickItem* stop = rowStopBeyond(list, item, back);
        focusStop(stop ? stop : next, back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
    emptyRow(next, back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return false;
}

void FocusKeeper::pointerEvent(QEvent* event)
{
    bool press = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        press = true;
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletRelease:
        break;
    default:
        return;
    }
    byKeys_ = false;
    if (press)
        buttonDown_ = true;
    else if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::TabletRelease)
        buttonDown_ = static_cast<QSinglePointEvent*>(event)->buttons() != Qt::NoButton;
    else
        buttonDown_ = false;
    // The focus that changes while the event is delivered is the click's.
    if (!pointerActive_) {
        pointerActive_ = true;
        QTimer::singleShot(0, this, [this] { pointerActive_ = false; });
    }
    // A press waits for its release; the release starts the wait for a second click.
    if (clicked_) {
        if (buttonDown_)
            clickWait_->stop();
        else
            clickWait_->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    }
}

void FocusKeeper::revealClicked(QQuickItem* item)
{
    clicked_ = partlyHidden(item) ? item : nullptr;
    if (!clicked_)
        return;
    if (!buttonDown_)
        clickWait_->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

QQuickItem* FocusKeeper::rowStopBeyond(QQuickItem* list, QQuickItem* item, bool back)
{
    QQuickItem* row = rowOf(list, item);
    const int index = indexOfRow(list, row);
    if (index < 0)
        return nullptr;
    const int count = list->property("count").toInt();
    const qreal startY = list->property("contentY").toReal();
    const qreal height = list->height();
    const qreal first = list->property("originY").toReal() - list->property("topMargin").toReal();
    const qreal last = std::max(first,
        list->property("originY").toReal() + list->property("contentHeight").toReal()
            + list->property("bottomMargin").toReal() - height);
    const int step = back ? -1 : 1;
    QQuickItem* previous = row;
    for (int i = index + step; i >= 0 && i < count; i += step) {
        QQuickItem* other = rowAtIndex(list, i);
        if (!other && previous) {
            // The list scrolls on by about a row: it makes the rows coming into view there and then, and keeps
            // the ones it has (positionViewAtIndex would let them all go, the focused one too).
            const qreal wanted = back
                ? previous->y() - previous->height() - list->property("topMargin").toReal()
                : previous->y() + 2 * previous->height() + list->property("bottomMargin").toReal() - height;
            list->setProperty("contentY", std::clamp(wanted, first, last));
            other = rowAtIndex(list, i);
        }
        if (!other)
            break;
        previous = other;
        if (QQuickItem* stop = other->isVisible() ? firstStopOf(other) : nullptr)
            return stop;
    }
    list->setProperty("contentY", startY);
    return nullptr;
}

QQuickItem* FocusKeeper::rowAround(QQuickItem* item)
{
    while (item && !isListRow(item))
        item = item->parentItem();
    return item;
}

void FocusKeeper::focusStop(QQuickItem* stop, Qt::FocusReason reason)
{
    if (!stop)
        return;
    emptyRow(stop, reason);
    stop->forceActiveFocus(reason);
}

bool FocusKeeper::keyboardInUse(const QQuickItem* item)
{
    QQuickWindow* window = item ? item->window() : nullptr;
    const auto* keeper = window ? window->findChild<FocusKeeper*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return keeper && keeper->byKeys_;
}

void FocusKeeper::reveal(QQuickItem* item, qreal gap)
{
    // The innermost area first: an outer one then scrolls to where the inner one shows the item.
    for (QQuickItem* area = ancestorOfKind(item, "QQuickFlickable"); area;
         area = ancestorOfKind(area, "QQuickFlickable")) {
        if (area->isVisible())
            revealIn(area, item, area == ancestorOfKind(item, "QQuickFlickable") ? gap : 0);
    }
}

bool FocusKeeper::partlyHidden(QQuickItem* item)
{
    for (QQuickItem* area = ancestorOfKind(item, "QQuickFlickable"); area;
         area = ancestorOfKind(area, "QQuickFlickable")) {
        if (area->isVisible() && revealIn(area, item, 0, false))
            return true;
    }
    return false;
}

void FocusKeeper::revealSoon(QQuickItem* item)
{
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window)
        return;
    connect(
        window, &QQuickWindow::frameSwapped, item, [guard = QPointer<QQuickItem>(item)] { reveal(guard); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    window->update();
}

// The focus moves before the item it reaches is laid out (a page's first field), and a closing dialog hands it
// on in steps: the keeper looks once the event loop turns.
void FocusKeeper::focusChanged()
{
    if (pointerActive_)
        pointerFocus_ = true;
    if (queued_)
        return;
    queued_ = true;
    QTimer::singleShot(0, this, &FocusKeeper::settle);
}

void FocusKeeper::settle()
{
    queued_ = false;
    const bool byClick = std::exchange(pointerFocus_, false);
    QQuickItem* item = window_->activeFocusItem();
    if (item == last_ && item) {
        // It left and came back within one turn (a button disabled while its task runs), maybe without its
        // keyboard reason.
        if (isStop(item))
            shownAsKeyboardFocus(item);
        return;
    }
    if (isStop(item) || inPopup(item)) {
        QQuickItem* shown = isStop(item) ? shownAsKeyboardFocus(item) : item;
        if (QQuickItem* inView = rowInView(shown); inView && inView != shown) {
            focusStop(inView, Qt::TabFocusReason);
            shown = inView;
        }
        remember(shown);
        if (byClick && shown == item)
            revealClicked(shown);
        else
            reveal(shown);
        return;
    }
    // Focus fell to nothing. What had it on purpose (a field left by a tap beside it) keeps it there.
    // A row a list let go of waits for its deletion out of the window.
    const bool lastGone = !last_ || !last_->isVisible() || last_->window() != window_;
    // A closing dialog or menu drops the focus while it still shows.
    const bool fromPopup = lastInPopup_;
    QQuickItem* back = nullptr;
    if (fromPopup && reachable(anchor_))
        back = anchor_;
    else if (lastGone || fromPopup) {
        // A neighbour in the same list first (the next row of a removed one), then the next stop, the previous.
        // While the list itself stays on the page (it may be loading its rows again, hidden meanwhile), the
        // keyboard waits for its rows rather than leaving it.
        const auto inList = [this](const QQuickItem* stop) { return anchorList_ && isWithin(stop, anchorList_); };
        const bool listStays = anchorList_ && onPageShown(anchorList_);
        for (QQuickItem* stop : {inList(after_) ? after_.data() : nullptr, inList(before_) ? before_.data() : nullptr,
                 listStays ? nullptr : after_.data(), listStays ? nullptr : before_.data()}) {
            if (reachable(stop)) {
                back = stop;
                break;
            }
        }
    }
    // Rows moved while it happened: the stop of the list's row now nearest to where the lost one stood.
    if (!back && (lastGone || fromPopup) && anchorList_) {
        back = lostRowStop(anchorList_, anchorY_);
        // The list may still be taking the row out, or loading its rows again: another look once it has laid
        // its rows out.
        if (!back)
            lookAgain(item, anchorList_, anchorY_, kLooks, reachable(after_) ? after_ : before_);
    }
    last_ = item;
    lastInPopup_ = false;
    if (back) {
        // Shown as keyboard focus when the keyboard brought it to the item it replaces.
        focusStop(back, anchorByKeys_ ? Qt::TabFocusReason : Qt::OtherFocusReason);
        remember(back);
        reveal(back);
    }
}

// Focus handed on without a keyboard reason, where the keyboard had brought it before, shows as keyboard focus:
// - it comes back to the item that had it after a spell on no stop: a dialog or menu closed, the item enabled
//   again after a task it started (its bar held the focus meanwhile);
// - a list that lets go of the row with the focus (a row removed, the rows loaded again), or that takes the
//   focus back when the page over it leaves, hands it to a row of its own choosing, its current one; in the list
//   of the row that went, the row nearest where that one stood takes it instead.
QQuickItem* FocusKeeper::shownAsKeyboardFocus(QQuickItem* item)
{
    const bool hasReason = item->metaObject()->indexOfProperty("focusReason") >= 0;
    if (item->property("visualFocus").toBool()
        || (hasReason && item->property("focusReason").toInt() != Qt::OtherFocusReason))
        return item;
    // settle() has seen the focus leave the anchor for something else that was no stop. In a dialog or menu,
    // its own last stop is the anchor.
    const bool popup = inPopup(item);
    const bool backToAnchor = popup ? item == popupAnchor_ && popupAnchorByKeys_ : item == anchor_ && anchorByKeys_;
    const bool handedInList = !popup && anchorByKeys_ && !reachable(anchor_) && ancestorOfKind(item, "QQuickItemView");
    if (!backToAnchor && !handedInList)
        return item;
    QQuickItem* nearest
        = handedInList && anchorList_ && isWithin(item, anchorList_) ? lostRowStop(anchorList_, anchorY_) : nullptr;
    QQuickItem* target = nearest ? nearest : item;
    // A control that has the focus already takes the reason alone.
    if (target == item && hasReason)
        target->setProperty("focusReason", QVariant::fromValue(Qt::TabFocusReason));
    else
        focusStop(target, Qt::TabFocusReason);
    last_ = target;
    return target;
}

void FocusKeeper::lookAgain(
    QPointer<QQuickItem> fallen, QPointer<QQuickItem> list, qreal sceneY, int looks, QPointer<QQuickItem> otherwise)
{
    QTimer::singleShot(100, this, [this, fallen, list, sceneY, looks, otherwise] {
        if (window_->activeFocusItem() != fallen.data())
            return;
        QQuickItem* stop = list ? lostRowStop(list, sceneY) : nullptr;
        if (!stop && list && looks > 1) {
            lookAgain(fallen, list, sceneY, looks - 1, otherwise);
            return;
        }
        // A list left without rows: the stop beside it.
        if (!stop && reachable(otherwise))
            stop = otherwise;
        if (stop) {
            focusStop(stop, anchorByKeys_ ? Qt::TabFocusReason : Qt::OtherFocusReason);
            remember(stop);
            reveal(stop);
        }
    });
}

void FocusKeeper::remember(QQuickItem* item)
{
    last_ = item;
    lastInPopup_ = inPopup(item);
    if (lastInPopup_ && isStop(item)) {
        popupAnchor_ = item;
        popupAnchorByKeys_ = item->property("visualFocus").toBool();
    }
    if (lastInPopup_ || !item)
        return;
    anchor_ = item;
    anchorByKeys_ = item->property("visualFocus").toBool();
    anchorList_ = ancestorOfKind(item, "QQuickItemView");
    anchorY_ = item->mapToScene(QPointF(0, 0)).y();
    anchorName_ = item->objectName();
    QQuickItem* row = rowOf(anchorList_, item);
    anchorRow_ = row ? row->objectName() : QString();
    anchorIndex_ = indexOfRow(anchorList_, row);
    before_ = item->nextItemInFocusChain(false);
    after_ = item->nextItemInFocusChain(true);
}

// Tab into a list from outside it reaches the first row the list has made, and Shift+Tab the last; when the list
// shows rows further on (scrolled by the wheel, say), the keyboard goes to the row in view nearest the end it came
// in from instead, and the list stays where it is. Null when `item` stays.
QQuickItem* FocusKeeper::rowInView(QQuickItem* item) const
{
    QQuickItem* list = ancestorOfKind(item, "QQuickItemView");
    // Only a step of the Tab order: focus a dialog or menu hands back follows its row wherever it went.
    if (!list || !item->property("visualFocus").toBool() || !last_ || lastInPopup_ || isWithin(last_, list)
        || !isStop(last_))
        return nullptr;
    QQuickItem* row = rowOf(list, item);
    if (!row)
        return nullptr;
    const QRectF shape = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
    const bool above = shape.bottom() <= 0;
    if (!above && shape.top() < list->height())
        return nullptr;
    const qreal top = list->mapToScene(QPointF(0, 0)).y();
    return nearestRowStop(list, above ? top : top + list->height() - row->height());
}

QQuickItem* FocusKeeper::nearestRowStop(QQuickItem* list, qreal sceneY) const
{
    auto* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
    QQuickItem* best = nullptr;
    qreal distance = 0;
    for (QQuickItem* row : content ? content->childItems() : QList<QQuickItem*>()) {
        if (!row->isVisible())
            continue;
        QQuickItem* stop = firstStopOf(row);
        if (!reachable(stop))
            continue;
        // The lost row itself, built again (the rows loaded anew, maybe in another order), before any other.
        if (QQuickItem* same = rebuiltStop(list, row))
            return same;
        const qreal away = std::abs(row->mapToScene(QPointF(0, 0)).y() - sceneY);
        if (!best || away < distance) {
            best = stop;
            distance = away;
        }
    }
    return best;
}

QQuickItem* FocusKeeper::rebuiltStop(const QQuickItem* list, QQuickItem* row) const
{
    if (anchorRow_.isEmpty() || row->objectName() != anchorRow_ || list != anchorList_.data())
        return nullptr;
    QQuickItem* same = itemNamed(row, anchorName_);
    return isStop(same) ? same : firstStopOf(row);
}

QQuickItem* FocusKeeper::rowStopAtIndex(QQuickItem* list)
{
    const int count = list->property("count").toInt();
    if (anchorIndex_ < 0 || count <= 0 || !list->isVisible())
        return nullptr;
    const int index = std::min(anchorIndex_, count - 1);
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kContain));
    QQuickItem* row = rowAtIndex(list, index);
    if (!row || !row->isVisible())
        return nullptr;
    if (QQuickItem* same = rebuiltStop(list, row))
        return same;
    QQuickItem* stop = firstStopOf(row);
    return reachable(stop) ? stop : nullptr;
}

QQuickItem* FocusKeeper::lostRowStop(QQuickItem* list, qreal sceneY)
{
    if (list != anchorList_.data() || anchorIndex_ < 0)
        return nearestRowStop(list, sceneY);
    const auto rebuilt = [this, list]() -> QQuickItem* {
        const auto* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
        for (QQuickItem* row : content ? content->childItems() : QList<QQuickItem*>()) {
            if (QQuickItem* same = row->isVisible() ? rebuiltStop(list, row) : nullptr; reachable(same))
                return same;
        }
        return nullptr;
    };
    if (QQuickItem* same = rebuilt())
        return same;
    // A list shown again makes its rows as it is laid out, which reaching the index does.
    QQuickItem* atIndex = rowStopAtIndex(list);
    QQuickItem* same = atIndex ? rebuilt() : nullptr;
    return same ? same : atIndex;
}

// The root's page stack, looked up once among the window's items (the root view is an item of the window's
// content, not one of its QObject children).
QQuickItem* FocusKeeper::pageStack() const
{
    if (!pageStack_)
        pageStack_ = itemNamed(window_->contentItem(), QStringLiteral("pageStack"));
    return pageStack_;
}

// A visible, enabled stop on the page shown (or anywhere when no page stack shows pages).
bool FocusKeeper::reachable(const QQuickItem* item) const
{
    return isStop(item) && !inPopup(const_cast<QQuickItem*>(item)) && onPageShown(item);
}

// An item of this window on the page shown (or anywhere when no page stack shows pages), shown or not.
bool FocusKeeper::onPageShown(const QQuickItem* item) const
{
    if (!item || item->window() != window_)
        return false;
    QQuickItem* stack = pageStack();
    auto* page = stack ? qvariant_cast<QQuickItem*>(stack->property("currentItem")) : nullptr;
    return !page || isWithin(item, page);
}
