#pragma once

// The insides of a ClinicStore that its files share: a record as stored (Row), a version of a table (Table: its
// rows, the index by id, the searched fields' columns, the kept highest numbers and holders, all carried through
// every write), the published state and a transaction.

#include "query/query.h"
#include "store/clinic_store.h"
#include "store/json_scan.h"
#include "store/list_index.h"
#include "store/shared_tables.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace mivora::server {

constexpr std::size_t kModelCount = kAllModels.size();

// Below this many records a search reads the records themselves.
constexpr std::size_t kColumnThreshold = 256;
// The columns a table keeps, and those one search or sort makes (the rest of its fields are read from the records).
constexpr std::size_t kMaxColumnsPerTable = 24;
constexpr std::size_t kMaxNewColumnsPerCall = 8;
// Pattern searches over this many records are shared among helper threads.
constexpr std::size_t kParallelThreshold = 8000;
constexpr unsigned kMaxHelpers = 4;

unsigned helperCount();

// Runs body(0 .. count-1), body(0) on this thread; the first exception is rethrown after all have ended.
template <class F> void runShared(unsigned count, F&& body)
{
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto guarded = [&](unsigned index) {
        try {
            body(index);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(count > 0 ? count - 1 : 0);
    for (unsigned index = 1; index < count; ++index)
        threads.emplace_back(guarded, index);
    guarded(0);
    for (auto& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

// A record's liveness and the numbers and texts of its fields as highestNumber and liveHolders count them
// (table.cpp).
bool isLive(const Json* status);
bool isLive(const Cell& status);
bool isNumberText(std::string_view text, std::int64_t& number);
bool numberIn(const Json& document, const std::string& field, std::int64_t& number);
const std::string* liveTextIn(const Json& document, const std::string& field);

std::mutex& rowLock(const void* row);

// A record as stored: its text, parsed when read. The parsed tree lives while a reader holds it.
struct ClinicStore::Row {
    std::string_view text; // into `owned`, or into the store's texts read at open
    std::unique_ptr<char[]> owned;

    void own(std::string_view made)
    {
        owned.reset(new char[made.size()]);
        std::copy(made.begin(), made.end(), owned.get());
        text = {owned.get(), made.size()};
    }
    mutable std::weak_ptr<const Json> parsed; // guarded by rowLock(this)

    std::shared_ptr<const Json> document() const
    {
        {
            const std::lock_guard<std::mutex> lock(rowLock(this));
            if (auto held = parsed.lock())
                return held;
        }
        Json tree = Json::parse(text, nullptr, false);
        if (!tree.is_object())
            tree = Json::object();
        auto made = std::make_shared<const Json>(std::move(tree));
        const std::lock_guard<std::mutex> lock(rowLock(this));
        if (auto held = parsed.lock())
            return held;
        parsed = made;
        return made;
    }
};

using RowPointer = std::shared_ptr<const ClinicStore::Row>;

RowPointer rowOf(const Json& document);

// A table's versions share their rows, index and columns: a write copies a few small nodes, whatever the size.
struct ClinicStore::Table {
    SharedList<RowPointer> rows;
    // Positions by id; the ids' texts are the store's kept texts (`texts_`), which live as long as the store.
    SharedMap<std::size_t, std::string_view> byId;
    // Values of the fields searched in large tables, one cell per row; made on a field's first search and
    // carried through every write.
    mutable std::mutex columnsMutex;
    mutable std::unordered_map<std::string, std::shared_ptr<const Column>> columns;
    // highestNumber's answers for this version, by field (a field not here is not known yet).
    mutable std::mutex highestMutex;
    mutable std::unordered_map<std::string, std::optional<std::int64_t>> highest;
    // liveHolders' counts for this version, by field and key (guarded by highestMutex).
    struct Holders {
        KeyOf keyOf = nullptr;
        SharedMap<std::size_t> counts;
    };
    mutable std::unordered_map<std::string, Holders> holders;
    // The list reads' indexes, carried through every write.
    ListIndexes lists;

    Table() = default;
    Table(const Table& other)
        : rows(other.rows)
        , byId(other.byId)
        , lists(other.lists)
    {
        {
            const std::lock_guard<std::mutex> lock(other.columnsMutex);
            columns = other.columns;
        }
        const std::lock_guard<std::mutex> lock(other.highestMutex);
        highest = other.highest;
        holders = other.holders;
    }

    std::size_t size() const { return rows.size(); }

    const Row* row(std::string_view id) const
    {
        const std::size_t* position = byId.find(id);
        return !position || *position >= rows.size() ? nullptr : rows[*position].get();
    }

    // Stores `document` at `position` (a new row at the end when `position` is size()), keeping the columns
    // and the known numbers in step; `before` is the document it replaces.
    void write(std::size_t position, const Json* before, const Json& document, RowPointer row)
    {
        noteWrite(before, document);
        const bool isNew = position == rows.size();
        {
            // The cells view the row's own text, which lives as long as the row.
            const std::lock_guard<std::mutex> lock(columnsMutex);
            std::vector<std::string_view> keys;
            for (const auto& entry : columns)
                keys.push_back(entry.first);
            std::vector<Cell> cells;
            cellsOf(*row, keys, cells);
            std::size_t k = 0;
            for (auto& entry : columns) {
                auto next = std::make_shared<Column>(*entry.second);
                if (isNew)
                    next->push_back(cells[k]);
                else
                    next->set(position, cells[k]);
                entry.second = std::move(next);
                ++k;
            }
        }
        if (isNew)
            rows.push_back(std::move(row));
        else
            rows.set(position, std::move(row));
        lists.noteWrite(position);
    }

    // Carries the known highest numbers past a write of `after` (in place of `before` when given); one that
    // the write may have lowered becomes unknown again.
    void noteWrite(const Json* before, const Json& after)
    {
        const std::lock_guard<std::mutex> lock(highestMutex);
        for (auto it = highest.begin(); it != highest.end();) {
            std::int64_t old = 0, now = 0;
            const bool hadOld = before && numberIn(*before, it->first, old);
            const bool hasNow = numberIn(after, it->first, now);
            if (hadOld && it->second == old && (!hasNow || now < old)) {
                it = highest.erase(it);
                continue;
            }
            if (hasNow && (!it->second || now > *it->second))
                it->second = now;
            ++it;
        }
        for (auto& [field, held] : holders) {
            if (const std::string* old = before ? liveTextIn(*before, field) : nullptr) {
                const std::string key = held.keyOf(*old);
                const std::size_t* count = held.counts.find(key);
                held.counts.insert_or_assign(key, count && *count > 0 ? *count - 1 : 0);
            }
            if (const std::string* now = liveTextIn(after, field)) {
                const std::string key = held.keyOf(*now);
                const std::size_t* count = held.counts.find(key);
                held.counts.insert_or_assign(key, count ? *count + 1 : 1);
            }
        }
    }

    // The cells of `keys` in the row's text (Complex, read from the record, where this does not skim it).
    static void cellsOf(const Row& row, const std::vector<std::string_view>& keys, std::vector<Cell>& cells)
    {
        thread_local std::vector<std::string_view> raw;
        cells.assign(keys.size(), Cell{});
        if (!topValues(row.text, keys, raw)) {
            for (Cell& cell : cells)
                cell.type = Cell::Type::Complex;
            return;
        }
        for (std::size_t k = 0; k < keys.size(); ++k)
            cells[k] = cellOfRaw(raw[k]);
    }

    // The columns of `keys`, made by one pass over the stored texts.
    std::vector<Column> makeColumns(const std::vector<std::string_view>& keys) const
    {
        std::vector<Column> made(keys.size());
        std::vector<Cell> cells;
        rows.forEach([&](std::size_t, const RowPointer& row) {
            cellsOf(*row, keys, cells);
            for (std::size_t k = 0; k < keys.size(); ++k)
                made[k].push_back(cells[k]);
        });
        return made;
    }

    // The columns of `fields`, those not made yet made by one pass over the stored texts; `held` keeps them alive.
    // One call makes at most kMaxNewColumnsPerCall of them: the fields past those get no column (nullptr) and are
    // read from the records.
    std::vector<const Column*> columnsOf(
        const std::vector<std::string>& fields, std::vector<std::shared_ptr<const Column>>& held) const
    {
        std::vector<const Column*> out(fields.size(), nullptr);
        std::vector<std::string> missing;
        {
            const std::lock_guard<std::mutex> lock(columnsMutex);
            for (std::size_t k = 0; k < fields.size(); ++k) {
                if (const auto it = columns.find(fields[k]); it != columns.end()) {
                    held.push_back(it->second);
                    out[k] = held.back().get();
                } else if (missing.size() < kMaxNewColumnsPerCall
                    && std::find(missing.begin(), missing.end(), fields[k]) == missing.end()) {
                    missing.push_back(fields[k]);
                }
            }
        }
        if (missing.empty())
            return out;
        // Made outside the lock: a write that copies this version meanwhile makes its own when searched.
        const SearchBudget::OwnWork ownWork;
        std::vector<Column> made = makeColumns({missing.begin(), missing.end()});
        const std::lock_guard<std::mutex> lock(columnsMutex);
        if (columns.size() + missing.size() > kMaxColumnsPerTable)
            columns.clear();
        for (std::size_t m = 0; m < missing.size(); ++m) {
            auto column = std::make_shared<const Column>(std::move(made[m]));
            columns.emplace(missing[m], column);
            held.push_back(column);
            for (std::size_t k = 0; k < fields.size(); ++k) {
                if (fields[k] == missing[m])
                    out[k] = column.get();
            }
        }
        return out;
    }

    // The columns of the where's fields when the table is large enough to gain from them; empty otherwise.
    std::vector<const Column*> columnsFor(const Where& where, std::vector<std::shared_ptr<const Column>>& held) const
    {
        if (rows.size() < kColumnThreshold || where.fields().empty())
            return {};
        return columnsOf(where.fields(), held);
    }

    // Calls found(position) for each row that matches, in order, until it returns false.
    template <class F> void search(const Where& where, F&& found) const
    {
        if (where.matchesNone())
            return;
        if (where.matchesAll()) {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (!found(i))
                    return;
            }
            return;
        }
        std::vector<std::shared_ptr<const Column>> held;
        const auto columns = columnsFor(where, held);
        if (columns.empty()) {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (where.matches(*rows[i]->document()) && !found(i))
                    return;
            }
            return;
        }
        const std::size_t n = rows.size();
        const unsigned helpers = n >= kParallelThreshold && where.usesEngine() ? helperCount() : 1;
        if (helpers == 1) {
            for (std::size_t i = 0; i < n; ++i) {
                if (matchesRow(where, i, columns) && !found(i))
                    return;
            }
            return;
        }
        std::vector<std::uint8_t> matched(n, 0);
        runShared(helpers, [&](unsigned helper) {
            const std::size_t begin = n * helper / helpers, end = n * (helper + 1) / helpers;
            for (std::size_t i = begin; i < end; ++i)
                matched[i] = matchesRow(where, i, columns) ? 1 : 0;
        });
        for (std::size_t i = 0; i < n; ++i) {
            if (matched[i] && !found(i))
                return;
        }
    }

    bool matchesRow(const Where& where, std::size_t i, const std::vector<const Column*>& columns) const
    {
        std::shared_ptr<const Json> document;
        const std::function<const Json&()> load = [&]() -> const Json& {
            if (!document)
                document = rows[i]->document();
            return *document;
        };
        return where.matches(load, i, columns);
    }
};

struct ClinicStore::State {
    std::array<std::shared_ptr<const Table>, kModelCount> tables;

    const Table& table(Model model) const { return *tables[static_cast<std::size_t>(model)]; }
};

struct ClinicStore::Transaction {
    int depth = 1;
    bool failed = false;
    std::shared_ptr<State> working;
    std::array<Table*, kModelCount> owned{};
    // Rows replaced and documents read by this transaction: pointers to them stay valid until the request ends.
    std::vector<std::shared_ptr<const void>> kept;
};

} // namespace mivora::server
