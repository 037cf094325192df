/*
 * Keeps a clinic's records in SQLite and in memory, and answers record reads from memory. Opening
 * the store loads its tables into a State of immutable rows. A write runs in a transaction on a
 * copy of that state, goes to SQLite first, and is published once the database has committed;
 * versions share what did not change. Pointers to documents stay valid through the thread's pins
 * or the transaction's kept list, so callers own nothing. Large tables are searched and sorted
 * through per-field columns, with the parsed record as the fallback for cells that cannot answer.
 */
#include "clinic_store.h"

#include "api_error.h"
#include "iso_time.h"
#include "list_index.h"
#include "object_id.h"
#include "records.h"
#include "shared_tables.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QtEndian>

#include <sqlite3.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>

namespace mivora::server {

namespace {

// Model values serve as indexes into the arrays of this size.
constexpr std::size_t kModelCount = kAllModels.size();

// Table names come from the fixed model list only.
QString tableName(Model model)
{
    // A table name cannot be bound as a parameter, so it is quoted and placed in the statement's
    // text.
    return QLatin1Char('"') + toQString(modelName(model)) + QLatin1Char('"');
}

// The database's own message goes to the log only; the client gets a fixed text.
[[noreturn]] void storageFailure(const QSqlError& error)
{
    qWarning("clinic_server: storage failure: %s", qPrintable(error.text()));
    throwServerError("Storage Failure");
}

void exec(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        storageFailure(query.lastError());
}

// Request keys are the member's own: the row's key is "<member>/<key>".
std::string keptReplyKey(const std::string& member, const std::string& key)
{
    return member + "/" + key;
}

// The kept answers' table, with the member and size of each (added to a table of an older server) and the
// indexes that keep pruning and the bounds' sums from reading every row; expired answers go.
void prepareKeptReplies(QSqlDatabase& db)
{
    exec(db,
        QStringLiteral("CREATE TABLE IF NOT EXISTS _requestKeys (requestKey TEXT PRIMARY KEY, keptAt INTEGER NOT NULL, "
                       "fingerprint TEXT NOT NULL, status INTEGER NOT NULL, reply TEXT NOT NULL, "
                       "member TEXT NOT NULL DEFAULT '', bytes INTEGER NOT NULL DEFAULT 0)"));
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so the column itself is looked
    // up to tell whether the table needs extending.
    QSqlQuery columns(db);
    if (!columns.exec(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('_requestKeys') WHERE name = 'member'")))
        storageFailure(columns.lastError());
    if (columns.next() && columns.value(0).toInt() == 0) {
        exec(db, QStringLiteral("ALTER TABLE _requestKeys ADD COLUMN member TEXT NOT NULL DEFAULT ''"));
        exec(db, QStringLiteral("ALTER TABLE _requestKeys ADD COLUMN bytes INTEGER NOT NULL DEFAULT 0"));
        // The member is what stands before the first "/": for "m1/abc", instr gives 3 and the
        // first two characters are taken. Casting to BLOB makes length count bytes rather than
        // characters, as keepReply does.
        exec(db,
            QStringLiteral("UPDATE _requestKeys SET member = substr(requestKey, 1, instr(requestKey, '/') - 1), "
                           "bytes = length(CAST(requestKey AS BLOB)) + length(fingerprint) + length(CAST(reply AS "
                           "BLOB))"));
    }
    exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS _requestKeysByAge ON _requestKeys (keptAt, bytes)"));
    exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS _requestKeysByMember ON _requestKeys (member, keptAt, bytes)"));
    QSqlQuery prune(db);
    prune.prepare(QStringLiteral("DELETE FROM _requestKeys WHERE keptAt < ?"));
    prune.addBindValue(QDateTime::currentSecsSinceEpoch() - ClinicStore::keptReplySeconds);
    if (!prune.exec())
        storageFailure(prune.lastError());
}

// Drops the oldest kept answers of the member (all of the clinic's when `member` is null) until at most
// `replies` of them take at most `bytes`.
void trimKeptReplies(QSqlDatabase& db, const std::string* member, std::int64_t replies, std::int64_t bytes)
{
    const QString scope = member ? QStringLiteral(" WHERE member = ?") : QString();
    QSqlQuery sum(db);
    // TOTAL gives 0.0 for no rows, where SUM would give NULL.
    sum.prepare(QStringLiteral("SELECT COUNT(*), TOTAL(bytes) FROM _requestKeys") + scope);
    if (member)
        sum.addBindValue(toQString(*member));
    if (!sum.exec() || !sum.next())
        storageFailure(sum.lastError());
    std::int64_t count = sum.value(0).toLongLong();
    auto total = static_cast<std::int64_t>(sum.value(1).toDouble());
    if (count <= replies && total <= bytes)
        return;
    QSqlQuery oldest(db);
    oldest.setForwardOnly(true);
    // Answers kept in the same second are ordered by rowid, so the one added last is the last to
    // go.
    oldest.prepare(QStringLiteral("SELECT requestKey, bytes FROM _requestKeys") + scope
        + QStringLiteral(" ORDER BY keptAt, rowid"));
    if (member)
        oldest.addBindValue(toQString(*member));
    if (!oldest.exec())
        storageFailure(oldest.lastError());
    QStringList gone;
    // Drops while either bound is exceeded. With 5 answers and a bound of 3 the two oldest go, and
    // more only if the remaining bytes are still too many.
    while ((count > replies || total > bytes) && oldest.next()) {
        gone.push_back(oldest.value(0).toString());
        total -= oldest.value(1).toLongLong();
        --count;
    }
    // The keys are collected and the read finished before anything is deleted, so no row is
    // removed from under a running query.
    oldest.finish();
    QSqlQuery drop(db);
    drop.prepare(QStringLiteral("DELETE FROM _requestKeys WHERE requestKey = ?"));
    for (const QString& key : gone) {
        drop.bindValue(0, key);
        if (!drop.exec())
            storageFailure(drop.lastError());
    }
}

// Below this many records a search reads the records themselves.
constexpr std::size_t kColumnThreshold = 256;
// When new columns would pass this number, columnsOf drops all of the table's columns and starts
// again.
constexpr std::size_t kMaxColumnsPerTable = 24;
// Pattern searches over this many records are shared among helper threads.
constexpr std::size_t kParallelThreshold = 8000;
constexpr unsigned kMaxHelpers = 4;

unsigned helperCount()
{
    // The library may report 0 when it does not know the number of cores; the result is at least 1
    // and at most 4.
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxHelpers);
}

// Runs body(0 .. count-1), body(0) on this thread; the first exception is rethrown after all have ended.
template <class F> void runShared(unsigned count, F&& body)
{
    std::exception_ptr failure;
    std::mutex failureMutex;
    // An exception that left a thread's function would end the process, so it is caught here and
    // carried to the calling thread. Only the first one is kept.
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
    // All threads are joined before the rethrow, because they use this frame's variables and the
    // caller's body by reference.
    for (auto& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Gives each opened store a number of its own. Pins and connection names use it, so a store opened
// again under the same name does not meet the pins of the earlier one.
std::atomic<std::uint64_t> nextSerial{0};

bool isLive(const Json* status)
{
    // JSON numbers compare by value, so 1.0 counts as live too, while the text "1" and a missing
    // status do not.
    return status && *status == Json(1);
}

// Must agree with the form above, since the same question is answered from columns or from
// records.
bool isLive(const Cell& status)
{
    return (status.type == Cell::Type::Integer && status.integer() == 1)
        || (status.type == Cell::Type::Real && status.real() == 1.0);
}

// The whole text must be a number that fits 64 bits: "12" gives 12, while "R-12" and an empty text
// fail.
bool isNumberText(std::string_view text, std::int64_t& number)
{
    bool isNumber = false;
    number = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLongLong(&isNumber);
    return isNumber;
}

// Whether a live record's field counts in highestNumber, and for which number.
bool numberIn(const Json& document, const std::string& field, std::int64_t& number)
{
    const Json* value = memberOf(document, field);
    if (!isLive(memberOf(document, "status")) || !value || !value->is_string())
        return false;
    return isNumberText(value->get_ref<const std::string&>(), number);
}

// The text of a live record's field, when it has one.
const std::string* liveTextIn(const Json& document, const std::string& field)
{
    const Json* value = memberOf(document, field);
    if (!isLive(memberOf(document, "status")) || !value || !value->is_string())
        return nullptr;
    return &value->get_ref<const std::string&>();
}

// ---- top-level values of a stored text, read without parsing the rest ----

constexpr std::size_t kNone = std::string_view::npos;

std::size_t skipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
        ++at;
    return at;
}

// Past the string that opens at `at`, or kNone.
std::size_t skipString(std::string_view text, std::size_t at)
{
    // A backslash skips the character after it, so an escaped quote does not end the string.
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return kNone;
}

// Past the value that starts at `at`, or kNone.
std::size_t skipValue(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return kNone;
    if (text[at] == '"')
        return skipString(text, at);
    if (text[at] == '{' || text[at] == '[') {
        // Both kinds of brackets share one counter, and strings are jumped over whole so that
        // brackets inside them do not count. In {"a":[1]} the depth goes 1, 2, 1, 0, and the
        // position after the last brace is returned.
        int depth = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                at = skipString(text, at);
                if (at == kNone)
                    return kNone;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return at + 1;
            }
            ++at;
        }
        return kNone;
    }
    // A number, true, false or null runs up to the next separator; its spelling is not checked
    // here. No progress at all means that the value is missing.
    const std::size_t start = at;
    while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' && text[at] != ' '
        && text[at] != '\n' && text[at] != '\r' && text[at] != '\t')
        ++at;
    return at == start ? kNone : at;
}

// The raw texts of the object's top-level values of `keys` (empty where missing); false when `text` is not an
// object this reads to its end.
bool topValues(std::string_view text, const std::vector<std::string_view>& keys, std::vector<std::string_view>& raw)
{
    // The result always has one entry per key, in the order of `keys`. On failure some entries may
    // already be filled, so callers must test the return value first.
    raw.assign(keys.size(), {});
    std::size_t at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return false;
    at = skipSpace(text, at + 1);
    if (at < text.size() && text[at] == '}')
        return true;
    while (at < text.size()) {
        if (text[at] != '"')
            return false;
        const std::size_t keyEnd = skipString(text, at);
        if (keyEnd == kNone)
            return false;
        // The view without its quotes: for a four-character "ab" at position 0, keyEnd is 4 and
        // two characters from position 1 are taken.
        std::string_view key = text.substr(at + 1, keyEnd - at - 2);
        std::string unescaped;
        // A key can be spelled with escapes and still be the same key, so such a key is decoded
        // before it is compared.
        if (key.find('\\') != kNone) {
            const Json parsed = Json::parse(text.substr(at, keyEnd - at), nullptr, false);
            if (!parsed.is_string())
                return false;
            unescaped = parsed.get<std::string>();
            key = unescaped;
        }
        at = skipSpace(text, keyEnd);
        if (at >= text.size() || text[at] != ':')
            return false;
        at = skipSpace(text, at + 1);
        const std::size_t valueEnd = skipValue(text, at);
        if (valueEnd == kNone)
            return false;
        // The loop does not stop at a match: `keys` may name a field twice, and a field repeated
        // in the text leaves its last value.
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] == key)
                raw[k] = text.substr(at, valueEnd - at);
        }
        at = skipSpace(text, valueEnd);
        // Only blanks may follow the closing brace; other trailing text makes the whole read fail.
        if (at < text.size() && text[at] == '}')
            return skipSpace(text, at + 1) == text.size();
        if (at >= text.size() || text[at] != ',')
            return false;
        at = skipSpace(text, at + 1);
    }
    return false;
}

