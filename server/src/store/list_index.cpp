#include "store/list_index.h"

#include "base/iso_time.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace mivora::server {

namespace {

// Matches of more rows than this are put in order by walking a kept order of the whole table; fewer are sorted.
constexpr std::size_t kSortedDirectly = 4096;
// A kept order is walked for a page when about this many rows at most are tested on the way.
constexpr std::size_t kMaxWalk = 50000;
// At most this many fields and sorts are indexed per table.
constexpr std::size_t kMaxBuckets = 16;
constexpr std::size_t kMaxOrders = 8;
// Whole numbers an index places: reals up to here are exact.
constexpr double kExactNumbers = 9.0e15;

// How a field's operands are looked up: texts as they are, date-times by calendar day (day operands only), whole
// numbers by value.
enum class KeyKind : char { Text = 't', Day = 'd', Number = 'n' };

std::optional<KeyKind> keyKindOf(const FieldRule* rule)
{
    if (!rule)
        return std::nullopt;
    switch (rule->kind) {
    case Kind::Text:
    case Kind::OptionalText:
    case Kind::Reference:
    case Kind::OptionalReference:
        return KeyKind::Text;
    case Kind::DateTime:
    case Kind::OptionalDateTime:
        return KeyKind::Day;
    case Kind::Integer:
    case Kind::Real:
        return KeyKind::Number;
    default:
        return std::nullopt;
    }
}

// Whether the search compares the operand with a field of this kind as the index keys it: a text that is no day
// (a day would also match the day of a stored date-time), a day against a date-time, a whole number.
bool answerable(KeyKind kind, const Json& operand)
{
    switch (kind) {
    case KeyKind::Text:
        return operand.is_string() && !isDayText(operand.get_ref<const std::string&>());
    case KeyKind::Day:
        return operand.is_string() && isDayText(operand.get_ref<const std::string&>());
    case KeyKind::Number:
        return operand.is_number_integer()
            && !(operand.is_number_unsigned()
                && operand.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            && std::fabs(static_cast<double>(operand.get<std::int64_t>())) < kExactNumbers;
    }
    return false;
}

// The rows of each value of one field at the version the indexes were made.
struct Buckets {
    std::unordered_map<std::string, std::vector<std::uint32_t>> texts;
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> days;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> numbers;
    // Rows whose value a column does not hold (a list, an object, a text with escapes): tested by the search.
    std::vector<std::uint32_t> loose;
};

// The key of a stored value as the search compares it: a day operand meets the stored date-time's day (or the
// whole text when it has none). Missing values, nulls, flags and values of another kind never equal an operand
// the index answers.
Buckets makeBuckets(const Column& column, KeyKind kind)
{
    Buckets made;
    column.forEach([&](std::size_t index, const Cell& cell) {
        const auto row = static_cast<std::uint32_t>(index);
        if (cell.type == Cell::Type::Complex) {
            made.loose.push_back(row);
            return;
        }
        switch (kind) {
        case KeyKind::Text:
            if (cell.type == Cell::Type::Text)
                made.texts[std::string(cell.text())].push_back(row);
            break;
        case KeyKind::Day:
            if (cell.type == Cell::Type::Text) {
                const std::string_view text = cell.text();
                const auto day = dayPart(text);
                made.days[std::string(day ? *day : text)].push_back(row);
            }
            break;
        case KeyKind::Number:
            if (cell.type == Cell::Type::Integer) {
                made.numbers[cell.integer()].push_back(row);
            } else if (cell.type == Cell::Type::Real) {
                const double real = cell.real();
                if (std::fabs(real) < kExactNumbers && std::floor(real) == real)
                    made.numbers[static_cast<std::int64_t>(real)].push_back(row);
            }
            break;
        }
    });
    return made;
}

// A condition the indexes answer: the field equals one of `values`, or (days) lies in a range.
struct Atom {
    std::string field;
    KeyKind kind = KeyKind::Text;
    std::vector<Json> values;
    bool range = false;
    std::optional<std::string> low, high;
    bool lowOpen = false, highOpen = false;
};

// Conditions that must all hold: those the indexes answer, groups of alternatives, and whether any other is there.
struct Group {
    std::vector<Atom> atoms;
    std::vector<std::vector<Group>> alternatives;
    bool unanswered = false;
};

void addEquality(Group& group, const std::string& field, KeyKind kind, std::vector<Json> values)
{
    if (!std::all_of(values.begin(), values.end(), [&](const Json& value) { return answerable(kind, value); })) {
        group.unanswered = true;
        return;
    }
    group.atoms.push_back({field, kind, std::move(values), false, {}, {}, false, false});
}

// A day range joins the other bounds of its field in the group.
void addBound(Group& group, const std::string& field, const std::string& op, const std::string& day)
{
    auto it = std::find_if(
        group.atoms.begin(), group.atoms.end(), [&](const Atom& atom) { return atom.range && atom.field == field; });
    if (it == group.atoms.end()) {
        group.atoms.push_back({field, KeyKind::Day, {}, true, {}, {}, false, false});
        it = group.atoms.end() - 1;
    }
    const bool open = op == "$gt" || op == "$lt";
    if (op == "$gt" || op == "$gte") {
        if (!it->low || day > *it->low || (day == *it->low && open)) {
            it->low = day;
            it->lowOpen = open;
        }
    } else if (!it->high || day < *it->high || (day == *it->high && open)) {
        it->high = day;
        it->highOpen = open;
    }
}

void collect(const Json& clause, const ModelSchema& schema, Group& group)
{
    if (!clause.is_object()) {
        group.unanswered = true;
        return;
    }
    for (auto it = clause.begin(); it != clause.end(); ++it) {
        const std::string& key = it.key();
        const Json& value = it.value();
        if (key == "$and" && value.is_array()) {
            for (const auto& part : value)
                collect(part, schema, group);
            continue;
        }
        if (key == "$or" && value.is_array()) {
            std::vector<Group> alternatives(value.size());
            for (std::size_t i = 0; i < value.size(); ++i)
                collect(value[i], schema, alternatives[i]);
            group.alternatives.push_back(std::move(alternatives));
            continue;
        }
        const auto kind = key.empty() || key.front() == '$' || key.find('.') != std::string::npos
            ? std::nullopt
            : keyKindOf(schema.field(key));
        if (!kind) {
            group.unanswered = true;
            continue;
        }
        const bool operators = value.is_object() && !value.empty() && value.begin().key().front() == '$';
        if (!operators) {
            addEquality(group, key, *kind, {value});
            continue;
        }
        for (auto op = value.begin(); op != value.end(); ++op) {
            const std::string& name = op.key();
            if (name == "$eq") {
                addEquality(group, key, *kind, {op.value()});
            } else if (name == "$in" && op.value().is_array()) {
                addEquality(group, key, *kind, {op.value().begin(), op.value().end()});
            } else if ((name == "$gt" || name == "$gte" || name == "$lt" || name == "$lte") && *kind == KeyKind::Day
                && answerable(KeyKind::Day, op.value())) {
                addBound(group, key, name, op.value().get<std::string>());
            } else {
                group.unanswered = true;
            }
        }
    }
}

// A row a search may match: `loose` ones are tested, the others match.
struct Hit {
    std::uint32_t row = 0;
    bool loose = false;
};

// Sorted by row; a row both tested and known to match is known to match.
void settle(std::vector<Hit>& hits)
{
    std::sort(hits.begin(), hits.end(),
        [](const Hit& a, const Hit& b) { return a.row != b.row ? a.row < b.row : (!a.loose && b.loose); });
    hits.erase(
        std::unique(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.row == b.row; }), hits.end());
}

// The bucket lists an atom takes.
std::vector<const std::vector<std::uint32_t>*> listsOf(const Atom& atom, const Buckets& buckets)
{
    std::vector<const std::vector<std::uint32_t>*> lists;
    if (atom.range) {
        auto from = atom.low
            ? (atom.lowOpen ? buckets.days.upper_bound(*atom.low) : buckets.days.lower_bound(*atom.low))
            : buckets.days.begin();
        const auto till = atom.high
            ? (atom.highOpen ? buckets.days.lower_bound(*atom.high) : buckets.days.upper_bound(*atom.high))
            : buckets.days.end();
        for (; from != buckets.days.end() && from != till; ++from) {
            if (atom.high && atom.low && from->first > *atom.high)
                break;
            lists.push_back(&from->second);
        }
        return lists;
    }
    for (const Json& value : atom.values) {
        if (atom.kind == KeyKind::Number) {
            if (const auto it = buckets.numbers.find(value.get<std::int64_t>()); it != buckets.numbers.end())
                lists.push_back(&it->second);
        } else if (atom.kind == KeyKind::Day) {
            if (const auto it = buckets.days.find(value.get_ref<const std::string&>()); it != buckets.days.end())
                lists.push_back(&it->second);
        } else if (const auto it = buckets.texts.find(value.get_ref<const std::string&>()); it != buckets.texts.end()) {
            lists.push_back(&it->second);
        }
    }
    // "$in" may name a value twice.
    std::sort(lists.begin(), lists.end());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    return lists;
}

// Signals that an index this version needs was made at an older one: the read starts again on indexes of its own.
struct NeedsRebuild { };
// Signals that another read is making an index the read needs: it searches the whole table meanwhile.
struct BeingMade { };

} // namespace

