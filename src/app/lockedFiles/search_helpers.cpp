#include "search_helpers.h"

#include <QStringView>

namespace common_utils {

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
    static constexpr QStringView metacharacters = u"\\^$.|?*+()[]{}";
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (metacharacters.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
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
