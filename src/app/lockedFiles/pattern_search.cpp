/*
 * Holds two search texts and a chosen field for the interface. Typed text is fitted before it is
 * compared and kept, and a field is checked against one option list both when read from the store
 * and when set. A single signal announces a change to any of the three.
 */
#include "pattern_search.h"

#include "common_models.h"
#include "search_helpers.h"
#include "storage_utils.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

const char* const storeKey = "additionalSearchPattern";

} // namespace

PatternSearch::PatternSearch(QObject* parent)
    : QObject(parent)
    , searchPattern_(u"memberContact"_s)
{
    const auto stored = common_utils::getMyStorage(storeKey);
    if (stored && stored->is_string())
        searchPattern_ = offered(QString::fromStdString(stored->get<std::string>()));
}

QString PatternSearch::offered(const QString& field)
{
    // Matching is exact and runs over the same list the page offers, so an entry added to the
    // table is accepted here too.
    for (const QVariant& option : options()) {
        if (option.toMap().value(u"value"_s).toString() == field)
            return field;
    }
    return u"memberContact"_s;
}

void PatternSearch::setFirstSearchText(const QString& typed)
{
    const QString text = common_utils::fitPattern(typed);
    if (firstSearchText_ == text)
        return;
    firstSearchText_ = text;
    emit changed();
}

void PatternSearch::setSearchPattern(const QString& chosen)
{
    const QString field = offered(chosen);
    // Stored before the equality check: after an unlisted stored field made the constructor fall
    // back to "memberContact", choosing "memberContact" still overwrites the old entry.
    common_utils::setMyStorage(storeKey, field.toStdString());
    if (searchPattern_ == field)
        return;
    searchPattern_ = field;
    emit changed();
}

void PatternSearch::setSecondSearchText(const QString& typed)
{
    const QString text = common_utils::fitPattern(typed);
    if (secondSearchText_ == text)
        return;
    secondSearchText_ = text;
    emit changed();
}

QVariantList PatternSearch::options()
{
    static const std::array<common_models::SearchDropOptions, 6> table{{
        {u"regNo"_s, u"File Number"_s},
        {u"memberContact"_s, u"Contact"_s},
        {u"memberName"_s, u"Name"_s},
        {u"memberAdditionalContact"_s, u"Additional Contact"_s},
        {u"memberEmail"_s, u"Email"_s},
        {u"memberFavourName"_s, u"Favour Name"_s},
    }};
    QVariantList out;
    for (const auto& option : table)
        out << QVariantMap{{u"value"_s, option.value}, {u"label"_s, option.label}};
    return out;
}