struct ListIndexes::Built {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const Buckets>> buckets;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<std::uint32_t>>> orders;
    // Keys of the indexes a read is making.
    std::unordered_set<std::string> making;
};

namespace {

// One read: the indexes it uses, added to when this version is the one they were made at.
class Reading {
public:
    Reading(const ListTable& table, const ModelSchema& schema, ListIndexes::Built& built, bool current)
        : table_(table)
        , schema_(schema)
        , built_(built)
        , current_(current)
    {
    }

    // nullptr when the table has all the indexes it may hold.
    const Buckets* buckets(const std::string& field, KeyKind kind)
    {
        return kept(built_.buckets, field + '/' + static_cast<char>(kind), kMaxBuckets,
            [&] { return makeBuckets(*table_.column(field), kind); });
    }

    const std::vector<std::uint32_t>* order(const std::vector<SortKey>& sort)
    {
        std::string key;
        for (const SortKey& part : sort)
            key += (part.absent ? std::string("?") : part.path) + (part.direction < 0 ? "/-1 " : "/1 ");
        return kept(built_.orders, key, kMaxOrders, [&] {
            std::vector<std::size_t> all(table_.size());
            for (std::size_t i = 0; i < all.size(); ++i)
                all[i] = i;
            const auto sorted = table_.sorted(std::move(all), sort, std::numeric_limits<std::size_t>::max());
            return std::vector<std::uint32_t>(sorted.begin(), sorted.end());
        });
    }

