#include "search_helpers.h"

#include <QStringView>

#include <algorithm>
#include <utility>

namespace common_utils {

namespace {

constexpr QStringView regexMetacharacters = u"\\^$.|?*+()[]{}";

// The pattern bytes of the character starting at `i` of `text`, and how many UTF-16 units it takes.
std::pair<qsizetype, qsizetype> characterAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {4, 2};
    const char16_t unit = c.unicode();
    // A lone surrogate is written as the replacement character, three bytes.
    const qsizetype bytes = unit < 0x80 ? 1 : (unit < 0x800 ? 2 : 3);
    return {bytes + (regexMetacharacters.contains(c) ? 1 : 0), 1};
}

// The UTF-16 length of the longest start of `text` that takes at most `budget` pattern bytes.
qsizetype fittingLength(QStringView text, qsizetype budget)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const auto [bytes, units] = characterAt(text, i);
        if (bytes > budget)
            break;
        budget -= bytes;
        i += units;
    }
    return i;
}

} // namespace

bool searchFilter(const common_models::SearchableDropDown& entry, const QString& query)
{
    return entry.searchValue.contains(query.toLower());
}

bool searchCompare(const std::optional<common_models::SearchableDropDown>& a,
    const std::optional<common_models::SearchableDropDown>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->id == b->id;
}

bool searchFilterBasic(const QString& item, const QString& query)
{
    return item.toLower().contains(query.toLower());
}

bool searchCompareBasic(const QString& a, const QString& b)
{
    return a == b;
}

QString escapeRegex(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (regexMetacharacters.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

qsizetype patternBytes(const QString& text)
{
    qsizetype total = 0;
    for (qsizetype i = 0; i < text.size();) {
        const auto [bytes, units] = characterAt(text, i);
        total += bytes;
        i += units;
    }
    return total;
}

QString fitPattern(const QString& text)
{
    return text.left(fittingLength(text, kMaxPatternBytes));
}

QString fitPatternEdit(const QString& before, const QString& after)
{
    if (patternBytes(after) <= kMaxPatternBytes)
        return after;
    // What the edit kept of the old text at each end, and what it put between.
    qsizetype head = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    // Never between the two halves of a pair.
    if (head > 0 && after[head - 1].isHighSurrogate())
        --head;
    if (tail > 0 && after[after.size() - tail].isLowSurrogate())
        --tail;
    const QString kept = after.left(head) + after.right(tail);
    const qsizetype room = kMaxPatternBytes - patternBytes(kept);
    if (room < 0)
        return fitPattern(kept);
    const QStringView put = QStringView(after).mid(head, after.size() - head - tail);
    return after.left(head) + put.left(fittingLength(put, room)) + after.right(tail);
}

QString makeSearchValue(const QString& name, const QString& abbreviation)
{
    return name.toLower() + abbreviation.toLower();
}

QString capitaliseWords(const QString& text)
{
    QString out = text;
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        // One unit for one: letters outside the basic plane and those whose capital is longer stay as typed.
        if (wordStart && !c.isSurrogate())
            c = c.toUpper();
        wordStart = false;
    }
    return out;
}

} // namespace common_utils
