/*
 * Holds the layout, avatar and text decisions behind the shared QML controls, and the singleton
 * that exposes them. The free functions depend only on their arguments; the singleton adds
 * conversions between QML values and the types of the search, appointment and date helpers. For a
 * new list row it settles the nested layouts first and then restacks the row among its siblings by
 * index. Focus and scrolling requests are passed on to FocusKeeper.
 */
#include "shared_controls.h"

#include "appointment.h"
#include "date_time_handler.h"
#include "focus_keeper.h"
#include "search_helpers.h"

#include <QQmlContext>
#include <QQuickItem>

#include <array>
#include <limits>

namespace shared_controls {

int gridSpan(double windowWidth, int small, int medium, int large)
{
    // Zero and negative spans both count as unset. With small 6 and the others 0, a 900 pixel
    // window takes 6 through the medium fallback.
    const auto orFallback = [](int span, int fallback) { return span > 0 ? span : fallback; };
    if (windowWidth < 375)
        return 12;
    const int smallSpan = orFallback(small, 12);
    if (windowWidth < 596)
        return smallSpan;
    const int mediumSpan = orFallback(medium, smallSpan);
    if (windowWidth < 897)
        return mediumSpan;
    return orFallback(large, mediumSpan);
}

QString avatarText(const QString& text)
{
    // The range check comes with `isLetter` because that is also true of accented letters: "élan"
    // becomes "XÉLAN", "9ab" becomes "X9AB" and empty text becomes "X".
    const bool startsWithLetter
        = !text.isEmpty() && text.front().unicode() < 128 && text.front().isLetter();
    return (startsWithLetter ? text : u'x' + text).toUpper();
}

QString avatarInitials(const QString& text)
{
    const QStringList words = text.trimmed().split(u' ');
    // "JOHN SMITH" gives "JS". Two spaces between the words make three parts, the middle one
    // empty, so that text falls through to the single "J".
    if (words.size() == 2 && !words.at(0).isEmpty() && !words.at(1).isEmpty())
        return QString(words.at(0).front()) + words.at(1).front();
    return text.isEmpty() ? QString() : QString(text.front());
}

QColor avatarColor(const QString& initials)
{
    // The colour is the character code modulo the number of tiles: "A" is 65 and "N" is 78, so
    // both take tile 0. Adding, removing or reordering tiles changes the colours of existing
    // avatars.
    static constexpr std::array<QRgb, 13> tiles{0xFFE53935, 0xFFD81B60, 0xFF8E24AA, 0xFF5E35B1, 0xFF3949AB,
        0xFF1E88E5, 0xFF00897B, 0xFF43A047, 0xFF7CB342, 0xFFF4511E, 0xFF6D4C41, 0xFF546E7A, 0xFFC0CA33};
    // Empty initials share the tile of "X": 88 modulo 13 is 10.
    const char16_t first = initials.isEmpty() ? u'X' : initials.front().toUpper().unicode();
    return QColor::fromRgb(tiles[first % tiles.size()]);
}

} // namespace shared_controls

SharedControls& SharedControls::instance()
{
    // Allocated once and never deleted, so it is not destroyed with the other statics at exit.
    static auto* controls = new SharedControls;
    return *controls;
}

SharedControls* SharedControls::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine would take ownership of the object returned by `create` and
    // delete it with itself, leaving `instance` with a dangling pointer.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

