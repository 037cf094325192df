#pragma once

#include "common_models.h"

#include <QString>

#include <optional>

namespace common_utils {

// The searchable drop-downs: an entry stays while its search value holds the query, in any letter case.
bool searchFilter(const common_models::SearchableDropDown& entry, const QString& query);
// Two entries are the same when their ids are; no entry on either side compares as no id.
bool searchCompare(const std::optional<common_models::SearchableDropDown>& a,
    const std::optional<common_models::SearchableDropDown>& b);
// The same for plain text items.
bool searchFilterBasic(const QString& item, const QString& query);
bool searchCompareBasic(const QString& a, const QString& b);

// A search text made literal for a "$regex" condition: every regular-expression metacharacter is escaped.
QString escapeRegex(const QString& text);

// The most the server takes of one "$regex" pattern: bytes of UTF-8, after the escapes above.
inline constexpr qsizetype kMaxPatternBytes = 256;
// The bytes of the pattern `text` makes (escaped, in UTF-8).
qsizetype patternBytes(const QString& text);
// The longest start of `text` whose pattern fits the server's bound, cut between whole characters.
QString fitPattern(const QString& text);
// An edit of a search text that made its pattern too long: `after` with only as much of what the edit put in
// (between the start and the end the two share) as fits. A text that fits comes back as it is.
QString fitPatternEdit(const QString& before, const QString& after);

// Words capitalised as they are typed: the first letter of every word (after the start, a space or a line
// break) in upper case; every other letter stays as typed.
QString capitaliseWords(const QString& text);

// The search value of a drop-down entry: the lower-cased name followed directly by the lower-cased abbreviation.
QString makeSearchValue(const QString& name, const QString& abbreviation);

} // namespace common_utils
