#pragma once

#include "base/json_util.h"
#include "query/query.h"
#include "rules/models.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mivora::server {

// What the list indexes read of one version of a table: the store's own columns, search and sort.
class ListTable {
public:
    virtual ~ListTable() = default;
    virtual std::size_t size() const = 0;
    // The cells of a top-level field, one per row.
    virtual std::shared_ptr<const Column> column(const std::string& field) const = 0;
    // Whether the row matches, as a search of the whole table decides it.
    virtual bool matches(const Where& where, std::size_t row) const = 0;
    // `rows` (in stored order) put in the order of `sort` as the store sorts a search's rows, the first `ordered`
    // in their places.
    virtual std::vector<std::size_t> sorted(
        std::vector<std::size_t> rows, const std::vector<SortKey>& sort, std::size_t ordered) const = 0;
};

// The first `ordered` rows a list read matches, in its order, and how many rows match.
struct ListRows {
    std::vector<std::size_t> rows;
    std::size_t total = 0;
};

// The indexes of one version of a large table, for the list reads: the rows of each value of a field searched by
// equality (texts, whole numbers, and calendar days of date-times for day operands and ranges), and the rows of the
// whole table in the order of a sort. They are made when a read first needs them (by that read alone: others that
// need them meanwhile search the whole table) and shared by the versions that follow; each version keeps the rows
// written since they were made, which a read tests itself, so a write costs no more than a note of its row. Past
// kMaxWrittenRows the indexes go and the next read makes them again.
class ListIndexes {
public:
    // Tables of fewer rows are searched whole.
    static constexpr std::size_t kMinRows = 2000;
    static constexpr std::size_t kMaxWrittenRows = 1024;

    ListIndexes() = default;
    ListIndexes(const ListIndexes& other);
    ListIndexes& operator=(const ListIndexes&) = delete;

    // A write to the row at `row` (a new row at the end as well).
    void noteWrite(std::size_t row);

    // The page's rows when `where` names a field the indexes answer (an equality, "$in", a day range, or an "$or"
    // of them) or matches every row or none; nullopt otherwise (the caller searches the whole table). The answer equals
    // the whole table's search, sorted and counted.
    std::optional<ListRows> find(const ListTable& table, Model model, const Json& where, const Where& compiled,
        const std::vector<SortKey>& sort, std::size_t ordered = std::numeric_limits<std::size_t>::max()) const;

    struct Built;

private:
    // Under mutex_: the indexes (made at one version) and the rows written since that version.
    std::pair<std::shared_ptr<Built>, std::vector<std::uint32_t>> snapshot() const;
    // The indexes of this version, made afresh (the rows written since the last ones are no longer noted).
    std::shared_ptr<Built> rebuilt(const std::shared_ptr<Built>& seen, std::size_t written) const;

    mutable std::mutex mutex_;
    mutable std::shared_ptr<Built> built_;
    mutable std::vector<std::uint32_t> written_;
};

} // namespace mivora::server