// A column's cell of a raw value (empty: missing); a text views `raw`. A text written with escapes is left to
// the record (Complex), as objects and lists are.
Cell cellOfRaw(std::string_view raw)
{
    Cell cell;
    if (raw.empty())
        return cell;
    if (raw.front() == '"') {
        if (raw.find('\\') == kNone)
            return Cell::ofText(raw.substr(1, raw.size() - 2));
        cell.type = Cell::Type::Complex;
        return cell;
    }
    if (raw.front() == '{' || raw.front() == '[') {
        cell.type = Cell::Type::Complex;
        return cell;
    }
    // Shortcut for one-digit numbers, such as a status of 0 or 1, which avoids the parser.
    if (raw.size() == 1 && raw.front() >= '0' && raw.front() <= '9') {
        cell.type = Cell::Type::Integer;
        cell.setInteger(raw.front() - '0');
        return cell;
    }
    // What gets here opens with neither a quote nor a bracket, so the parsed value is a number, a
    // flag or null and holds no text that the cell could view after this function ends.
    const Json value = Json::parse(raw, nullptr, false);
    if (value.is_discarded()) {
        cell.type = Cell::Type::Complex;
        return cell;
    }
    return Cell::of(&value);
}

} // namespace

// Moves the blocks, not their bytes, so views into the texts stay valid. The other object's write
// position is cleared, because the block it pointed into now belongs here.
void ClinicStore::TextBlocks::adopt(TextBlocks&& other)
{
    for (auto& block : other.blocks_)
        blocks_.push_back(std::move(block));
    other.blocks_.clear();
    other.next_ = nullptr;
    other.left_ = 0;
}

void ClinicStore::TextBlocks::Release::operator()(char* block) const
{
#if defined(__linux__)
    // A mapped size of zero marks memory from new[]; each kind must be returned the way it was
    // obtained.
    if (mapped > 0) {
        munmap(block, mapped);
        return;
    }
#endif
    delete[] block;
}

// A large block is mapped on huge-page bounds and asks for huge pages: hundreds of megabytes read at open
// otherwise fault in 4 KiB at a time.
ClinicStore::TextBlocks::Block ClinicStore::TextBlocks::newBlock(std::size_t size) const
{
#if defined(__linux__)
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    if (hugePages_ && size % kHuge == 0) {
        // Maps 2 MiB more than needed and gives back what lies outside the aligned part. If the
        // mapping starts 1 MiB past a boundary, skip is 1 MiB and another 1 MiB is cut from the
        // end; if it starts on a boundary, all 2 MiB go from the end.
        void* mapped = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            auto* start = static_cast<char*>(mapped);
            const std::size_t skip = (kHuge - reinterpret_cast<std::uintptr_t>(start) % kHuge) % kHuge;
            if (skip > 0)
                munmap(start, skip);
            if (kHuge - skip > 0)
                munmap(start + skip + size, kHuge - skip);
            // Only a hint to the kernel: the block works with ordinary pages too, so the result is
            // not checked.
            madvise(start + skip, size, MADV_HUGEPAGE);
            return Block(start + skip, Release{size});
        }
    }
#endif
    // Used for sizes that are no multiple of 2 MiB, when huge pages were not asked for, or when
    // mapping failed.
    return Block(new char[size], Release{});
}

std::string_view ClinicStore::TextBlocks::keep(std::string_view text)
{
    // Texts above a quarter of a block (2 MiB) get a block of their own, and the shared block goes
    // on being filled afterwards. A smaller text that does not fit starts a new shared block,
    // which leaves less than 2 MiB of the old one unused.
    constexpr std::size_t kBlock = std::size_t{8} << 20;
    char* at = nullptr;
    if (text.size() > kBlock / 4) {
        blocks_.push_back(newBlock(text.size()));
        at = blocks_.back().get();
    } else {
        if (left_ < text.size()) {
            blocks_.push_back(newBlock(kBlock));
            next_ = blocks_.back().get();
            left_ = kBlock;
        }
        at = next_;
        next_ += text.size();
        left_ -= text.size();
    }
    std::copy(text.begin(), text.end(), at);
    return {at, text.size()};
}

namespace {

// A sort key: a column's cell, or a value in a record (nullptr: missing).
struct SortValue {
    const Cell* cell = nullptr;
    const Json* value = nullptr;
};

// Missing and null rank together, below numbers, then texts, with flags last. compareKeys turns to
// this only when neither cell is Complex.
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
    // Cells of different ranks, two texts and two empty cells are decided here without building
    // any JSON. Two numbers or two flags go on to compareValues.
    if (a.cell && b.cell && a.cell->type != Cell::Type::Complex && b.cell->type != Cell::Type::Complex) {
        const int ra = rankOf(*a.cell), rb = rankOf(*b.cell);
        if (ra != rb)
            return ra < rb ? -1 : 1;
        if (ra == 2) {
            const int c = a.cell->text().compare(b.cell->text());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        if (ra == 0)
            return 0;
    }
    // These locals hold the converted cells while compareValues looks at them. A missing value is
    // passed as nullptr, which keeps it apart from a stored null.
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

    // For a text its first 24 bytes, for an integer its bits in the first word; unused otherwise.
    std::uint64_t words[kWords] = {};
    std::uint32_t length = 0; // a text's
    Kind kind = Kind::Other;
    // Tells which type `source` points to, so it decides the cast in value() and text(). The key
    // owns nothing: the cell or document must outlive it.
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

    void packText(std::string_view text)
    {
        kind = Kind::Text;
        length = static_cast<std::uint32_t>(text.size());
        // Zero-filled so that short texts are padded. "ab" gives the first word
        // 0x6162000000000000; with the first byte highest, comparing words as unsigned numbers
        // orders them as comparing bytes would.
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
            // The bits are kept as they are, and comparePacked casts them back, so negative
            // numbers survive.
            key.words[0] = static_cast<std::uint64_t>(cell->integer());
            break;
        case Cell::Type::Real:
            key.kind = Kind::Real;
            break;
        case Cell::Type::Text:
            // A text whose size does not fit `length` stays Other and is compared in full by
            // compareKeys.
            if (cell->text().size() <= std::numeric_limits<std::uint32_t>::max())
                key.packText(cell->text());
            break;
        default:
            break;
        }
        return key;
    }

