#pragma once

#include "base/json_util.h"
#include "query/query.h"
#include "rules/models.h"
#include "store/sql_connections.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace mivora::server {

// One clinic's database: one SQLite file (WAL mode, a connection per thread), one table per model holding each
// record as JSON text. The store keeps each table's texts in memory (loaded when the store opens, unparsed,
// written through on every change) and parses a record when it is read; searches read the values of the fields
// they test from columns, made on a field's first search and kept up to date by every write.
//
// Threads: reads never wait. A request reads one consistent state of the clinic, taken at its first read
// (RequestPins) and moved on by its own writes. Writes run one at a time per clinic (a transaction holds the
// clinic's write lock) on a new version of the tables they touch, which shares every unchanged part with the
// last one (a write's cost does not grow with the table), published whole when the transaction commits; so a
// transaction's reads see the latest state and its own writes, and a check-in's token draw cannot race
// another's.
class ClinicStore {
public:
    ClinicStore(std::string name, const QString& filePath);
    ~ClinicStore();
    ClinicStore(const ClinicStore&) = delete;
    ClinicStore& operator=(const ClinicStore&) = delete;

    const std::string& name() const { return name_; }

    struct Row;
    // A record find() found: parsed when first read (dereferenced or converted to its document's pointer).
    class Found {
    public:
        Found(const ClinicStore& store, const Row& row)
            : store_(&store)
            , row_(&row)
        {
        }
        const Json* get() const;
        const Json& operator*() const { return *get(); }
        const Json* operator->() const { return get(); }
        operator const Json*() const { return get(); }

    private:
        const ClinicStore* store_;
        const Row* row_;
    };

    // Reads return stored documents (unpopulated, internal keys included). Inside a request (RequestPins)
    // the pointers stay valid until the request ends; elsewhere until the next write to this store. Without
    // a sort, documents come in insertion order; with one, only the first `ordered` are put in their places (the
    // rest follow in no set order).
    std::vector<Found> find(Model model, const Where& where = {}, const std::vector<SortKey>& sort = {},
        std::size_t ordered = std::numeric_limits<std::size_t>::max()) const;
    std::vector<Found> find(Model model, const Json& where, const std::vector<SortKey>& sort = {}) const;
    const Json* findOne(Model model, const Where& where, const std::vector<SortKey>& sort = {}) const;
    const Json* findOne(Model model, const Json& where, const std::vector<SortKey>& sort = {}) const;
    const Json* get(Model model, std::string_view id) const;
    std::size_t count(Model model, const Where& where = {}) const;
    std::size_t count(Model model, const Json& where) const;
    // A page of a list read: the first `ordered` records of find(model, compiled, sort) in order, and how many it
    // finds, read through the table's indexes (list_index.h); nullopt where they cannot answer it (`where` is the
    // map `compiled` was made from).
    struct Page {
        std::vector<Found> rows;
        std::size_t total = 0;
    };
    std::optional<Page> findPage(Model model, const Json& where, const Where& compiled,
        const std::vector<SortKey>& sort, std::size_t ordered) const;
    // The highest whole number written as the text of `field` (as QString::toLongLong reads it) among live
    // records ("status" 1), or none. Kept with each version of the table and carried through its writes, so it
    // is searched for (in the field's column) once, not on every call.
    std::optional<std::int64_t> highestNumber(Model model, const std::string& field) const;
    // How many live records ("status" 1) hold a text of `field` whose key (`keyOf`) is `key`. Kept with each
    // version of the table like highestNumber, so a uniqueness check costs the same however large the table is.
    // A field is always counted with the same key function.
    using KeyOf = std::string (*)(std::string_view text);
    std::size_t liveHolders(Model model, const std::string& field, const std::string& key, KeyOf keyOf) const;
    // The fields whose column copies the table keeps now, in name order.
    std::vector<std::string> searchColumns(Model model) const;

    // Writes take values in any form their fields accept (records.h, trusted source) and return the stored
    // document. insert fills defaults and sets "_id", "status" 1, "createdAt" and "updatedAt" unless given;
    // update sets "updatedAt" and keeps "_id" and "createdAt". Both refuse a reference to a missing record
    // and a duplicate of a unique key (ValidationError); update of an unknown id is "Record Not Found".
    // A write outside a transaction is a transaction of its own.
    Json insert(Model model, const Json& values);
    Json update(Model model, std::string_view id, const Json& values);
    // Outside a transaction updateWhere searches without the write lock, then updates the rows that still match.
    std::size_t updateWhere(Model model, const Where& where, const Json& values);