    // How many rows an atom's lists hold, or nullopt when its field is not indexed.
    std::optional<std::size_t> estimate(const Atom& atom)
    {
        const Buckets* held = buckets(atom.field, atom.kind);
        if (!held)
            return std::nullopt;
        std::size_t count = held->loose.size();
        for (const auto* list : listsOf(atom, *held))
            count += list->size();
        return count;
    }

    std::vector<const std::vector<std::uint32_t>*> listsIfExact(const Atom& atom)
    {
        const Buckets& held = *buckets(atom.field, atom.kind);
        return held.loose.empty() ? listsOf(atom, held) : std::vector<const std::vector<std::uint32_t>*>{};
    }

    std::vector<Hit> hits(const Atom& atom)
    {
        const Buckets& held = *buckets(atom.field, atom.kind);
        std::vector<Hit> out;
        const auto lists = listsOf(atom, held);
        for (const auto* list : lists) {
            for (const std::uint32_t row : *list)
                out.push_back({row, false});
        }
        for (const std::uint32_t row : held.loose)
            out.push_back({row, true});
        if (lists.size() > 1 || !held.loose.empty())
            settle(out);
        return out;
    }

    // The rows a group may match, each known to match or to be tested; nullopt when no index narrows it.
    struct Plan {
        std::size_t estimate = 0;
        bool exact = true;
        std::function<std::vector<Hit>()> make;
        // An atom's lists when its field has no loose rows: the rows that match, read in place.
        std::vector<const std::vector<std::uint32_t>*> lists;
    };