    static PackedKey of(const Json* value)
    {
        PackedKey key;
        // Numbers in documents stay Other, so the kinds Integer and Real come from cells only.
        // numberOf relies on this when it casts the source.
        key.source = value;
        if (!value || value->is_null())
            key.kind = Kind::Empty;
        else if (value->is_string()
            && value->get_ref<const std::string&>().size() <= std::numeric_limits<std::uint32_t>::max())
            key.packText(value->get_ref<const std::string&>());
        return key;
    }
};

// Takes only keys of kind Integer or Real, whose source is a Cell.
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
        // The first differing word decides. If all are equal, the bytes past 24 are compared when
        // both texts have them; otherwise the shorter text comes first. The length also separates
        // "ab" from "ab" followed by a zero byte, whose words are the same.
        for (std::size_t i = 0; i < PackedKey::kWords; ++i) {
            if (a.words[i] != b.words[i])
                return a.words[i] < b.words[i] ? -1 : 1;
        }
        if (a.length > PackedKey::kPacked && b.length > PackedKey::kPacked) {
            const int c = a.text().substr(PackedKey::kPacked).compare(b.text().substr(PackedKey::kPacked));
            if (c != 0)
                return c < 0 ? -1 : 1;
        }
        return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
    }
    if (a.kind == Kind::Empty && b.kind == Kind::Empty)
        return 0;
    if (a.kind == Kind::Integer && b.kind == Kind::Integer) {
        const auto x = static_cast<std::int64_t>(a.words[0]), y = static_cast<std::int64_t>(b.words[0]);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Reached when at least one side is a real number; two integers were compared exactly above,
    // without the rounding of a double.
    if ((a.kind == Kind::Integer || a.kind == Kind::Real) && (b.kind == Kind::Integer || b.kind == Kind::Real)) {
        const double x = numberOf(a), y = numberOf(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return compareKeys(a.value(), b.value());
}

// Rows' parsed documents are guarded by one of these locks, picked by the row's address.
std::mutex& rowLock(const void* row)
{
    // A fixed set of 64 locks saves one mutex per row. Dropping the low six address bits spreads
    // neighbouring rows: 0x1000 uses lock 0 and 0x1040 lock 1. Different rows can share a lock, so
    // code holding one must not take another.
    static std::array<std::mutex, 64> locks;
    return locks[(reinterpret_cast<std::uintptr_t>(row) >> 6) % locks.size()];
}

} // namespace

// A record as stored: its text, parsed when read. The parsed tree lives while a reader holds it.
struct ClinicStore::Row {
    std::string_view text; // into `owned`, or into the store's texts read at open
    std::unique_ptr<char[]> owned;

    // Copies the text into memory of the row's own, for texts that do not lie in the store's
    // blocks.
    void own(std::string_view made)
    {
        owned.reset(new char[made.size()]);
        std::copy(made.begin(), made.end(), owned.get());
        text = {owned.get(), made.size()};
    }
    mutable std::weak_ptr<const Json> parsed; // guarded by rowLock(this)

    // Parsing happens between two short locks, so a long text does not hold up rows that share the
    // lock. Two threads may both parse; the later one finds the first tree and drops its own.
    // While anyone holds the tree, every reader therefore gets the same address, which updateWhere
    // depends on. A text that is no object reads as an empty one.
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

namespace {

using RowPointer = std::shared_ptr<const ClinicStore::Row>;

RowPointer rowOf(const Json& document)
{
    auto row = std::make_shared<ClinicStore::Row>();
    row->own(dumpJson(document));
    return row;
}

} // namespace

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
    // An entry holding no value means that the field is known to have no number, which differs
    // from having no entry.
    mutable std::unordered_map<std::string, std::optional<std::int64_t>> highest;
    // liveHolders' counts for this version, by field and key (guarded by highestMutex).
    struct Holders {
        // Kept with the counts so that later writes derive keys just as the first count did.
        KeyOf keyOf = nullptr;
        SharedMap<std::size_t> counts;
    };
    mutable std::unordered_map<std::string, Holders> holders;
    // The list reads' indexes, carried through every write.
    ListIndexes lists;

    Table() = default;
    // Reads the shared members without a lock, but locks for the caches: searches in other threads
    // may be filling those of a published version at the same moment.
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

    // Returns nullptr for an unknown id. The pointer belongs to this version of the table, which
    // must be held by a pin or a transaction.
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
        // Must be asked before the row is added, since the addition changes the size that it is
        // compared with.
        const bool isNew = position == rows.size();
        {
            // The cells view the row's own text, which lives as long as the row.
            const std::lock_guard<std::mutex> lock(columnsMutex);
            // The cells are matched to the columns by position, so both loops must walk the map in
            // the same order; the lock held across them keeps the map unchanged.
            std::vector<std::string_view> keys;
            for (const auto& entry : columns)
                keys.push_back(entry.first);
            std::vector<Cell> cells;
            cellsOf(*row, keys, cells);
            std::size_t k = 0;
            for (auto& entry : columns) {
                // The column is copied before the change because older versions of the table may
                // still share it.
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
            // If the highest is 7 and its record changes to 5, another record may hold 6, or 7 as
            // well. The answer is dropped and the next highestNumber scans again. A change from 7
            // to 9 just raises it.
            if (hadOld && it->second == old && (!hasNow || now < old)) {
                it = highest.erase(it);
                continue;
            }
            if (hasNow && (!it->second || now > *it->second))
                it->second = now;
            ++it;
        }
        // Takes the old text's key off its count and adds the new text's, so an unchanged live
        // text ends where it began. Records that are not live have no text here: ending a record
        // only lowers a count, and reviving one only raises it.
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
        // Reused by the calls on one thread to spare an allocation per row.
        thread_local std::vector<std::string_view> raw;
        cells.assign(keys.size(), Cell{});
        // A text that cannot be skimmed marks each cell as Complex, which sends readers to the
        // parsed record rather than letting the field look missing.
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

    // The columns of `fields` (made by one pass over the stored texts where missing). `held` keeps them alive.
    std::vector<const Column*> columnsOf(
        const std::vector<std::string>& fields, std::vector<std::shared_ptr<const Column>>& held) const
    {
        // Finds what is missing under the lock, makes it without the lock, then locks again to
        // store it. The result follows the order of `fields`, so callers can index it by their own
        // list.
        std::vector<std::string> missing;
        {
            const std::lock_guard<std::mutex> lock(columnsMutex);
            for (const auto& field : fields) {
                if (!columns.count(field) && std::find(missing.begin(), missing.end(), field) == missing.end())
                    missing.push_back(field);
            }
        }
        if (!missing.empty()) {
            // Made outside the lock: a write that copies this version meanwhile makes its own when searched.
            std::vector<Column> made = makeColumns({missing.begin(), missing.end()});
            const std::lock_guard<std::mutex> lock(columnsMutex);
            // With 22 columns held and 3 to add, 25 is over 24 and all the old ones go. Searches
            // that still use them hold shared pointers and are not disturbed.
            if (columns.size() + missing.size() > kMaxColumnsPerTable)
                columns.clear();
            // emplace leaves an existing entry alone, so when two searches make the same column at
            // once, the first one stored stays.
            for (std::size_t k = 0; k < missing.size(); ++k)
                columns.emplace(missing[k], std::make_shared<const Column>(std::move(made[k])));
        }
        // The lock was released after storing, so the map may have changed; each field is looked
        // up again instead of being assumed present.
        const std::lock_guard<std::mutex> lock(columnsMutex);
        std::vector<const Column*> out;
        for (const auto& field : fields) {
            auto it = columns.find(field);
            if (it == columns.end()) {
                // Dropped by another search's clear-out since: made again, for this search alone.
                held.push_back(std::make_shared<const Column>(std::move(makeColumns({field}).front())));
            } else {
                held.push_back(it->second);
            }
            out.push_back(held.back().get());
        }
        return out;
    }

    // The columns of the where's fields when the table is large enough to gain from them; empty otherwise.
    std::vector<const Column*> columnsFor(const Where& where, std::vector<std::shared_ptr<const Column>>& held) const
    {
        // An empty result means that there are no columns to use, and the caller then reads the
        // documents.
        if (rows.size() < kColumnThreshold || where.fields().empty())
            return {};
        return columnsOf(where.fields(), held);
    }

    // Calls found(position) for each row that matches, in order, until it returns false.
    template <class F> void search(const Where& where, F&& found) const
    {
        // Takes one of four routes: every row when nothing is filtered, parsed documents in small
        // tables, columns on this thread, or columns on several threads. On all of them `found`
        // runs on the calling thread and in row order, so callbacks need no locking.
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
        // Helpers are started only for conditions that use the pattern engine, over at least 8,000
        // rows; plain comparisons stay on one thread.
        const unsigned helpers = n >= kParallelThreshold && where.usesEngine() ? helperCount() : 1;
        if (helpers == 1) {
            for (std::size_t i = 0; i < n; ++i) {
                if (matchesRow(where, i, columns) && !found(i))
                    return;
            }
            return;
        }
        // Bytes rather than vector<bool>, whose packed bits could not be written by several
        // threads at once.
        std::vector<std::uint8_t> matched(n, 0);
        runShared(helpers, [&](unsigned helper) {
            // The ranges meet without gap or overlap: 8,000 rows on 3 helpers give 0 to 2666, 2666
            // to 5333 and 5333 to 8000, each end excluded.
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
        // The record is parsed only if the condition asks for it, and at most once for the row
        // however often it asks.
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
    // Copying a State copies these pointers only, so a transaction starts cheaply and its tables
    // are copied one by one when first written.
    std::array<std::shared_ptr<const Table>, kModelCount> tables;

    const Table& table(Model model) const { return *tables[static_cast<std::size_t>(model)]; }
};

struct ClinicStore::Transaction {
    // Number of begin() calls still open on the writing thread; only the last commit or rollback
    // acts on the database.
    int depth = 1;
    // Set by an inner rollback, so that the outer commit fails even if the exception was caught in
    // between.
    bool failed = false;
    std::shared_ptr<State> working;
    // The tables this transaction has already copied; nullptr means that the table is still shared
    // with the published state.
    std::array<Table*, kModelCount> owned{};
    // Rows replaced and documents read by this transaction: pointers to them stay valid until the request ends.
    std::vector<std::shared_ptr<const void>> kept;
};

namespace {

// What one thread holds on to so that its pointers stay valid. Entries are keyed by a store's
// serial, because a request may read several stores.
struct Pins {
    // Number of RequestPins objects alive on this thread; above zero means within a request.
    int scopes = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<const ClinicStore::State>> current;
    std::vector<std::shared_ptr<const void>> kept;
    // Outside a request: documents read from each store's pinned state, dropped when the pin moves on.
    std::unordered_map<std::uint64_t, std::vector<std::shared_ptr<const void>>> outside;
};

Pins& threadPins()
{
    thread_local Pins pins;
    return pins;
}

} // namespace

ClinicStore::RequestPins::RequestPins()
{
    ++threadPins().scopes;
}

ClinicStore::RequestPins::~RequestPins()
{
    // Only the outermost scope lets go. Pointers to rows and documents read during the request are
    // invalid from then on.
    Pins& pins = threadPins();
    if (--pins.scopes == 0) {
        pins.current.clear();
        pins.kept.clear();
    }
}

const Json* ClinicStore::Found::get() const
{
    // The record is parsed when it is asked for, not when it is found, so hits that nobody looks
    // at stay unparsed.
    return store_->read(*row_);
}

namespace {

// A database file from this size has its texts kept on huge pages.
constexpr qint64 kHugePagesFrom = qint64{64} << 20;

// Rows a piece of a table read at open spans (more in a table of more than 64 such pieces).
constexpr std::uint64_t kPieceRows = 32768;

[[noreturn]] void loadFailure(sqlite3* db)
{
    qWarning("clinic_server: storage failure: %s", db ? sqlite3_errmsg(db) : "cannot open");
    throwServerError("Storage Failure");
}

} // namespace

// The tables' rows by ranges of rowid, in the tables' order and each table's rowid order.
std::vector<ClinicStore::Piece> ClinicStore::piecesOf(sqlite3* db)
{
    std::vector<Piece> pieces;
    for (const Model model : kAllModels) {
        const QByteArray statement
            = QStringLiteral("SELECT min(rowid), max(rowid) FROM %1").arg(tableName(model)).toUtf8();
        sqlite3_stmt* range = nullptr;
        if (sqlite3_prepare_v2(db, statement.constData(), -1, &range, nullptr) != SQLITE_OK
            || sqlite3_step(range) != SQLITE_ROW) {
            sqlite3_finalize(range);
            loadFailure(db);
        }
        // min and max give NULL for a table without rows, and such a table gets no pieces.
        const bool empty = sqlite3_column_type(range, 0) == SQLITE_NULL;
        const sqlite3_int64 first = sqlite3_column_int64(range, 0), last = sqlite3_column_int64(range, 1);
        sqlite3_finalize(range);
        if (empty)
            continue;
        // Offsets from the first rowid, in unsigned arithmetic (rowids may be negative); at most 64 pieces.
        const auto width = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
        const std::uint64_t span = std::max<std::uint64_t>(kPieceRows, width / 64 + 1);
        // Rowids 1 to 100000 give a width of 99999 and a span of 32768, so four pieces starting at
        // 1, 32769, 65537 and 98305. Testing the remaining width before adding the span keeps the
        // last piece at `last` and avoids overflow at the end of the range.
        for (std::uint64_t offset = 0;; offset += span) {
            const bool final = width - offset < span;
            Piece piece;
            piece.model = model;
            piece.first = static_cast<std::int64_t>(static_cast<std::uint64_t>(first) + offset);
            piece.last
                = final ? last : static_cast<std::int64_t>(static_cast<std::uint64_t>(first) + offset + span - 1);
            pieces.push_back(std::move(piece));
            if (final)
                break;
        }
    }
    return pieces;
}

// Reads the pieces on a few threads, each with its own connection. The texts are kept as stored (in large
// blocks); only a row whose "_id" is not its key, or that is no object, is parsed. Read through SQLite itself:
// Qt's values would copy each text twice.
void ClinicStore::loadPieces(const QString& filePath, std::vector<Piece>& pieces)
{
    const QByteArray path = filePath.toUtf8();
    const unsigned readers = std::max(1u, std::min<unsigned>(helperCount(), static_cast<unsigned>(pieces.size())));
    // One set of blocks per reader, so texts are stored without locking; the sets are joined after
    // all readers have ended.
    std::vector<TextBlocks> texts(readers);
    if (QFileInfo(filePath).size() >= kHugePagesFrom) {
        for (TextBlocks& kept : texts)
            kept.useHugePages();
    }
    std::atomic<std::size_t> next{0};
    runShared(readers, [&](unsigned reader) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            // A failed open can still return a handle, which has to be closed.
            sqlite3_close(db);
            loadFailure(nullptr);
        }
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
        sqlite3_busy_timeout(db, 10000);
        const std::vector<std::string_view> idKey{"_id"};
        std::vector<std::string_view> raw;
        std::string quotedId;
        // The shared counter hands each piece to one reader, so that reader alone fills the
        // piece's rows. A reader that finishes early takes the next piece.
        for (std::size_t index = next++; index < pieces.size(); index = next++) {
            Piece& piece = pieces[index];
            const QByteArray statement
                = QStringLiteral("SELECT id, doc FROM %1 WHERE rowid BETWEEN ? AND ? ORDER BY rowid")
                      .arg(tableName(piece.model))
                      .toUtf8();
            sqlite3_stmt* rows = nullptr;
            if (sqlite3_prepare_v2(db, statement.constData(), -1, &rows, nullptr) != SQLITE_OK) {
                sqlite3_finalize(rows);
                loadFailure(db);
            }
            // Declared after the connection's closer, so the statement is finalized before the
            // connection is closed.
            const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(rows, sqlite3_finalize);
            sqlite3_bind_int64(rows, 1, piece.first);
            sqlite3_bind_int64(rows, 2, piece.last);
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
                // SQLite's text pointers are valid only until the next step, so whatever is needed
                // longer is copied below.
                const std::string_view id(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(rows, 0)));
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
                const std::string_view stored(
                    text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(rows, 1)));
                auto row = std::make_shared<Row>();
                // The raw value includes its quotes, so the key is quoted for the comparison. An
                // "_id" written with escapes does not compare equal and takes the parsing route.
                quotedId.assign(1, '"').append(id).push_back('"');
                std::string_view keptId;
                if (topValues(stored, idKey, raw) && raw[0] == quotedId) {
                    // The id inside the copy lies at the same offset as in the original, one past
                    // the quote. Using it as the index key avoids storing the id twice.
                    row->text = texts[reader].keep(stored);
                    // The index's key is the id in the kept text.
                    keptId = row->text.substr(static_cast<std::size_t>(raw[0].data() - stored.data()) + 1, id.size());
                } else {
                    // The row's key is the record's identity, whatever the stored text says.
                    Json document = Json::parse(stored, nullptr, false);
                    if (!document.is_object())
                        continue;
                    document["_id"] = std::string(id);
                    // The record is written out again with the corrected id, and the id is kept
                    // apart, because the row's own memory is released with the row while the index
                    // key must live on.
                    row->own(dumpJson(document));
                    keptId = texts[reader].keep(id);
                }
                piece.rows.emplace_back(keptId, std::move(row));
            }
            // The loop also ends on an error; without this check a table that was read in part
            // would look complete.
            if (step != SQLITE_DONE)
                loadFailure(db);
        }
    });
    for (TextBlocks& kept : texts)
        texts_.adopt(std::move(kept));
}

