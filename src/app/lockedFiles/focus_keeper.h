#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QEvent;
class QQuickItem;
class QQuickWindow;
class QTimer;

// Keeps the keyboard focus where a person sees it, installed on the window once:
// - the item with the focus shows: each scrolling area around it (a form's page, a list) that does not show it
//   whole, clear of the area's own end margins (a list's room for the floating button), scrolls the least that
//   does; an item given the focus by a click that shows whole moves nothing, and one that shows in part is
//   brought into view only once the click is over and no second click of a double click follows;
// - focus that falls to nothing (to the page or a list itself) comes back: to the item that had it before a
//   dialog or menu opened, or, when that item has gone (a removed row or chip, a cleared field), to its
//   neighbour in the Tab order, one in the same list first; a list that loads its rows again gives it to the row at
//   the lost one's index (the row that took its place, or the last one);
// - Tab or Shift+Tab into a list from outside reaches a row the list shows, not one it keeps out of view;
// - Tab or Shift+Tab from a list's row goes on to the next row that is a stop, made and scrolled to when the list has
//   not made it yet, and leaves the list only past its last (first) such row;
// - a list's row that is a stop and a focus scope (a Pane) takes the focus itself, so that Shift+Tab from its first
//   control comes back to it and Shift+Tab retraces Tab;
// - a window that changes its size shows the focused item again.
class FocusKeeper : public QObject {
    Q_OBJECT
public:
    static void install(QQuickWindow* window);

    // Scrolls the areas around `item` so that it shows; the gap left between it and an area's edge.
    static void reveal(QQuickItem* item, qreal gap = 8);
    // The same once the next frame has laid the window out (an item whose size has just changed).
    static void revealSoon(QQuickItem* item);
    // Whether an area around `item` does not show it whole.
    static bool partlyHidden(QQuickItem* item);

    // The row of a list that holds `item` (the innermost list's, `item` itself when it is one); null outside rows.
    static QQuickItem* rowAround(QQuickItem* item);

    // Gives the focus to `stop` itself: a list's row that is a focus scope takes it, not the control inside it that
    // had it last.
    static void focusStop(QQuickItem* stop, Qt::FocusReason reason);

    // Whether the last press in the window of `item` was a key's, not a pointer's.
    static bool keyboardInUse(const QQuickItem* item);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusKeeper(QQuickWindow* window);
    void focusChanged();
    void sizeChanged();
    void settle();
    // The item a click gave the focus to, brought into view once the click is over (see above).
    void revealClicked(QQuickItem* item);
    // A press or release of the pointer, seen before the window delivers it.
    void pointerEvent(QEvent* event);
    void remember(QQuickItem* item);
    QQuickItem* shownAsKeyboardFocus(QQuickItem* item);
    bool reachable(const QQuickItem* item) const;
    bool onPageShown(const QQuickItem* item) const;
    QQuickItem* pageStack() const;
    QQuickItem* nearestRowStop(QQuickItem* list, qreal sceneY) const;
    QQuickItem* rowInView(QQuickItem* item) const;
    // The first stop of the rows of `list` after (`back`: before) the row that holds `item`, each row made and
    // scrolled into view as it is reached; null when none is (the list scrolled back where it was).
    static QQuickItem* rowStopBeyond(QQuickItem* list, QQuickItem* item, bool back);
    // The stop of the row of `list` at the lost row's index (the last row when the list holds fewer), scrolled into
    // view; null when the list holds none.
    QQuickItem* rowStopAtIndex(QQuickItem* list);
    // The lost row's own stop, built again, else the row at its index, else the row nearest `sceneY`.
    QQuickItem* lostRowStop(QQuickItem* list, qreal sceneY);
    // The stop of `row` of `list` when it is the lost row built again: the control of the lost one's name in it,
    // else its first stop; null for another row.
    QQuickItem* rebuiltStop(const QQuickItem* list, QQuickItem* row) const;
    // ListView.Contain.
    static constexpr int kContain = 4;
    // Looks for the row nearest `sceneY` in `list` every 100 ms, at most `looks` times, while the focus stays
    // where it fell; after the last look, `otherwise` takes it.
    void lookAgain(QPointer<QQuickItem> fallen, QPointer<QQuickItem> list, qreal sceneY, int looks,
        QPointer<QQuickItem> otherwise);
    // A list reloading its rows after a change on the server has them back within three seconds.
    static constexpr int kLooks = 30;

    QQuickWindow* window_;
    bool queued_ = false;
    // The last item that had the focus, and whether it sat in a dialog or menu.
    QPointer<QQuickItem> last_;
    bool lastInPopup_ = false;
    // The last Tab stop outside dialogs and menus with the focus, its list and its neighbours then.
    QPointer<QQuickItem> anchor_;
    bool anchorByKeys_ = false;
    QPointer<QQuickItem> anchorList_;
    qreal anchorY_ = 0;
    // The names of the anchor and of its row in its list.
    QString anchorName_;
    QString anchorRow_;
    int anchorIndex_ = -1;
    QPointer<QQuickItem> before_;
    QPointer<QQuickItem> after_;
    // The last stop in a dialog or menu with the focus, and whether the keyboard brought it there.
    QPointer<QQuickItem> popupAnchor_;
    bool popupAnchorByKeys_ = false;
    mutable QPointer<QQuickItem> pageStack_;
    bool revealAfterFrame_ = false;
    bool byKeys_ = false;
    // A press or release is being delivered; the focus changed meanwhile; a button is held down.
    bool pointerActive_ = false;
    bool pointerFocus_ = false;
    bool buttonDown_ = false;
    // The item a click gave the focus to that waits to be brought into view, and the wait for a second click.
    QPointer<QQuickItem> clicked_;
    QTimer* clickWait_ = nullptr;
};