    std::optional<Plan> plan(const Group& group)
    {
        std::optional<Plan> best;
        std::size_t options = 0;
        bool narrowedAll = !group.unanswered;
        for (const Atom& atom : group.atoms) {
            const auto count = estimate(atom);
            if (!count) {
                narrowedAll = false;
                continue;
            }
            ++options;
            if (!best || *count < best->estimate)
                best = Plan{*count, true, [this, &atom] { return hits(atom); }, listsIfExact(atom)};
        }
        for (const auto& alternatives : group.alternatives) {
            std::vector<Plan> parts;
            bool all = true;
            for (const Group& alternative : alternatives) {
                auto part = plan(alternative);
                if (!part) {
                    all = false;
                    break;
                }
                parts.push_back(std::move(*part));
            }
            if (!all) {
                narrowedAll = false;
                continue;
            }
            ++options;
            Plan either{0, true, {}, {}};
            for (const Plan& part : parts) {
                either.estimate += part.estimate;
                either.exact = either.exact && part.exact;
            }
            either.make = [parts = std::move(parts)] {
                std::vector<Hit> out;
                for (const Plan& part : parts) {
                    auto some = part.make();
                    if (!part.exact) {
                        for (Hit& hit : some)
                            hit.loose = true;
                    }
                    out.insert(out.end(), some.begin(), some.end());
                }
                settle(out);
                return out;
            };
            if (!best || either.estimate < best->estimate)
                best = std::move(either);
        }
        if (best)
            best->exact = best->exact && narrowedAll && options == 1;
        return best;
    }

    const ModelSchema& schema() const { return schema_; }

private:
    // The index kept under `key`, made when missing (nullptr when `held` has `most` already).
    template <class T, class Make>
    const T* kept(std::unordered_map<std::string, std::shared_ptr<const T>>& held, const std::string& key,
        std::size_t most, Make&& make)
    {
        {
            const std::lock_guard<std::mutex> lock(built_.mutex);
            if (const auto it = held.find(key); it != held.end())
                return it->second.get();
            if (held.size() >= most)
                return nullptr;
            if (!current_)
                throw NeedsRebuild{};
            if (!built_.making.insert(key).second)
                throw BeingMade{};
        }
        // Made outside the lock by one read; the others search the whole table meanwhile.
        std::shared_ptr<const T> made;
        try {
            const SearchBudget::OwnWork ownWork;
            made = std::make_shared<const T>(make());
        } catch (...) {
            const std::lock_guard<std::mutex> lock(built_.mutex);
            built_.making.erase(key);
            throw;
        }
        const std::lock_guard<std::mutex> lock(built_.mutex);
        built_.making.erase(key);
        return held.emplace(key, std::move(made)).first->second.get();
    }

    const ListTable& table_;
    const ModelSchema& schema_;
    ListIndexes::Built& built_;
    bool current_;
};

bool has(const std::vector<std::uint64_t>& bits, std::size_t row)
{
    return (bits[row / 64] >> (row % 64)) & 1U;
}

void put(std::vector<std::uint64_t>& bits, std::size_t row)
{
    bits[row / 64] |= std::uint64_t{1} << (row % 64);
}

// A list read's rows: those that match, counted and ordered without reading more of the table than the page needs
// where the indexes know the matches.
class Answer {
public:
    Answer(Reading& reading, const ListTable& table, const Where& compiled, const std::vector<SortKey>& sort,
        std::size_t ordered, std::vector<std::uint32_t> written)
        : reading_(reading)
        , table_(table)
        , compiled_(compiled)
        , sort_(sort)
        , ordered_(ordered)
        , n_(table.size())
        , changed_((n_ + 63) / 64, 0)
    {
        std::erase_if(written, [&](std::uint32_t row) { return row >= n_; });
        std::sort(written.begin(), written.end());
        written.erase(std::unique(written.begin(), written.end()), written.end());
        for (const std::uint32_t row : written)
            put(changed_, row);
        written_ = std::move(written);
    }

