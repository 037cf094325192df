/*
 * Sorts found record positions by a list of sort keys. sorted() decodes a PackedKey for each hit
 * and key, plus one for "_id", from a column's cell where there is one and otherwise from the
 * parsed record, and then sorts indexes into the hits. comparePacked settles pairs of texts, of
 * numbers and of empties itself and hands the rest to compareKeys, which may build Json for
 * compareValues. The packed keys point into cells and parsed documents, so sorted() holds both
 * until the order is made.
 */
#include "store/table.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace mivora::server {

namespace {

// A sort key: a column's cell, or a value in a record (nullptr: missing).
struct SortValue {
    const Cell* cell = nullptr;
    const Json* value = nullptr;
};

// Lets compareKeys decide between unlike types without building Json, so the order of the ranks
// has to agree with compareValues. Integer and Real share a rank because they compare by value.
int rankOf(const Cell& cell)
{
    switch (cell.type) {
    case Cell::Type::Missing:
    case Cell::Type::Null:
        return 0;
    case Cell::Type::Integer:
    case Cell::Type::Real:
        return 1;
    case Cell::Type::Text:
        return 2;
    case Cell::Type::Flag:
        return 5;
    default:
        return 3;
    }
}

// Orders as compareValues does, texts without copying them.
int compareKeys(const SortValue& a, const SortValue& b)
{
    if (a.cell && b.cell && a.cell->type != Cell::Type::Complex && b.cell->type != Cell::Type::Complex) {
        const int ra = rankOf(*a.cell), rb = rankOf(*b.cell);
        if (ra != rb)
            return ra < rb ? -1 : 1;
        if (ra == 2) {
            const int c = a.cell->text().compare(b.cell->text());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        // Numbers or flags of equal rank are not settled here; they go on to compareValues.
        if (ra == 0)
            return 0;
    }
    // x and y must live until the return, as compareValues is given pointers to them. A Missing
    // cell is passed as nullptr, just like a value missing from a record, while a Null cell is
    // passed as Json.
    const Json x = a.cell ? a.cell->toJson() : Json();
    const Json y = b.cell ? b.cell->toJson() : Json();
    const bool xMissing = a.cell ? a.cell->type == Cell::Type::Missing : !a.value;
    const bool yMissing = b.cell ? b.cell->type == Cell::Type::Missing : !b.value;
    return compareValues(xMissing ? nullptr : (a.cell ? &x : a.value), yMissing ? nullptr : (b.cell ? &y : b.value));
}

// A sort key decoded once per record: a text's first bytes as big-endian words (zero after its end) so most
// comparisons are of integers, a number as itself; anything else is compared by compareKeys.
struct PackedKey {
    enum class Kind : std::uint8_t { Empty, Integer, Real, Text, Other };
    static constexpr std::size_t kWords = 3;
    static constexpr std::size_t kPacked = kWords * sizeof(std::uint64_t);

    // A text fills up to 24 bytes of these; an Integer uses only words[0], for its bits.
    std::uint64_t words[kWords] = {};
    std::uint32_t length = 0; // a text's
    // Stays Other unless of() recognises the value, which sends the key to compareKeys.
    Kind kind = Kind::Other;
    // Says which type `source` is cast back to, so the two must be set together.
    bool fromCell = false;
    const void* source = nullptr; // the Cell or the Json value (nullptr: missing)

    SortValue value() const
    {
        SortValue out;
        if (fromCell)
            out.cell = static_cast<const Cell*>(source);
        else
            out.value = static_cast<const Json*>(source);
        return out;
    }

    std::string_view text() const
    {
        return fromCell ? static_cast<const Cell*>(source)->text()
                        : std::string_view(static_cast<const Json*>(source)->get_ref<const std::string&>());
    }

    // Big-endian words make an unsigned compare agree with a compare byte by byte: "ab" gives
    // 0x6162000000000000 and "b" gives 0x6200000000000000, so "ab" comes first. The caller checks
    // that the size fits the 32-bit length.
    void packText(std::string_view text)
    {
        kind = Kind::Text;
        length = static_cast<std::uint32_t>(text.size());
        char bytes[kPacked] = {};
        std::memcpy(bytes, text.data(), std::min(text.size(), kPacked));
        for (std::size_t i = 0; i < kWords; ++i)
            words[i] = qFromBigEndian<quint64>(bytes + i * sizeof(std::uint64_t));
    }

    static PackedKey of(const Cell* cell)
    {
        PackedKey key;
        key.fromCell = true;
        key.source = cell;
        switch (cell->type) {
        case Cell::Type::Missing:
        case Cell::Type::Null:
            key.kind = Kind::Empty;
            break;
        case Cell::Type::Integer:
            key.kind = Kind::Integer;
            key.words[0] = static_cast<std::uint64_t>(cell->integer());
            break;
        case Cell::Type::Real:
            // No word is filled in: numberOf reads the value from the cell.
            key.kind = Kind::Real;
            break;
        case Cell::Type::Text:
            if (cell->text().size() <= std::numeric_limits<std::uint32_t>::max())
                key.packText(cell->text());
            break;
        default:
            break;
        }
        return key;
    }

    // A record's number stays Other, because numberOf casts the source to a Cell. Missing and null
    // both become Empty and so tie with each other.
    static PackedKey of(const Json* value)
    {
        PackedKey key;
        key.source = value;
        if (!value || value->is_null())
            key.kind = Kind::Empty;
        else if (value->is_string()
            && value->get_ref<const std::string&>().size() <= std::numeric_limits<std::uint32_t>::max())
            key.packText(value->get_ref<const std::string&>());
        return key;
    }
};

double numberOf(const PackedKey& key)
{
    const auto* cell = static_cast<const Cell*>(key.source);
    return cell->type == Cell::Type::Integer ? static_cast<double>(cell->integer()) : cell->real();
}

// Orders as compareKeys does.
int comparePacked(const PackedKey& a, const PackedKey& b)
{
    using Kind = PackedKey::Kind;
    if (a.kind == Kind::Text && b.kind == Kind::Text) {
        for (std::size_t i = 0; i < PackedKey::kWords; ++i) {
            if (a.words[i] != b.words[i])
                return a.words[i] < b.words[i] ? -1 : 1;
        }
        // Equal words mean the first 24 bytes agree, so only the rest is compared, and only when
        // both texts have more.
        if (a.length > PackedKey::kPacked && b.length > PackedKey::kPacked) {
            const int c = a.text().substr(PackedKey::kPacked).compare(b.text().substr(PackedKey::kPacked));
            if (c != 0)
                return c < 0 ? -1 : 1;
        }
        // One text is now a prefix of the other. The padding hides this from the words: "ab" and
        // "ab" plus a zero byte pack alike, and the lengths 2 and 3 put "ab" first.
        return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
    }
    if (a.kind == Kind::Empty && b.kind == Kind::Empty)
        return 0;
    // Two integers are compared as 64-bit values, since a double would round those beyond 2^53.
    if (a.kind == Kind::Integer && b.kind == Kind::Integer) {
        const auto x = static_cast<std::int64_t>(a.words[0]), y = static_cast<std::int64_t>(b.words[0]);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if ((a.kind == Kind::Integer || a.kind == Kind::Real) && (b.kind == Kind::Integer || b.kind == Kind::Real)) {
        const double x = numberOf(a), y = numberOf(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Reached by unlike kinds, such as a text and a number, and by Other keys.
    return compareKeys(a.value(), b.value());
}

} // namespace

// Sort keys are read once per record (from columns of large tables), then compared; ties go by "_id" in the
// first key's direction, then by found order. Places past `ordered` are left unsorted.
std::vector<std::size_t> ClinicStore::sorted(const Table& table, Model model, std::vector<std::size_t> hits,
    const std::vector<SortKey>& sort, std::size_t ordered) const
{
    // The extra place is for "_id". paths, absent, columns and positions all run parallel to it,
    // with "_id" last.
    const std::size_t width = sort.size() + 1;
    std::vector<std::string> paths;
    std::vector<bool> absent;
    for (const SortKey& key : sort) {
        paths.push_back(key.path);
        absent.push_back(key.absent);
    }
    paths.emplace_back("_id");
    absent.push_back(false);
    // Columns are made of top-level fields, so a dotted path is read from the record.
    const auto columned = [&](std::size_t j) { return !absent[j] && paths[j].find('.') == std::string::npos; };
    std::vector<const Column*> columns(width, nullptr);
    // Keeps the columns alive while the packed keys point at their cells, even if the table drops
    // them.
    std::vector<std::shared_ptr<const Column>> held;
    if (table.size() >= kColumnThreshold) {
        std::vector<std::string> topLevel;
        for (std::size_t j = 0; j < width; ++j) {
            if (columned(j))
                topLevel.push_back(paths[j]);
        }
        const auto made = table.columnsOf(topLevel, held);
        // k moves only at keys that asked for a column: for paths "a.b", "c" and "_id", made[0]
        // goes to columns[1] and made[1] to columns[2]. An entry may be nullptr, and that key is
        // then read from the records.
        for (std::size_t j = 0, k = 0; j < width; ++j) {
            if (columned(j))
                columns[j] = made[k++];
        }
    }
    const auto idPosition = schemaOf(model).position("_id");
    std::vector<std::optional<std::size_t>> positions;
    for (const SortKey& key : sort)
        positions.push_back(key.position);
    positions.push_back(idPosition);
    // Keys are decoded from the columns' cells, or from documents held in `documents`.
    // A record's long texts are fetched ahead: they lie all over the store.
    constexpr std::size_t kAhead = 8;
    // One flat array: key j of hit i is at i * width + j.
    std::vector<PackedKey> keys;
    keys.reserve(hits.size() * width);
    // A row keeps only a weak pointer to its parsed tree, so without this the keys' Json pointers
    // would dangle.
    std::vector<std::shared_ptr<const Json>> documents;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        std::shared_ptr<const Json> document;
        for (std::size_t j = 0; j < width; ++j) {
            if (columns[j] && i + kAhead < hits.size())
                __builtin_prefetch((*columns[j])[hits[i + kAhead]].text().data());
            if (absent[j]) {
                // An absent key is Empty for every record, so it ties everywhere and the next key
                // decides.
                keys.push_back(PackedKey::of(static_cast<const Json*>(nullptr)));
                continue;
            }
            if (columns[j] && (*columns[j])[hits[i]].type != Cell::Type::Complex) {
                keys.push_back(PackedKey::of(&(*columns[j])[hits[i]]));
                continue;
            }
            // Parsed at most once per hit, and only if some key has no usable cell.
            if (!document)
                document = table.rows[hits[i]]->document();
            keys.push_back(PackedKey::of(valueAt(*document, paths[j], positions[j])));
        }
        if (document)
            documents.push_back(std::move(document));
    }
    std::vector<std::size_t> order(hits.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Equal keys keep their found order, so only the first `ordered` places need sorting.
    const auto before = [&](std::size_t a, std::size_t b) {
        // a and b are places in `hits`, not table positions, which is what makes a < b below mean
        // found order.
        const PackedKey* x = &keys[a * width];
        const PackedKey* y = &keys[b * width];
        for (std::size_t j = 0; j < sort.size(); ++j) {
            const int c = comparePacked(x[j], y[j]) * sort[j].direction;
            if (c != 0)
                return c < 0;
        }
        // The "_id" key follows the first key's direction, so `sort` must not be empty when hits
        // are compared.
        const int c = comparePacked(x[sort.size()], y[sort.size()]) * sort.front().direction;
        return c != 0 ? c < 0 : a < b;
    };
    // With 1000 hits and `ordered` 50, nth_element moves the 50 first hits to the front and only
    // those are sorted. The final a < b leaves no ties, so which hits get there is fixed although
    // neither algorithm is stable.
    if (ordered < order.size()) {
        const auto middle = order.begin() + static_cast<std::ptrdiff_t>(ordered);
        std::nth_element(order.begin(), middle, order.end(), before);
        std::sort(order.begin(), middle, before);
    } else {
        std::sort(order.begin(), order.end(), before);
    }
    std::vector<std::size_t> out;
    out.reserve(hits.size());
    for (const std::size_t i : order)
        out.push_back(hits[i]);
    return out;
}

} // namespace mivora::server