namespace {

// Innermost first: an outer layout sizes itself by the implicit sizes of those inside it.
void layOutTree(QQuickItem* item)
{
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        layOutTree(child);
    // Matched by class name, which also covers derived types such as rows, columns and flows.
    if (item->inherits("QQuickLayout") || item->inherits("QQuickBasePositioner"))
        item->ensurePolished();
}

// A row's index in its list, -1 for an item that has none.
int rowIndex(const QQuickItem* row)
{
    // A delegate may declare `index` as its own property; otherwise the value is looked up in the
    // row's QML context.
    QVariant index = row->property("index");
    if (!index.isValid()) {
        if (const QQmlContext* context = qmlContext(row))
            index = context->contextProperty(QStringLiteral("index"));
    }
    bool ok = false;
    const int value = index.toInt(&ok);
    return ok ? value : -1;
}

// Moves the row holding `item` next to the row of the nearest index among the rows of its list.
void keepInRowOrder(QQuickItem* item)
{
    QQuickItem* row = FocusKeeper::rowAround(item);
    if (!row)
        return;
    QQuickItem* content = row->parentItem();
    const int index = rowIndex(row);
    if (index < 0)
        return;
    // Rows of one list come from one delegate; headers, footers and highlights are left where they are.
    const char* type = row->metaObject()->className();
    QQuickItem* before = nullptr;
    QQuickItem* after = nullptr;
    // These start values lie outside the usable range, so the first sibling on either side is
    // taken. With rows 3, 4 and 7 present, new row 5 finds 4 before and 7 after, and goes right
    // after 4; new row 2 finds only 3 after it and goes before that.
    int beforeIndex = -1;
    int afterIndex = std::numeric_limits<int>::max();
    const QList<QQuickItem*> siblings = content->childItems();
    for (QQuickItem* sibling : siblings) {
        if (sibling == row || qstrcmp(sibling->metaObject()->className(), type) != 0)
            continue;
        const int other = rowIndex(sibling);
        if (other < 0)
            continue;
        // A sibling with the same index fits neither branch and has no influence on the place.
        if (other < index && other > beforeIndex) {
            before = sibling;
            beforeIndex = other;
        } else if (other > index && other < afterIndex) {
            after = sibling;
            afterIndex = other;
        }
    }
    if (before)
        row->stackAfter(before);
    else if (after)
        row->stackBefore(after);
}

} // namespace

void SharedControls::rowMade(QQuickItem* item) const
{
    if (!item)
        return;
    // Twice: a flow's height follows the width the layout around it gave it in the first pass.
    layOutTree(item);
    layOutTree(item);
    keepInRowOrder(item);
}

void SharedControls::focusStop(QQuickItem* stop, Qt::FocusReason reason) const
{
    FocusKeeper::focusStop(stop, reason);
}

bool SharedControls::keyboardInUse(QQuickItem* item) const
{
    return FocusKeeper::keyboardInUse(item);
}

void SharedControls::reveal(QQuickItem* item) const
{
    FocusKeeper::revealSoon(item);
}

QString SharedControls::entryTypeLabel(const QString& entryType) const
{
    // Kept in a named variable so that it outlives the view obtained from it.
    const std::string type = entryType.toStdString();
    const std::string_view label = mivora::appointment::entryTypeLabel(type);
    return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size()));
}

bool SharedControls::searchFilter(const QVariantMap& entry, const QString& query) const
{
    // The values are positional and must follow the field order of the struct. A missing key
    // becomes empty text. The filter lower-cases only the query, so `searchValue` must already be
    // in lower case to match.
    const common_models::SearchableDropDown item{entry.value(QStringLiteral("id")).toString(),
        entry.value(QStringLiteral("searchValue")).toString(), entry.value(QStringLiteral("mainValue")).toString(),
        entry.value(QStringLiteral("subText")).toString()};
    return common_utils::searchFilter(item, query);
}

bool SharedControls::searchFilterBasic(const QString& item, const QString& query) const
{
    return common_utils::searchFilterBasic(item, query);
}

QString SharedControls::fitSearchEdit(const QString& before, const QString& after) const
{
    return common_utils::fitPatternEdit(before, after);
}

QStringList SharedControls::monthNames() const
{
    QStringList names;
    const QLocale locale = date_time_handler::dateLocale();
    for (int month = 1; month <= 12; ++month)
        names.append(locale.standaloneMonthName(month, QLocale::LongFormat));
    return names;
}

QStringList SharedControls::shortDayNames() const
{
    QStringList names;
    const QLocale locale = date_time_handler::dateLocale();
    // QLocale numbers the days from Monday as 1 to Sunday as 7, so Sunday is added first and the
    // loop stops at Saturday, 6.
    names.append(locale.standaloneDayName(7, QLocale::NarrowFormat));
    for (int day = 1; day <= 6; ++day)
        names.append(locale.standaloneDayName(day, QLocale::NarrowFormat));
    return names;
}

QString SharedControls::formDateText(QDate date) const
{
    return date.isValid() ? date_time_handler::formDateText(date) : QString();
}

QString SharedControls::peopleDateText(QDate date) const
{
    return date.isValid() ? date_time_handler::peopleDateText(date) : QString();
}

QDate SharedControls::parseFormDate(const QString& text) const
{
    // Text that does not parse becomes an invalid QDate, since QML has no use for the optional.
    return date_time_handler::parseFormDate(text).value_or(QDate());
}
