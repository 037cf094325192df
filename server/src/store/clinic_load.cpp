#include "store/clinic_store.h"

#include "base/api_error.h"
#include "store/store_sql.h"
#include "store/table.h"

#include <QFileInfo>
#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

namespace mivora::server {

namespace {

std::atomic<std::uint64_t> nextSerial{0};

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
        const bool empty = sqlite3_column_type(range, 0) == SQLITE_NULL;
        const sqlite3_int64 first = sqlite3_column_int64(range, 0), last = sqlite3_column_int64(range, 1);
        sqlite3_finalize(range);
        if (empty)
            continue;
        // Offsets from the first rowid, in unsigned arithmetic (rowids may be negative); at most 64 pieces.
        const auto width = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
        const std::uint64_t span = std::max<std::uint64_t>(kPieceRows, width / 64 + 1);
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
    std::vector<TextBlocks> texts(readers);
    if (QFileInfo(filePath).size() >= kHugePagesFrom) {
        for (TextBlocks& kept : texts)
            kept.useHugePages();
    }
    std::atomic<std::size_t> next{0};
    runShared(readers, [&](unsigned reader) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            loadFailure(nullptr);
        }
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
        sqlite3_busy_timeout(db, 10000);
        const std::vector<std::string_view> idKey{"_id"};
        std::vector<std::string_view> raw;
        std::string quotedId;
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
            const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(rows, sqlite3_finalize);
            sqlite3_bind_int64(rows, 1, piece.first);
            sqlite3_bind_int64(rows, 2, piece.last);
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
                const std::string_view id(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(rows, 0)));
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
                const std::string_view stored(
                    text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(rows, 1)));
                auto row = std::make_shared<Row>();
                quotedId.assign(1, '"').append(id).push_back('"');
                std::string_view keptId;
                if (topValues(stored, idKey, raw) && raw[0] == quotedId) {
                    row->text = texts[reader].keep(stored);
                    // The index's key is the id in the kept text.
                    keptId = row->text.substr(static_cast<std::size_t>(raw[0].data() - stored.data()) + 1, id.size());
                } else {
                    // The row's key is the record's identity, whatever the stored text says.
                    Json document = Json::parse(stored, nullptr, false);
                    if (!document.is_object())
                        continue;
                    document["_id"] = std::string(id);
                    row->own(dumpJson(document));
                    keptId = texts[reader].keep(id);
                }
                piece.rows.emplace_back(keptId, std::move(row));
            }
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
                pieces[at].rows = {};
            }
            state->tables[index] = std::move(table);
        }
    });
    state_ = std::move(state);
}

} // namespace mivora::server