ClinicStore::ClinicStore(std::string name, const QString& filePath)
    : name_(std::move(name))
    , serial_(++nextSerial)
    , connections_(QStringLiteral("clinic-%1-%2").arg(toQString(name_)).arg(serial_), filePath)
{
    // The tables are created before any reader thread opens its own connection, so each SELECT
    // finds its table.
    QSqlDatabase db = connections_.get();
    for (const Model model : kAllModels) {
        exec(db,
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id TEXT PRIMARY KEY, doc TEXT NOT NULL)")
                .arg(tableName(model)));
    }
    exec(db,
        QStringLiteral("CREATE TABLE IF NOT EXISTS _outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "doc TEXT NOT NULL)"));
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS _marks (name TEXT PRIMARY KEY, value INTEGER NOT NULL)"));
    prepareKeptReplies(db);
    const QVariant handle = db.driver()->handle();
    // The driver returns its handle as an untyped value, and the cast below is valid only for this
    // type name.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throwServerError("Storage Failure");
    auto state = std::make_shared<State>();
    std::vector<Piece> pieces = piecesOf(*static_cast<sqlite3* const*>(handle.constData()));
    loadPieces(filePath, pieces);
    // Each table joins its pieces in order, the tables on a few threads, the largest first; a row whose key
    // came before is left out.
    std::vector<std::pair<std::size_t, std::size_t>> spans(kModelCount, {pieces.size(), pieces.size()});
    std::vector<std::size_t> rowCounts(kModelCount, 0);
    for (std::size_t at = 0; at < pieces.size(); ++at) {
        const auto index = static_cast<std::size_t>(pieces[at].model);
        spans[index].first = std::min(spans[index].first, at);
        spans[index].second = at + 1;
        rowCounts[index] += pieces[at].rows.size();
    }
    // Starting with the largest table keeps a long join from beginning last, when the other
    // threads have nothing left to do.
    std::vector<std::size_t> largestFirst(kModelCount);
    for (std::size_t i = 0; i < kModelCount; ++i)
        largestFirst[i] = i;
    std::stable_sort(largestFirst.begin(), largestFirst.end(),
        [&](std::size_t a, std::size_t b) { return rowCounts[a] > rowCounts[b]; });
    std::atomic<std::size_t> nextTable{0};
    runShared(helperCount(), [&](unsigned) {
        for (std::size_t k = nextTable++; k < kModelCount; k = nextTable++) {
            const std::size_t index = largestFirst[k];
            auto table = std::make_shared<Table>();
            for (std::size_t at = spans[index].first; at < spans[index].second; ++at) {
                for (auto& [id, row] : pieces[at].rows) {
                    if (table->byId.insert(id, table->rows.size()))
                        table->rows.push_back(std::move(row));
                }
                // Frees the piece's list as soon as its rows have moved, which lowers the memory
                // needed while loading.
                pieces[at].rows = {};
            }
            state->tables[index] = std::move(table);
        }
    });
    state_ = std::move(state);
}

