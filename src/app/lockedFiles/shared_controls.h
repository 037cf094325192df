#pragma once

#include <QColor>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QQuickItem;

// The decisions of the shared list and form controls, kept out of QML so they can be tested.
namespace shared_controls {

// The width classes of the 12-column grid: below 375 logical pixels everything spans 12; 375 to 595 the small
// span; 596 to 896 the medium; 897 and wider the large. An unset span (0) takes the next smaller class's, and
// 12 when there is none.
int gridSpan(double windowWidth, int small, int medium, int large);

// The avatar text: "x" put in front unless it starts with A-Z or a-z, then capitals.
QString avatarText(const QString& text);
// The first letter of each of exactly two words (split at single spaces), else the first character.
QString avatarInitials(const QString& text);
// The tile colour by the first letter of the initials; equal letters give equal colours.
QColor avatarColor(const QString& initials);

} // namespace shared_controls

// The same for QML, with the label, filter and calendar helpers the controls use.
class SharedControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList monthNames READ monthNames CONSTANT)
    Q_PROPERTY(QStringList shortDayNames READ shortDayNames CONSTANT)
    // The double-tap picture whose zoom animation runs; a new double tap anywhere stops the previous one.
    Q_PROPERTY(QObject* zoomingImage READ zoomingImage WRITE setZoomingImage NOTIFY zoomingImageChanged)
public:
    static SharedControls& instance();
    static SharedControls* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE int gridSpan(double windowWidth, int small, int medium, int large) const
    {
        return shared_controls::gridSpan(windowWidth, small, medium, large);
    }
    Q_INVOKABLE QString avatarInitials(const QString& text) const
    {
        return shared_controls::avatarInitials(shared_controls::avatarText(text));
    }
    Q_INVOKABLE QColor avatarColor(const QString& text) const
    {
        return shared_controls::avatarColor(avatarInitials(text));
    }
    // "App", "Case-App", "T-OPD", "Repeat" or "Old".
    Q_INVOKABLE QString entryTypeLabel(const QString& entryType) const;
    // Whether a drop-down entry ({id, searchValue, mainValue, subText}) stays for the typed query.
    Q_INVOKABLE bool searchFilter(const QVariantMap& entry, const QString& query) const;
    // Same for a plain text item.
    Q_INVOKABLE bool searchFilterBasic(const QString& item, const QString& query) const;
    // A search field's text after an edit, kept within what the server takes of a search pattern: the edit's
    // new part cut to fit (common_utils::fitPatternEdit).
    Q_INVOKABLE QString fitSearchEdit(const QString& before, const QString& after) const;

    // Called by a list's row as it is made (`item` is the row or inside it). Lays out its layouts and positioners
    // at once instead of before the next frame, so the row has its own height when the list places it (and a row
    // reached by a key stays where it was put); and puts the row among the list's other rows in the order of
    // their indexes, which Tab and Shift+Tab follow (a list adds each row it makes after those it has, so after a
    // scroll Shift+Tab went from a row to one far away).
    Q_INVOKABLE void rowMade(QQuickItem* item) const;
    // Gives the focus to `stop` itself, as the focus keeper does: a row that is a focus scope (a Pane) takes it,
    // where forceActiveFocus would hand it on to the control inside the row that had it last.
    Q_INVOKABLE void focusStop(QQuickItem* stop, Qt::FocusReason reason) const;
    // Whether the last press in the window of `item` was a key's, not a pointer's (the focus keeper's view).
    Q_INVOKABLE bool keyboardInUse(QQuickItem* item) const;
    // Scrolls the areas around `item` the least that shows it whole, once the next frame has laid it out; the
    // focus stays where it is.
    Q_INVOKABLE void reveal(QQuickItem* item) const;

    // English month names, January first; the weekday initials, Sunday first.
    QStringList monthNames() const;
    QStringList shortDayNames() const;
    // "Sat, 07-03-2026"; "" for an invalid date.
    Q_INVOKABLE QString formDateText(QDate date) const;
    // "07-Mar-2026".
    Q_INVOKABLE QString peopleDateText(QDate date) const;
    // The date of "Sat, 07-03-2026", or an invalid date.
    Q_INVOKABLE QDate parseFormDate(const QString& text) const;

    QObject* zoomingImage() const { return zoomingImage_; }
    void setZoomingImage(QObject* image)
    {
        if (zoomingImage_ == image)
            return;
        zoomingImage_ = image;
        emit zoomingImageChanged();
    }

signals:
    void zoomingImageChanged();

private:
    SharedControls() = default;
    QPointer<QObject> zoomingImage_;
};