    // Runs `body` all or nothing, holding the clinic's write lock: when it throws, nothing of it is stored or
    // seen and the exception goes on. Transactions nest (the outermost one commits).
    template <class F> decltype(auto) transaction(F&& body)
    {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                commit();
            } else {
                decltype(auto) result = body();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    // The first answer to a create sent with a request key, kept for a day in the clinic's database so that a
    // repeat of the create is answered without writing again.
    struct KeptReply {
        std::string fingerprint; // of the first request's operation and body
        int status = 200;
        std::string text; // the reply's body
    };
    // How many kept answers a member and the whole clinic keep, and how many bytes they take (key and answer):
    // past either bound the oldest go first; an answer larger than a byte bound is not kept.
    struct KeptReplyBounds {
        std::int64_t memberReplies = 1000;
        std::int64_t memberBytes = 4LL << 20;
        std::int64_t clinicReplies = 10000;
        std::int64_t clinicBytes = 64LL << 20;
    };
    static constexpr qint64 keptReplySeconds = 24 * 60 * 60;
    // Both inside a transaction: the key's reply is kept with the write it answers, or not at all. Keys are the
    // member's own.
    std::optional<KeptReply> keptReply(const std::string& member, const std::string& key) const;
    void keepReply(
        const std::string& member, const std::string& key, const KeptReply& reply, const KeptReplyBounds& bounds);

    // A number the clinic keeps beside its records (as the highest file number a registration drew), 0 until
    // raised; raiseMark keeps the higher of the two. Inside a transaction: a mark raised by a write that fails is
    // not kept.
    std::int64_t mark(const std::string& name) const;
    void raiseMark(const std::string& name, std::int64_t value);

    // Opens the calling thread's connection to the database unless it is open; ServerError when it cannot.
    void openThreadConnection() const { connections_.get(); }

    // Messages the server "sends" (e-mail, SMS), kept in the clinic's database.
    void appendOutbox(const Json& message);
    std::vector<Json> outbox() const;

    struct Table;
    struct State;

    // Keeps every state and document a request has read alive until the request ends, and gives each store
    // one consistent state per request. One per request, on the thread that runs it.
    class RequestPins {
    public:
        RequestPins();
        ~RequestPins();
        RequestPins(const RequestPins&) = delete;
        RequestPins& operator=(const RequestPins&) = delete;
    };

private:
    struct Transaction;

    const State& view() const;
    // The row's document, parsed unless a reader still holds it, and held as long as view()'s pointers are.
    const Json* read(const Row& row) const;
    void keepRead(std::shared_ptr<const Json> document) const;
    std::shared_ptr<const State> latest() const;
    void publish(std::shared_ptr<const State> state);
    Table& writable(Model model);
    void validate(const State& state, Model model, const Json& document) const;
    void writeRow(Model model, const std::string& id, std::string_view text, bool isNew);
    std::vector<std::size_t> sorted(const Table& table, Model model, std::vector<std::size_t> hits,
        const std::vector<SortKey>& sort, std::size_t ordered) const;
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Rows of a table read at open, by a range of rowid: the row and the key it goes by.
    struct Piece {
        Model model{};
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::vector<std::pair<std::string_view, std::shared_ptr<const Row>>> rows;
    };
    static std::vector<Piece> piecesOf(sqlite3* db);
    void loadPieces(const QString& filePath, std::vector<Piece>& pieces);

    std::string name_;
    std::uint64_t serial_;
    mutable SqlConnections connections_;
    // The texts of the rows read at open and the ids of the tables' indexes, in large blocks; they live as long
    // as the store. After the open only writes add to them (under the write lock).
    class TextBlocks {
    public:
        std::string_view keep(std::string_view text);
        // Blocks made from now on are mapped on huge pages (for a large file read at open: a small one would
        // hold more memory than its texts).
        void useHugePages() { hugePages_ = true; }
        // Takes the other's blocks, which live on here.
        void adopt(TextBlocks&& other);

    private:
        // A block is mapped (and given back) whole where the system allows: its size, or 0 for one from new[].
        struct Release {
            std::size_t mapped = 0;
            void operator()(char* block) const;
        };
        using Block = std::unique_ptr<char, Release>;
        Block newBlock(std::size_t size) const;
        std::vector<Block> blocks_;
        bool hugePages_ = false;
        char* next_ = nullptr;
        std::size_t left_ = 0;
    };
    TextBlocks texts_;
    mutable std::mutex stateMutex_;
    std::shared_ptr<const State> state_;
    std::mutex writeMutex_;
    std::atomic<std::thread::id> writer_{};
    std::unique_ptr<Transaction> transaction_;
};

} // namespace mivora::server