ClinicStore::~ClinicStore()
{
    // Pins are kept per thread, so only those of the thread that destroys the store can be dropped
    // from here.
    Pins& pins = threadPins();
    pins.current.erase(serial_);
    pins.outside.erase(serial_);
}

std::shared_ptr<const ClinicStore::State> ClinicStore::latest() const
{
    // The lock covers only the copying of the pointer; the state behind it does not change once
    // published.
    const std::lock_guard<std::mutex> lock(stateMutex_);
    return state_;
}

void ClinicStore::publish(std::shared_ptr<const State> state)
{
    const std::lock_guard<std::mutex> lock(stateMutex_);
    state_ = std::move(state);
}

bool ClinicStore::inTransaction() const
{
    // The thread is compared first, so a thread that is not the writer never looks at
    // transaction_, which the writer may be changing.
    return writer_.load() == std::this_thread::get_id() && transaction_;
}

const ClinicStore::State& ClinicStore::view() const
{
    // The writer sees its own changes that are not yet committed. A request sees the state of its
    // first read until it ends or commits a write itself, and outside a request each call moves to
    // the latest state.
    if (inTransaction())
        return *transaction_->working;
    Pins& pins = threadPins();
    auto& pinned = pins.current[serial_];
    if (pins.scopes == 0 || !pinned) {
        auto now = latest();
        // The pin is about to move on, so documents read from the earlier state are released;
        // outside a request, pointers last only until then.
        if (pins.scopes == 0 && now != pinned)
            pins.outside.erase(serial_);
        pinned = std::move(now);
    }
    return *pinned;
}

const Json* ClinicStore::read(const Row& row) const
{
    // The row keeps only a weak pointer, so the tree would vanish on return unless keepRead held
    // it.
    auto document = row.document();
    const Json* out = document.get();
    keepRead(std::move(document));
    return out;
}

void ClinicStore::keepRead(std::shared_ptr<const Json> document) const
{
    // The transaction, the request or the thread's list for this store takes the document, in that
    // order, and its choice decides how long the pointer is valid.
    if (inTransaction()) {
        transaction_->kept.push_back(std::move(document));
        return;
    }
    Pins& pins = threadPins();
    if (pins.scopes > 0)
        pins.kept.push_back(std::move(document));
    else
        pins.outside[serial_].push_back(std::move(document));
}

std::vector<ClinicStore::Found> ClinicStore::find(
    Model model, const Where& where, const std::vector<SortKey>& sort, std::size_t ordered) const
{
    const Table& table = view().table(model);
    std::vector<std::size_t> hits;
    if (where.matchesAll())
        hits.reserve(table.size());
    // Hits are gathered as row positions, and rows are turned into results only after sorting.
    table.search(where, [&](std::size_t i) {
        hits.push_back(i);
        return true;
    });
    if (!sort.empty() && hits.size() >= 2)
        hits = sorted(table, model, std::move(hits), sort, ordered);
    std::vector<Found> out;
    out.reserve(hits.size());
    for (const std::size_t i : hits)
        out.emplace_back(*this, *table.rows[i]);
    return out;
}

