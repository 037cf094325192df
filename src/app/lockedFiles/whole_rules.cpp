/*
 * Looks a form key up in the table of ranges and builds that field's wording and validators from
 * the entry found. wholeRangeOf does the lookup; wholeWords and wholeIn both start from it, and
 * whole places wholeIn after the required and numeric rules. The validators copy the two bounds,
 * so they hold no reference to the key.
 */
#include "whole_rules.h"

#include "number_format.h"

#include <stdexcept>

namespace form_rules {

namespace {

// The patient types whose keys start with their name, with the words of their preset cards.
struct TypeWords {
    const char* prefix;
    const char* words;
};
constexpr TypeWords typeWords[] = {
    {"acute", "Acute"},
    {"basic", "Basic Chronic"},
    {"advance", "Advance Chronic"},
    {"nri", "NRI"},
};

bool isEnding(const WholeRange& range)
{
    return range.key[0] >= 'A' && range.key[0] <= 'Z';
}

} // namespace

const WholeRange* wholeRangeOf(QStringView key)
{
    for (const WholeRange& range : wholeRanges) {
        const QLatin1StringView name(range.key);
        // An ending needs something before it: "acuteReactivationDays" matches "ReactivationDays",
        // the bare ending does not. The comparison is case-sensitive.
        if (isEnding(range) ? key.endsWith(name) && key.size() > name.size() : key == name)
            return &range;
    }
    return nullptr;
}

QString wholeWords(QStringView key)
{
    const WholeRange* range = wholeRangeOf(key);
    if (!range)
        return {};
    const QString words = QString::fromLatin1(range->words);
    if (!isEnding(*range))
        return words;
    // What stands before the ending: "basicSeriesOneStart" leaves "basic" and becomes "Basic
    // Chronic Series One Start".
    const QStringView prefix = key.first(key.size() - qsizetype(qstrlen(range->key)));
    for (const TypeWords& type : typeWords) {
        if (prefix == QLatin1StringView(type.prefix))
            return QString::fromLatin1(type.words) + u' ' + words;
    }
    // An unlisted prefix still gets the field's words, without a type.
    return words;
}

FieldValidator wholeWithin(std::int64_t lowest, std::int64_t highest)
{
    return form_validators::custom([lowest, highest](const QVariant& value) -> std::optional<QString> {
        const QString text = value.toString();
        if (text.trimmed().isEmpty())
            return std::nullopt;
        const auto number = common_utils::wholeFromText(text);
        if (!number || *number < lowest || *number > highest)
            return form_validators::invalidNumberText;
        return std::nullopt;
    });
}

FieldValidator wholeIn(QStringView key)
{
    const WholeRange* range = wholeRangeOf(key);
    // Throws while the rules are being put together, rather than leaving the field without a
    // range.
    if (!range)
        throw std::logic_error("no range for the whole number " + key.toString().toStdString());
    return wholeWithin(range->lowest, range->highest);
}

std::vector<FieldValidator> whole(QStringView key)
{
    return {form_validators::required(), form_validators::numeric(), wholeIn(key)};
}

} // namespace form_rules