    std::optional<ListRows> run(const Json& where)
    {
        if (compiled_.matchesNone())
            return ListRows{};
        if (compiled_.matchesAll())
            return known({}, true);
        Group group;
        collect(where, reading_.schema(), group);
        const auto plan = reading_.plan(group);
        if (!plan)
            return std::nullopt;
        if (plan->exact && !plan->lists.empty())
            return known(plan->lists, false);
        if (plan->exact && plan->estimate == 0 && written_.empty())
            return ListRows{};
        std::vector<Hit> hits = plan->make();
        // A row written since the indexes were made may have left or joined any list: it is tested.
        std::erase_if(hits, [&](const Hit& hit) { return hit.row >= n_ || has(changed_, hit.row); });
        if (!written_.empty()) {
            for (const std::uint32_t row : written_)
                hits.push_back({row, true});
            settle(hits);
        }
        std::vector<std::size_t> matched;
        for (const Hit& hit : hits) {
            if ((!hit.loose && plan->exact) || table_.matches(compiled_, hit.row))
                matched.push_back(hit.row);
        }
        ListRows out;
        out.total = matched.size();
        out.rows = ordered(std::move(matched), out.total, nullptr);
        return out;
    }

private:
    // The rows written since the indexes were made that match.
    std::vector<std::size_t> writtenMatches() const
    {
        std::vector<std::size_t> out;
        for (const std::uint32_t row : written_) {
            if (table_.matches(compiled_, row))
                out.push_back(row);
        }
        return out;
    }

    // Matches known from the lists (all rows for `everyRow`) but for the rows written since, which are tested.
    ListRows known(const std::vector<const std::vector<std::uint32_t>*>& lists, bool everyRow)
    {
        const std::vector<std::size_t> moved = writtenMatches();
        std::size_t total = everyRow ? n_ - written_.size() : 0;
        if (!everyRow) {
            for (const auto* list : lists) {
                total += list->size();
                for (const std::uint32_t row : written_) {
                    if (std::binary_search(list->begin(), list->end(), row))
                        --total;
                }
            }
        }
        total += moved.size();
        const std::size_t wanted = std::min(ordered_, total);
        // The first unchanged rows of each list, in stored order, through `limit`.
        const auto firstRows = [&](std::size_t limit) {
            std::vector<std::size_t> rows;
            if (everyRow) {
                for (std::size_t row = 0; row < n_ && rows.size() < limit; ++row) {
                    if (!has(changed_, row))
                        rows.push_back(row);
                }
                return rows;
            }
            for (const auto* list : lists) {
                std::size_t taken = 0;
                for (auto it = list->begin(); it != list->end() && taken < limit; ++it) {
                    if (!has(changed_, *it)) {
                        rows.push_back(*it);
                        ++taken;
                    }
                }
            }
            if (lists.size() > 1)
                std::sort(rows.begin(), rows.end());
            return rows;
        };
        ListRows out;
        out.total = total;
        if (sort_.empty() || total <= kSortedDirectly) {
            std::vector<std::size_t> rows = firstRows(sort_.empty() ? wanted : total);
            rows.insert(rows.end(), moved.begin(), moved.end());
            std::sort(rows.begin(), rows.end());
            out.rows = ordered(std::move(rows), total, nullptr);
            return out;
        }
        // Walking the kept order tests about wanted * n / total rows for membership.
        const bool walk = wanted <= kMaxWalk / std::max<std::size_t>(1, n_ / total);
        if (!walk) {
            std::vector<std::size_t> rows = firstRows(total);
            rows.insert(rows.end(), moved.begin(), moved.end());
            std::sort(rows.begin(), rows.end());
            out.rows = ordered(std::move(rows), total, nullptr);
            return out;
        }
        const std::function<bool(std::size_t)> member
            = [&](std::size_t row) { return everyRow || table_.matches(compiled_, row); };
        out.rows = ordered({}, total, &member, moved);
        return out;
    }