// Sort keys are read once per record (from columns of large tables), then compared; ties go by "_id" in the
// first key's direction, then by found order. Places past `ordered` are left unsorted.
std::vector<std::size_t> ClinicStore::sorted(const Table& table, Model model, std::vector<std::size_t> hits,
    const std::vector<SortKey>& sort, std::size_t ordered) const
{
    // One key more than asked for, since "_id" settles ties. The keys of hit i lie at i * width in
    // one flat list.
    const std::size_t width = sort.size() + 1;
    std::vector<std::string> paths;
    for (const SortKey& key : sort)
        paths.push_back(key.path);
    paths.emplace_back("_id");
    std::vector<const Column*> columns(width, nullptr);
    std::vector<std::shared_ptr<const Column>> held;
    if (table.size() >= kColumnThreshold) {
        // Columns exist for top-level fields only. A path with a dot has none and is read from the
        // document.
        std::vector<std::string> topLevel;
        for (const auto& path : paths) {
            if (path.find('.') == std::string::npos)
                topLevel.push_back(path);
        }
        const auto made = table.columnsOf(topLevel, held);
        // k moves on only for paths without a dot, which matches the order of the list given to
        // columnsOf.
        for (std::size_t j = 0, k = 0; j < width; ++j) {
            if (paths[j].find('.') == std::string::npos)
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
    std::vector<PackedKey> keys;
    keys.reserve(hits.size() * width);
    std::vector<std::shared_ptr<const Json>> documents;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        std::shared_ptr<const Json> document;
        for (std::size_t j = 0; j < width; ++j) {
            if (columns[j] && i + kAhead < hits.size())
                __builtin_prefetch((*columns[j])[hits[i + kAhead]].text().data());
            if (columns[j] && (*columns[j])[hits[i]].type != Cell::Type::Complex) {
                keys.push_back(PackedKey::of(&(*columns[j])[hits[i]]));
                continue;
            }
            // Parsed at most once per record, even when several of its keys need it.
            if (!document)
                document = table.rows[hits[i]]->document();
            keys.push_back(PackedKey::of(valueAt(*document, paths[j], positions[j])));
        }
        // Keys taken from a document point into its tree, so the tree is held until the sort is
        // done.
        if (document)
            documents.push_back(std::move(document));
    }
    std::vector<std::size_t> order(hits.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Equal keys keep their found order, so only the first `ordered` places need sorting.
    const auto before = [&](std::size_t a, std::size_t b) {
        const PackedKey* x = &keys[a * width];
        const PackedKey* y = &keys[b * width];
        for (std::size_t j = 0; j < sort.size(); ++j) {
            const int c = comparePacked(x[j], y[j]) * sort[j].direction;
            if (c != 0)
                return c < 0;
        }
        const int c = comparePacked(x[sort.size()], y[sort.size()]) * sort.front().direction;
        return c != 0 ? c < 0 : a < b;
    };
    // For a page of 20 out of 9,000 hits, nth_element first moves the 20 leading hits to the front
    // and only those are sorted.
    if (ordered < order.size()) {
        const auto middle = order.begin() + static_cast<std::ptrdiff_t>(ordered);
        std::nth_element(order.begin(), middle, order.end(), before);
        std::sort(order.begin(), middle, before);
    } else {
        std::sort(order.begin(), order.end(), before);
    }
    std::vector<std::size_t> out;
    out.reserve(hits.size());
    // Turns places among the hits back into row positions of the table.
    for (const std::size_t i : order)
        out.push_back(hits[i]);
    return out;
}

namespace {

// A lookup the server makes for its own operation: an equality over a table costs its size and no more, so it
// is not held to the search budget of the request it serves.
Where ownLookup(Model model, const Json& where)
{
    return Where::compile(model, where, SearchBudget::unbounded());
}

} // namespace

std::vector<ClinicStore::Found> ClinicStore::find(
    Model model, const Json& where, const std::vector<SortKey>& sort) const
{
    return find(model, ownLookup(model, where), sort);
}

const Json* ClinicStore::findOne(Model model, const Where& where, const std::vector<SortKey>& sort) const
{
    // Without a sort the search stops at the first match. With one, all matches are needed, but
    // only the first place has to be put in order.
    if (sort.empty()) {
        const Table& table = view().table(model);
        const Row* first = nullptr;
        table.search(where, [&](std::size_t i) {
            first = table.rows[i].get();
            return false;
        });
        return first ? read(*first) : nullptr;
    }
    const auto hits = find(model, where, sort, 1);
    return hits.empty() ? nullptr : hits.front().get();
}

const Json* ClinicStore::findOne(Model model, const Json& where, const std::vector<SortKey>& sort) const
{
    return findOne(model, ownLookup(model, where), sort);
}

const Json* ClinicStore::get(Model model, std::string_view id) const
{
    const Row* row = view().table(model).row(id);
    return row ? read(*row) : nullptr;
}

std::size_t ClinicStore::count(Model model, const Where& where) const
{
    const Table& table = view().table(model);
    // Without a condition the table's size is the answer, which includes records whose status is
    // 0.
    if (where.matchesAll())
        return table.size();
    std::size_t matched = 0;
    table.search(where, [&](std::size_t) {
        ++matched;
        return true;
    });
    return matched;
}

std::size_t ClinicStore::count(Model model, const Json& where) const
{
    return count(model, ownLookup(model, where));
}

// ---- list reads through the table's indexes ----

std::optional<ClinicStore::Page> ClinicStore::findPage(
    Model model, const Json& where, const Where& compiled, const std::vector<SortKey>& sort, std::size_t ordered) const
{
    const Table& table = view().table(model);
    // An empty result does not mean an empty page: it says that the indexes do not serve this
    // read, and the caller has to use find instead.
    if (table.size() < ListIndexes::kMinRows)
        return std::nullopt;
    // The table as the indexes read it: its columns, its search of one row and the store's sort.
    class Reader final : public ListTable {
    public:
        Reader(const ClinicStore& store, const Table& table, Model model)
            : store_(store)
            , table_(table)
            , model_(model)
        {
        }
        std::size_t size() const override { return table_.size(); }
        std::shared_ptr<const Column> column(const std::string& field) const override
        {
            std::vector<std::shared_ptr<const Column>> held;
            table_.columnsOf({field}, held);
            return held.front();
        }
        bool matches(const Where& where, std::size_t row) const override
        {
            // Asked row by row, so the condition's columns are fetched once and reused as long as
            // the same condition object is passed.
            if (searched_ != &where) {
                held_.clear();
                columns_ = table_.columnsFor(where, held_);
                searched_ = &where;
            }
            return columns_.empty() ? where.matches(*table_.rows[row]->document())
                                    : table_.matchesRow(where, row, columns_);
        }
        std::vector<std::size_t> sorted(
            std::vector<std::size_t> rows, const std::vector<SortKey>& sort, std::size_t ordered) const override
        {
            if (rows.size() < 2)
                return rows;
            return store_.sorted(table_, model_, std::move(rows), sort, ordered);
        }

    private:
        const ClinicStore& store_;
        const Table& table_;
        Model model_;
        mutable const Where* searched_ = nullptr;
        mutable std::vector<std::shared_ptr<const Column>> held_;
        mutable std::vector<const Column*> columns_;
    };
    const Reader reader(*this, table, model);
    auto found = table.lists.find(reader, model, where, compiled, sort, ordered);
    if (!found)
        return std::nullopt;
    Page page;
    page.total = found->total;
    page.rows.reserve(found->rows.size());
    for (const std::size_t i : found->rows)
        page.rows.emplace_back(*this, *table.rows[i]);
    return page;
}

std::optional<std::int64_t> ClinicStore::highestNumber(Model model, const std::string& field) const
{
    // The first call for a field scans the table; later calls answer from the stored result, which
    // writes carry on. Live texts "7", "12" and "x" give 12, and no number at all gives an empty
    // result.
    const Table& table = view().table(model);
    {
        const std::lock_guard<std::mutex> lock(table.highestMutex);
        if (const auto it = table.highest.find(field); it != table.highest.end())
            return it->second;
    }
    std::optional<std::int64_t> highest;
    std::vector<std::shared_ptr<const Column>> held;
    const auto columns = table.columnsOf({"status", field}, held);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Cell& value = (*columns[1])[i];
        std::int64_t number = 0;
        // A cell that does not hold the value itself sends the question to the record, for either
        // of the two fields.
        if (value.type == Cell::Type::Complex || (*columns[0])[i].type == Cell::Type::Complex) {
            if (numberIn(*table.rows[i]->document(), field, number) && (!highest || number > *highest))
                highest = number;
        } else if (isLive((*columns[0])[i]) && value.type == Cell::Type::Text && isNumberText(value.text(), number)
            && (!highest || number > *highest)) {
            highest = number;
        }
    }
    const std::lock_guard<std::mutex> lock(table.highestMutex);
    // Another thread may have stored the answer meanwhile; both scanned the same version, so
    // either one is right.
    table.highest.emplace(field, highest);
    return highest;
}

std::size_t ClinicStore::liveHolders(Model model, const std::string& field, const std::string& key, KeyOf keyOf) const
{
    const Table& table = view().table(model);
    {
        const std::lock_guard<std::mutex> lock(table.highestMutex);
        // The counts are found by field alone. One field must therefore always be asked with the
        // same keyOf, or the answer would count keys of another kind.
        if (const auto it = table.holders.find(field); it != table.holders.end()) {
            const std::size_t* held = it->second.counts.find(key);
            return held ? *held : 0;
        }
    }
    Table::Holders holders{keyOf, {}};
    std::vector<std::shared_ptr<const Column>> held;
    const auto columns = table.columnsOf({"status", field}, held);
    // Texts are counted by their key, so different spellings with one key add up: three live
    // records with that key give 3.
    auto countText = [&](std::string_view text) {
        const std::string textKey = keyOf(text);
        const std::size_t* counted = holders.counts.find(textKey);
        holders.counts.insert_or_assign(textKey, counted ? *counted + 1 : 1);
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Cell& value = (*columns[1])[i];
        if (value.type == Cell::Type::Complex || (*columns[0])[i].type == Cell::Type::Complex) {
            const auto document = table.rows[i]->document();
            if (const std::string* text = liveTextIn(*document, field))
                countText(*text);
        } else if (isLive((*columns[0])[i]) && value.type == Cell::Type::Text) {
            countText(value.text());
        }
    }
    // Read before the counts are moved into the table.
    const std::size_t* count = holders.counts.find(key);
    const std::size_t answer = count ? *count : 0;
    const std::lock_guard<std::mutex> lock(table.highestMutex);
    table.holders.emplace(field, std::move(holders));
    return answer;
}

// Throws at the first rule broken and changes nothing, so insert and update call it before they
// write. It checks against the transaction's own state, which includes the earlier writes of the
// same transaction.
void ClinicStore::validate(const State& state, Model model, const Json& document) const
{
    const std::string& id = document["_id"].get_ref<const std::string&>();
    const Json* status = memberOf(document, "status");
    // Any status but 0 counts as live for uniqueness, a missing one too, whereas isLive asks for
    // exactly 1.
    const bool live = !(status && *status == Json(0));
    for (const FieldRule& rule : schemaOf(model).fields()) {
        const Json* value = memberOf(document, rule.key);
        if (rule.kind == Kind::Reference || rule.kind == Kind::OptionalReference) {
            if (rule.kind == Kind::OptionalReference && (!value || value->is_null()))
                continue;
            // The target only has to exist; its status is not looked at, so references to ended
            // records stay valid.
            if (!value || !value->is_string() || !state.table(*rule.target).row(value->get_ref<const std::string&>()))
                throwValidation("Invalid " + rule.key);
        }
        // Empty texts may repeat, and a record with status 0 does not claim its value.
        if (rule.unique && live && value && !(value->is_string() && value->get_ref<const std::string&>().empty())) {
            // Texts are compared in the column; any other value in the record itself.
            const Table& table = state.table(model);
            std::vector<std::shared_ptr<const Column>> held;
            const auto columns = table.columnsOf({"status", rule.key, "_id"}, held);
            for (std::size_t i = 0; i < table.size(); ++i) {
                const Cell& otherStatus = (*columns[0])[i];
                const Cell& otherValue = (*columns[1])[i];
                const Cell& otherId = (*columns[2])[i];
                if (otherStatus.type == Cell::Type::Complex || otherId.type == Cell::Type::Complex) {
                    // A record whose status or id the columns do not hold is read whole.
                    const auto other = table.rows[i]->document();
                    const Json* otherStatusValue = memberOf(*other, "status");
                    const Json* otherIdValue = memberOf(*other, "_id");
                    const Json* stored = memberOf(*other, rule.key);
                    // Ended records do not block a value, and the record being updated must not
                    // clash with its own stored version.
                    if ((otherStatusValue && *otherStatusValue == Json(0)) || (otherIdValue && *otherIdValue == id))
                        continue;
                    if (stored && *stored == *value)
                        throwValidation(rule.key + " Already Exists");
                    continue;
                }
                if ((otherStatus.type == Cell::Type::Integer && otherStatus.integer() == 0)
                    || (otherStatus.type == Cell::Type::Real && otherStatus.real() == 0)
                    || (otherId.type == Cell::Type::Text && otherId.text() == id))
                    continue;
                if (otherValue.type == Cell::Type::Text && value->is_string()) {
                    if (otherValue.text() == value->get_ref<const std::string&>())
                        throwValidation(rule.key + " Already Exists");
                    continue;
                }
                if (otherValue.type == Cell::Type::Missing || otherValue.type == Cell::Type::Text)
                    continue;
                const Json* stored = memberOf(*table.rows[i]->document(), rule.key);
                if (stored && *stored == *value)
                    throwValidation(rule.key + " Already Exists");
            }
        }
    }
}

void ClinicStore::writeRow(Model model, const std::string& id, std::string_view text, bool isNew)
{
    QSqlDatabase db = connections_.get();
    QSqlQuery query(db);
    query.prepare(isNew ? QStringLiteral("INSERT INTO %1 (id, doc) VALUES (?, ?)").arg(tableName(model))
                        : QStringLiteral("UPDATE %1 SET doc = ? WHERE id = ?").arg(tableName(model)));
    const QString idText = toQString(id);
    const QString docText = toQString(text);
    // The values are bound in the order of the question marks: INSERT names the id first, UPDATE
    // the document.
    if (isNew) {
        query.addBindValue(idText);
        query.addBindValue(docText);
    } else {
        query.addBindValue(docText);
        query.addBindValue(idText);
    }
    if (!query.exec())
        storageFailure(query.lastError());
}

// Copies the table at the first write in a transaction and returns the same copy afterwards.
// Writing to the shared table instead would change what other threads are reading.
ClinicStore::Table& ClinicStore::writable(Model model)
{
    const auto index = static_cast<std::size_t>(model);
    Transaction& t = *transaction_;
    if (!t.owned[index]) {
        auto copy = std::make_shared<Table>(*t.working->tables[index]);
        t.owned[index] = copy.get();
        t.working->tables[index] = std::move(copy);
    }
    return *t.owned[index];
}

Json ClinicStore::insert(Model model, const Json& values)
{
    // Joins the caller's transaction when one is open. The document is completed, checked, written
    // to SQLite and only then put into memory, so a failure in one of the earlier steps leaves the
    // table as it was.
    return transaction([&] {
        const std::string now = isoNow();
        Json document = completeDocument(model, coerceFields(model, values, {ValueSource::Trusted, true}), now);
        Json& id = document["_id"];
        // A well-formed id given by the caller is kept, and anything else is replaced by a new
        // one. An id already in use is refused even if its record has ended.
        if (!id.is_string() || !isObjectId(id.get_ref<const std::string&>())) {
            id = newObjectId();
        } else if (transaction_->working->table(model).row(id.get_ref<const std::string&>())) {
            throwValidation("_id Already Exists");
        }
        validate(*transaction_->working, model, document);
        const std::string idText = id.get<std::string>();
        RowPointer row = rowOf(document);
        writeRow(model, idText, row->text, true);
        Table& table = writable(model);
        const std::size_t position = table.size();
        // The index keeps only a view of its key, so the id is copied into the store's texts,
        // which live as long as the store.
        table.byId.insert_or_assign(texts_.keep(idText), position);
        table.write(position, nullptr, document, std::move(row));
        return document;
    });
}

Json ClinicStore::update(Model model, std::string_view id, const Json& values)
{
    return transaction([&] {
        const Table& current = transaction_->working->table(model);
        const std::size_t* found = current.byId.find(id);
        if (!found || *found >= current.size())
            throwNotFound("Record Not Found");
        const std::size_t position = *found;
        Json changes = coerceFields(model, values, {ValueSource::Trusted, false});
        // A record's identity and creation time stay as they are; such values in the request are
        // dropped without an error.
        changes.erase("_id");
        changes.erase("createdAt");
        RowPointer replaced = current.rows[position];
        const auto before = replaced->document();
        Json document = *before;
        // Replaces whole top-level members: an object given as a change takes the place of the
        // stored object and is not merged into it.
        for (auto change = changes.begin(); change != changes.end(); ++change)
            document[change.key()] = change.value();
        // A caller that sets updatedAt itself keeps its value.
        if (!changes.contains("updatedAt"))
            document["updatedAt"] = isoNow();
        validate(*transaction_->working, model, document);
        RowPointer row = rowOf(document);
        writeRow(model, std::string(id), row->text, false);
        Table& table = writable(model);
        table.write(position, before.get(), document, std::move(row));
        // The old row may be the last owner of a text that results found earlier still refer to,
        // so it is held until the request ends.
        transaction_->kept.push_back(std::move(replaced));
        return document;
    });
}

std::size_t ClinicStore::updateWhere(Model model, const Where& where, const Json& values)
{
    // Outside a transaction the search runs on the request's state without the write lock (a slow pattern
    // holds up no other write); the write then takes the rows that still match, unchanged ones unread.
    std::vector<std::pair<std::string, const Json*>> found;
    const bool searchedBefore = !inTransaction();
    if (searchedBefore) {
        for (const Json* document : find(model, where))
            found.emplace_back((*document)["_id"].get<std::string>(), document);
    }
    return transaction([&] {
        if (!searchedBefore) {
            for (const Json* document : find(model, where))
                found.emplace_back((*document)["_id"].get<std::string>(), document);
        }
        std::size_t changed = 0;
        for (const auto& [id, seen] : found) {
            const Json* current = get(model, id);
            // While the earlier tree is held, an unchanged row gives the same address, so equal
            // pointers mean that nothing has changed. A record changed in between is tested again,
            // and one that is gone is skipped.
            if (!current || (current != seen && !where.matches(*current)))
                continue;
            update(model, id, values);
            // Counts the records really written, which can be fewer than were found.
            ++changed;
        }
        return changed;
    });
}

void ClinicStore::begin()
{
    // A nested call on the writing thread only counts up. Taking the mutex again would block the
    // thread on itself.
    if (inTransaction()) {
        ++transaction_->depth;
        return;
    }
    writeMutex_.lock();
    auto transaction = std::make_unique<Transaction>();
    // Copied after the mutex is taken, so the transaction starts from the last committed write.
    transaction->working = std::make_shared<State>(*latest());
    QSqlDatabase db;
    try {
        db = connections_.get();
    } catch (...) {
        // The mutex is locked by hand and released in commit or rollback, so a failure before the
        // transaction exists has to release it here.
        writeMutex_.unlock();
        throw;
    }
    if (!db.transaction()) {
        writeMutex_.unlock();
        storageFailure(db.lastError());
    }
    transaction_ = std::move(transaction);
    // Set last: from here on, reads on this thread go to the working state.
    writer_ = std::this_thread::get_id();
}

void ClinicStore::commit()
{
    // Inner commits only count down; nothing is written or published until the outermost one.
    if (--transaction_->depth > 0)
        return;
    QSqlDatabase db = connections_.get();
    if (transaction_->failed || !db.commit()) {
        // Makes the rollback below count as the outermost, so it undoes the database work and
        // releases the mutex.
        transaction_->depth = 1;
        rollback();
        throwServerError("Storage Failure");
    }
    std::shared_ptr<const State> published = std::move(transaction_->working);
    // Published only after the database has accepted the commit, so other threads never see a
    // write that could still be lost.
    publish(published);
    Pins& pins = threadPins();
    // The thread's own pin moves to the new state, so the request reads what it has just written.
    // The former state is kept, because pointers taken from it are still in use.
    auto& pinned = pins.current[serial_];
    if (pins.scopes > 0) {
        if (pinned)
            pins.kept.push_back(pinned);
        for (auto& kept : transaction_->kept)
            pins.kept.push_back(std::move(kept));
    } else {
        auto& outside = pins.outside[serial_];
        if (pinned != published)
            outside.clear();
        for (auto& kept : transaction_->kept)
            outside.push_back(std::move(kept));
    }
    pinned = std::move(published);
    transaction_.reset();
    writer_ = std::thread::id();
    writeMutex_.unlock();
}

void ClinicStore::rollback()
{
    // An inner rollback cannot undo its part alone, so it marks the whole transaction as failed
    // and leaves the undoing to the outermost call.
    if (--transaction_->depth > 0) {
        transaction_->failed = true;
        return;
    }
    QSqlDatabase db = connections_.get();
    db.rollback();
    // Memory needs no undoing, since the published state was never changed. Within a request the
    // working state is kept, because results read from it may still be in the caller's hands.
    Pins& pins = threadPins();
    if (pins.scopes > 0) {
        for (auto& kept : transaction_->kept)
            pins.kept.push_back(std::move(kept));
        if (transaction_->working)
            pins.kept.push_back(std::move(transaction_->working));
    } else {
        auto& outside = pins.outside[serial_];
        for (auto& kept : transaction_->kept)
            outside.push_back(std::move(kept));
    }
    transaction_.reset();
    writer_ = std::thread::id();
    writeMutex_.unlock();
}

std::int64_t ClinicStore::mark(const std::string& name) const
{
    QSqlQuery query(connections_.get());
    query.prepare(QStringLiteral("SELECT value FROM _marks WHERE name = ?"));
    query.addBindValue(toQString(name));
    if (!query.exec())
        storageFailure(query.lastError());
    // A name never raised reads as 0.
    return query.next() ? query.value(0).toLongLong() : 0;
}

void ClinicStore::raiseMark(const std::string& name, std::int64_t value)
{
    QSqlQuery query(connections_.get());
    // A mark only goes up: with 12 stored, a value of 9 leaves 12. The comparison is made inside
    // the one statement, so no read is needed first.
    query.prepare(QStringLiteral("INSERT INTO _marks (name, value) VALUES (?, ?) "
                                 "ON CONFLICT (name) DO UPDATE SET value = max(value, excluded.value)"));
    query.addBindValue(toQString(name));
    query.addBindValue(static_cast<qint64>(value));
    if (!query.exec())
        storageFailure(query.lastError());
}

std::optional<ClinicStore::KeptReply> ClinicStore::keptReply(const std::string& member, const std::string& key) const
{
    QSqlDatabase db = connections_.get();
    QSqlQuery query(db);
    // The age is tested here as well, because expired answers stay in the table until the next
    // keepReply or the next opening prunes them.
    query.prepare(
        QStringLiteral("SELECT fingerprint, status, reply FROM _requestKeys WHERE requestKey = ? AND keptAt >= ?"));
    query.addBindValue(toQString(keptReplyKey(member, key)));
    query.addBindValue(QDateTime::currentSecsSinceEpoch() - keptReplySeconds);
    if (!query.exec())
        storageFailure(query.lastError());
    if (!query.next())
        return std::nullopt;
    return KeptReply{
        query.value(0).toString().toStdString(), query.value(1).toInt(), query.value(2).toString().toStdString()};
}

void ClinicStore::keepReply(
    const std::string& member, const std::string& key, const KeptReply& reply, const KeptReplyBounds& bounds)
{
    QSqlDatabase db = connections_.get();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QSqlQuery prune(db);
    prune.prepare(QStringLiteral("DELETE FROM _requestKeys WHERE keptAt < ?"));
    prune.addBindValue(now - keptReplySeconds);
    if (!prune.exec())
        storageFailure(prune.lastError());
    const std::string rowKey = keptReplyKey(member, key);
    // Counts the bytes of the UTF-8 texts, the same parts that the stored column sums for older
    // rows.
    const auto bytes = static_cast<std::int64_t>(rowKey.size() + reply.fingerprint.size() + reply.text.size());
    // An answer too large for a bound is not kept at all. Trimming would otherwise drop the older
    // answers first and then this one too.
    if (bounds.memberReplies < 1 || bounds.clinicReplies < 1 || bytes > bounds.memberBytes
        || bytes > bounds.clinicBytes)
        return;
    QSqlQuery query(db);
    // Keeping an answer again under the same key replaces the earlier one, so its time and size
    // are not counted twice.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO _requestKeys (requestKey, keptAt, fingerprint, status, reply, "
                                 "member, bytes) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(toQString(rowKey));
    query.addBindValue(now);
    query.addBindValue(toQString(reply.fingerprint));
    query.addBindValue(reply.status);
    query.addBindValue(toQString(reply.text));
    query.addBindValue(toQString(member));
    query.addBindValue(static_cast<qint64>(bytes));
    if (!query.exec())
        storageFailure(query.lastError());
    // Run after the insert, so the new answer counts towards both bounds. The member's bound comes
    // first, which may leave less to drop for the clinic's.
    trimKeptReplies(db, &member, bounds.memberReplies, bounds.memberBytes);
    trimKeptReplies(db, nullptr, bounds.clinicReplies, bounds.clinicBytes);
}

void ClinicStore::appendOutbox(const Json& message)
{
    // Joins an open transaction, so the message is stored only if the change it belongs to is
    // committed.
    transaction([&] {
        QSqlDatabase db = connections_.get();
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO _outbox (doc) VALUES (?)"));
        query.addBindValue(toQString(dumpJson(message)));
        if (!query.exec())
            storageFailure(query.lastError());
    });
}

std::vector<Json> ClinicStore::outbox() const
{
    QSqlDatabase db = connections_.get();
    QSqlQuery query(db);
    std::vector<Json> out;
    // The sequence number grows with each message, so they come back in the order in which they
    // were added.
    if (!query.exec(QStringLiteral("SELECT doc FROM _outbox ORDER BY seq")))
        storageFailure(query.lastError());
    while (query.next()) {
        const QByteArray text = query.value(0).toByteArray();
        Json message = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        // A stored text that does not parse is left out, so one bad row does not stop the others
        // from being read.
        if (!message.is_discarded())
            out.push_back(std::move(message));
    }
    return out;
}

} // namespace mivora::server