    // The first `ordered_` of the matching rows in the sort's order: `matched` (stored order) sorted, or, given
    // `member`, the kept order walked for them and `moved` (the written rows that match) put in their places.
    std::vector<std::size_t> ordered(std::vector<std::size_t> matched, std::size_t total,
        const std::function<bool(std::size_t)>* member, const std::vector<std::size_t>& moved = {})
    {
        const std::size_t wanted = std::min(ordered_, total);
        if (sort_.empty()) {
            matched.resize(std::min(wanted, matched.size()));
            return matched;
        }
        const bool topLevel = std::all_of(
            sort_.begin(), sort_.end(), [](const SortKey& key) { return key.path.find('.') == std::string::npos; });
        const std::vector<std::uint32_t>* order = nullptr;
        if (total > kSortedDirectly && topLevel)
            order = reading_.order(sort_);
        if (!order) {
            if (member) {
                // No kept order to walk: every match is sorted.
                for (std::size_t row = 0; row < n_; ++row) {
                    if (!has(changed_, row) && (*member)(row))
                        matched.push_back(row);
                }
                matched.insert(matched.end(), moved.begin(), moved.end());
                std::sort(matched.begin(), matched.end());
            }
            std::vector<std::size_t> rows = table_.sorted(std::move(matched), sort_, wanted);
            rows.resize(std::min(wanted, rows.size()));
            return rows;
        }
        std::vector<std::size_t> rows;
        if (member) {
            for (const std::uint32_t row : *order) {
                if (rows.size() == wanted)
                    break;
                if (row < n_ && !has(changed_, row) && (*member)(row))
                    rows.push_back(row);
            }
        } else {
            std::vector<std::uint64_t> in((n_ + 63) / 64, 0);
            for (const std::size_t row : matched) {
                if (!has(changed_, row))
                    put(in, row);
            }
            for (const std::uint32_t row : *order) {
                if (rows.size() == wanted)
                    break;
                if (row < n_ && has(in, row))
                    rows.push_back(row);
            }
            for (const std::size_t row : matched) {
                if (has(changed_, row))
                    rows.push_back(row);
            }
        }
        rows.insert(rows.end(), moved.begin(), moved.end());
        // The rows written since the order was made go to their places among the others, whose order holds.
        if (rows.size() > std::min(wanted, rows.size()) || !moved.empty()
            || std::any_of(rows.begin(), rows.end(), [&](std::size_t row) { return has(changed_, row); })) {
            std::sort(rows.begin(), rows.end());
            rows = table_.sorted(std::move(rows), sort_, wanted);
        }
        rows.resize(std::min(wanted, rows.size()));
        return rows;
    }

    Reading& reading_;
    const ListTable& table_;
    const Where& compiled_;
    const std::vector<SortKey>& sort_;
    std::size_t ordered_;
    std::size_t n_;
    std::vector<std::uint64_t> changed_;
    std::vector<std::uint32_t> written_;
};

} // namespace

ListIndexes::ListIndexes(const ListIndexes& other)
{
    std::tie(built_, written_) = other.snapshot();
}

void ListIndexes::noteWrite(std::size_t row)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!built_)
        return;
    if (written_.size() >= kMaxWrittenRows || row > std::numeric_limits<std::uint32_t>::max()) {
        built_.reset();
        written_.clear();
        return;
    }
    written_.push_back(static_cast<std::uint32_t>(row));
}

std::pair<std::shared_ptr<ListIndexes::Built>, std::vector<std::uint32_t>> ListIndexes::snapshot() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return {built_, written_};
}

std::shared_ptr<ListIndexes::Built> ListIndexes::rebuilt(const std::shared_ptr<Built>& seen, std::size_t written) const
{
    auto fresh = std::make_shared<Built>();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (built_ == seen && written_.size() == written) {
        built_ = fresh;
        written_.clear();
        return fresh;
    }
    // Another read made this version's indexes meanwhile.
    if (built_ && written_.empty())
        return built_;
    return fresh;
}

std::optional<ListRows> ListIndexes::find(const ListTable& table, Model model, const Json& where, const Where& compiled,
    const std::vector<SortKey>& sort, std::size_t ordered) const
{
    if (table.size() < kMinRows || table.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    auto [built, written] = snapshot();
    if (!built) {
        built = rebuilt(nullptr, 0);
        written.clear();
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            Reading reading(table, schemaOf(model), *built, written.empty());
            return Answer(reading, table, compiled, sort, ordered, written).run(where);
        } catch (const NeedsRebuild&) {
            built = rebuilt(built, written.size());
            written.clear();
        } catch (const BeingMade&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace mivora::server
