#include "clinic_store.h"

#include "api_error.h"
#include "iso_time.h"
#include "object_id.h"
#include "records.h"
#include "shared_tables.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <thread>

namespace mivora::server {

namespace {

constexpr std::size_t kModelCount = kAllModels.size();

// Table names come from the fixed model list only.
QString tableName(Model model)
{
    return QLatin1Char('"') + toQString(modelName(model)) + QLatin1Char('"');
}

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
    QSqlQuery columns(db);
    if (!columns.exec(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('_requestKeys') WHERE name = 'member'")))
        storageFailure(columns.lastError());
    if (columns.next() && columns.value(0).toInt() == 0) {
        exec(db, QStringLiteral("ALTER TABLE _requestKeys ADD COLUMN member TEXT NOT NULL DEFAULT ''"));
        exec(db, QStringLiteral("ALTER TABLE _requestKeys ADD COLUMN bytes INTEGER NOT NULL DEFAULT 0"));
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
    oldest.prepare(QStringLiteral("SELECT requestKey, bytes FROM _requestKeys") + scope
        + QStringLiteral(" ORDER BY keptAt, rowid"));
    if (member)
        oldest.addBindValue(toQString(*member));
    if (!oldest.exec())
        storageFailure(oldest.lastError());
    QStringList gone;
    while ((count > replies || total > bytes) && oldest.next()) {
        gone.push_back(oldest.value(0).toString());
        total -= oldest.value(1).toLongLong();
        --count;
    }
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
constexpr std::size_t kColumnThreshold = 2000;
constexpr std::size_t kMaxColumnsPerTable = 24;
// Pattern searches over this many records are shared among helper threads.
constexpr std::size_t kParallelThreshold = 8000;
constexpr unsigned kMaxHelpers = 4;

unsigned helperCount()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxHelpers);
}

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

std::atomic<std::uint64_t> nextSerial{0};

// Whether a live record's field counts in highestNumber, and for which number.
bool numberIn(const Json& document, const std::string& field, std::int64_t& number)
{
    const Json* status = memberOf(document, "status");
    const Json* value = memberOf(document, field);
    if (!status || *status != Json(1) || !value || !value->is_string())
        return false;
    bool isNumber = false;
    number = toQString(value->get_ref<const std::string&>()).toLongLong(&isNumber);
    return isNumber;
}

// The text of a live record's field, when it has one.
const std::string* liveTextIn(const Json& document, const std::string& field)
{
    const Json* status = memberOf(document, "status");
    const Json* value = memberOf(document, field);
    if (!status || *status != Json(1) || !value || !value->is_string())
        return nullptr;
    return &value->get_ref<const std::string&>();
}

} // namespace

// A table's versions share their documents and index: a write copies a few small nodes, whatever the size.
struct ClinicStore::Table {
    SharedList<std::shared_ptr<const Json>> documents;
    SharedMap<std::size_t> byId;
    // Values of the fields searched in large tables, one cell per document; made on first use per version.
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

    Table() = default;
    Table(const Table& other)
        : documents(other.documents)
        , byId(other.byId)
    {
        const std::lock_guard<std::mutex> lock(other.highestMutex);
        highest = other.highest;
        holders = other.holders;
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

    const Json* get(std::string_view id) const
    {
        const std::size_t* position = byId.find(id);
        return !position || *position >= documents.size() ? nullptr : documents[*position].get();
    }

    // The columns of the where's fields when the table is large enough to gain from them; empty otherwise.
    // `held` keeps them alive while a later search may clear the cache.
    std::vector<const Column*> columnsFor(
        Model model, const Where& where, std::vector<std::shared_ptr<const Column>>& held) const
    {
        if (documents.size() < kColumnThreshold || where.fields().empty())
            return {};
        const std::lock_guard<std::mutex> lock(columnsMutex);
        std::vector<const Column*> out;
        for (const auto& field : where.fields()) {
            auto it = columns.find(field);
            if (it == columns.end()) {
                if (columns.size() >= kMaxColumnsPerTable)
                    columns.clear();
                const auto position = schemaOf(model).position(field);
                auto column = std::make_shared<Column>();
                column->reserve(documents.size());
                documents.forEach([&](std::size_t, const std::shared_ptr<const Json>& document) {
                    column->push_back(Cell::of(valueAt(*document, field, position)));
                });
                it = columns.emplace(field, std::move(column)).first;
            }
            held.push_back(it->second);
            out.push_back(it->second.get());
        }
        return out;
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
    // Documents replaced by this transaction: pointers to them stay valid until the request ends.
    std::vector<std::shared_ptr<const Json>> replaced;
};

namespace {

struct Pins {
    int scopes = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<const ClinicStore::State>> current;
    std::vector<std::shared_ptr<const void>> kept;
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
    Pins& pins = threadPins();
    if (--pins.scopes == 0) {
        pins.current.clear();
        pins.kept.clear();
    }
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
    prepareKeptReplies(db);
    auto state = std::make_shared<State>();
    for (const Model model : kAllModels) {
        auto table = std::make_shared<Table>();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT id, doc FROM %1 ORDER BY rowid").arg(tableName(model))))
            storageFailure(query.lastError());
        while (query.next()) {
            const QByteArray text = query.value(1).toByteArray();
            Json document = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
            const std::string id = query.value(0).toString().toStdString();
            if (!document.is_object() || table->byId.find(id))
                continue;
            // The row's key is the record's identity, whatever the stored text says.
            document["_id"] = id;
            table->byId.insert_or_assign(id, table->documents.size());
            table->documents.push_back(std::make_shared<const Json>(std::move(document)));
        }
        state->tables[static_cast<std::size_t>(model)] = std::move(table);
    }
    state_ = std::move(state);
}

ClinicStore::~ClinicStore()
{
    threadPins().current.erase(serial_);
}

std::shared_ptr<const ClinicStore::State> ClinicStore::latest() const
{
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
    return writer_.load() == std::this_thread::get_id() && transaction_;
}

const ClinicStore::State& ClinicStore::view() const
{
    if (inTransaction())
        return *transaction_->working;
    Pins& pins = threadPins();
    auto& pinned = pins.current[serial_];
    if (pins.scopes == 0 || !pinned)
        pinned = latest();
    return *pinned;
}

std::vector<const Json*> ClinicStore::find(Model model, const Where& where, const std::vector<SortKey>& sort) const
{
    const Table& table = view().table(model);
    const auto& documents = table.documents;
    std::vector<const Json*> hits;
    std::vector<std::shared_ptr<const Column>> held;
    if (where.matchesAll()) {
        hits.reserve(documents.size());
        documents.forEach(
            [&](std::size_t, const std::shared_ptr<const Json>& document) { hits.push_back(document.get()); });
    } else if (const auto columns = table.columnsFor(model, where, held); !columns.empty()) {
        const std::size_t n = documents.size();
        const unsigned helpers = n >= kParallelThreshold && where.usesEngine() ? helperCount() : 1;
        std::vector<std::uint8_t> matched(n, 0);
        runShared(helpers, [&](unsigned helper) {
            const std::size_t begin = n * helper / helpers, end = n * (helper + 1) / helpers;
            documents.forEach(begin, end, [&](std::size_t i, const std::shared_ptr<const Json>& document) {
                matched[i] = where.matches(*document, i, columns) ? 1 : 0;
            });
        });
        documents.forEach([&](std::size_t i, const std::shared_ptr<const Json>& document) {
            if (matched[i])
                hits.push_back(document.get());
        });
    } else {
        documents.forEach([&](std::size_t, const std::shared_ptr<const Json>& document) {
            if (where.matches(*document))
                hits.push_back(document.get());
        });
    }
    if (sort.empty() || hits.size() < 2)
        return hits;

    // Sort keys are read once per document, then compared; ties go by "_id" in the first key's direction.
    const std::size_t width = sort.size() + 1;
    std::vector<const Json*> keys(hits.size() * width);
    const auto idPosition = schemaOf(model).position("_id");
    for (std::size_t i = 0; i < hits.size(); ++i) {
        for (std::size_t j = 0; j < sort.size(); ++j)
            keys[i * width + j] = valueAt(*hits[i], sort[j].path, sort[j].position);
        keys[i * width + sort.size()] = valueAt(*hits[i], "_id", idPosition);
    }
    std::vector<std::size_t> order(hits.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (std::size_t j = 0; j < sort.size(); ++j) {
            const int c = compareValues(keys[a * width + j], keys[b * width + j]) * sort[j].direction;
            if (c != 0)
                return c < 0;
        }
        return compareValues(keys[a * width + sort.size()], keys[b * width + sort.size()]) * sort.front().direction < 0;
    });
    std::vector<const Json*> sorted;
    sorted.reserve(hits.size());
    for (const std::size_t i : order)
        sorted.push_back(hits[i]);
    return sorted;
}

std::vector<const Json*> ClinicStore::find(Model model, const Json& where, const std::vector<SortKey>& sort) const
{
    return find(model, Where::compile(model, where), sort);
}

const Json* ClinicStore::findOne(Model model, const Where& where, const std::vector<SortKey>& sort) const
{
    if (sort.empty()) {
        const auto& documents = view().table(model).documents;
        for (std::size_t i = 0; i < documents.size(); ++i) {
            if (where.matches(*documents[i]))
                return documents[i].get();
        }
        return nullptr;
    }
    const auto hits = find(model, where, sort);
    return hits.empty() ? nullptr : hits.front();
}

const Json* ClinicStore::findOne(Model model, const Json& where, const std::vector<SortKey>& sort) const
{
    return findOne(model, Where::compile(model, where), sort);
}

const Json* ClinicStore::get(Model model, std::string_view id) const
{
    return view().table(model).get(id);
}

std::size_t ClinicStore::count(Model model, const Where& where) const
{
    const Table& table = view().table(model);
    if (where.matchesAll())
        return table.documents.size();
    std::vector<std::shared_ptr<const Column>> held;
    const auto columns = table.columnsFor(model, where, held);
    std::size_t matched = 0;
    table.documents.forEach([&](std::size_t i, const std::shared_ptr<const Json>& document) {
        if (columns.empty() ? where.matches(*document) : where.matches(*document, i, columns))
            ++matched;
    });
    return matched;
}

std::size_t ClinicStore::count(Model model, const Json& where) const
{
    return count(model, Where::compile(model, where));
}

std::optional<std::int64_t> ClinicStore::highestNumber(Model model, const std::string& field) const
{
    const Table& table = view().table(model);
    {
        const std::lock_guard<std::mutex> lock(table.highestMutex);
        if (const auto it = table.highest.find(field); it != table.highest.end())
            return it->second;
    }
    std::optional<std::int64_t> highest;
    table.documents.forEach([&](std::size_t, const std::shared_ptr<const Json>& document) {
        std::int64_t number = 0;
        if (numberIn(*document, field, number) && (!highest || number > *highest))
            highest = number;
    });
    const std::lock_guard<std::mutex> lock(table.highestMutex);
    table.highest.emplace(field, highest);
    return highest;
}

std::size_t ClinicStore::liveHolders(Model model, const std::string& field, const std::string& key, KeyOf keyOf) const
{
    const Table& table = view().table(model);
    {
        const std::lock_guard<std::mutex> lock(table.highestMutex);
        if (const auto it = table.holders.find(field); it != table.holders.end()) {
            const std::size_t* held = it->second.counts.find(key);
            return held ? *held : 0;
        }
    }
    Table::Holders holders{keyOf, {}};
    table.documents.forEach([&](std::size_t, const std::shared_ptr<const Json>& document) {
        if (const std::string* text = liveTextIn(*document, field)) {
            const std::string textKey = keyOf(*text);
            const std::size_t* held = holders.counts.find(textKey);
            holders.counts.insert_or_assign(textKey, held ? *held + 1 : 1);
        }
    });
    const std::size_t* held = holders.counts.find(key);
    const std::size_t answer = held ? *held : 0;
    const std::lock_guard<std::mutex> lock(table.highestMutex);
    table.holders.emplace(field, std::move(holders));
    return answer;
}

void ClinicStore::validate(const State& state, Model model, const Json& document) const
{
    const std::string& id = document["_id"].get_ref<const std::string&>();
    const Json* status = memberOf(document, "status");
    const bool live = !(status && *status == Json(0));
    for (const FieldRule& rule : schemaOf(model).fields()) {
        const Json* value = memberOf(document, rule.key);
        if (rule.kind == Kind::Reference || rule.kind == Kind::OptionalReference) {
            if (rule.kind == Kind::OptionalReference && (!value || value->is_null()))
                continue;
            if (!value || !value->is_string() || !state.table(*rule.target).get(value->get_ref<const std::string&>()))
                throwValidation("Invalid " + rule.key);
        }
        if (rule.unique && live && value && !(value->is_string() && value->get_ref<const std::string&>().empty())) {
            state.table(model).documents.forEach([&](std::size_t, const std::shared_ptr<const Json>& other) {
                const Json* otherStatus = memberOf(*other, "status");
                if ((otherStatus && *otherStatus == Json(0)) || (*other)["_id"] == id)
                    return;
                const Json* otherValue = memberOf(*other, rule.key);
                if (otherValue && *otherValue == *value)
                    throwValidation(rule.key + " Already Exists");
            });
        }
    }
}

void ClinicStore::writeRow(Model model, const std::string& id, const Json& document, bool isNew)
{
    QSqlDatabase db = connections_.get();
    QSqlQuery query(db);
    query.prepare(isNew ? QStringLiteral("INSERT INTO %1 (id, doc) VALUES (?, ?)").arg(tableName(model))
                        : QStringLiteral("UPDATE %1 SET doc = ? WHERE id = ?").arg(tableName(model)));
    const QString idText = toQString(id);
    const QString docText = toQString(dumpJson(document));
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

ClinicStore::Table& ClinicStore::writable(Model model)
{
    const auto index = static_cast<std::size_t>(model);
    Transaction& t = *transaction_;
    if (!t.owned[index]) {
        auto copy = std::make_shared<Table>(*t.working->tables[index]);
        t.owned[index] = copy.get();
        t.working->tables[index] = std::move(copy);
    }
    Table& table = *t.owned[index];
    // Columns of this version would show values from before the write.
    const std::lock_guard<std::mutex> lock(table.columnsMutex);
    table.columns.clear();
    return table;
}

Json ClinicStore::insert(Model model, const Json& values)
{
    return transaction([&] {
        const std::string now = isoNow();
        Json document = completeDocument(model, coerceFields(model, values, {ValueSource::Trusted, true}), now);
        Json& id = document["_id"];
        if (!id.is_string() || !isObjectId(id.get_ref<const std::string&>())) {
            id = newObjectId();
        } else if (transaction_->working->table(model).get(id.get_ref<const std::string&>())) {
            throwValidation("_id Already Exists");
        }
        validate(*transaction_->working, model, document);
        const std::string idText = id.get<std::string>();
        writeRow(model, idText, document, true);
        Table& table = writable(model);
        table.noteWrite(nullptr, document);
        table.byId.insert_or_assign(idText, table.documents.size());
        table.documents.push_back(std::make_shared<const Json>(document));
        return document;
    });
}

Json ClinicStore::update(Model model, std::string_view id, const Json& values)
{
    return transaction([&] {
        const Table& current = transaction_->working->table(model);
        const std::size_t* found = current.byId.find(id);
        if (!found || *found >= current.documents.size())
            throwNotFound("Record Not Found");
        const std::size_t position = *found;
        Json changes = coerceFields(model, values, {ValueSource::Trusted, false});
        changes.erase("_id");
        changes.erase("createdAt");
        Json document = *current.documents[position];
        for (auto change = changes.begin(); change != changes.end(); ++change)
            document[change.key()] = change.value();
        if (!changes.contains("updatedAt"))
            document["updatedAt"] = isoNow();
        validate(*transaction_->working, model, document);
        writeRow(model, std::string(id), document, false);
        Table& table = writable(model);
        table.noteWrite(table.documents[position].get(), document);
        transaction_->replaced.push_back(table.documents[position]);
        table.documents.set(position, std::make_shared<const Json>(document));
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
            if (!current || (current != seen && !where.matches(*current)))
                continue;
            update(model, id, values);
            ++changed;
        }
        return changed;
    });
}

void ClinicStore::begin()
{
    if (inTransaction()) {
        ++transaction_->depth;
        return;
    }
    writeMutex_.lock();
    auto transaction = std::make_unique<Transaction>();
    transaction->working = std::make_shared<State>(*latest());
    QSqlDatabase db;
    try {
        db = connections_.get();
    } catch (...) {
        writeMutex_.unlock();
        throw;
    }
    if (!db.transaction()) {
        writeMutex_.unlock();
        storageFailure(db.lastError());
    }
    transaction_ = std::move(transaction);
    writer_ = std::this_thread::get_id();
}

void ClinicStore::commit()
{
    if (--transaction_->depth > 0)
        return;
    QSqlDatabase db = connections_.get();
    if (transaction_->failed || !db.commit()) {
        transaction_->depth = 1;
        rollback();
        throwServerError("Storage Failure");
    }
    std::shared_ptr<const State> published = std::move(transaction_->working);
    publish(published);
    Pins& pins = threadPins();
    auto& pinned = pins.current[serial_];
    if (pins.scopes > 0) {
        if (pinned)
            pins.kept.push_back(pinned);
        for (auto& document : transaction_->replaced)
            pins.kept.push_back(std::move(document));
    }
    pinned = std::move(published);
    transaction_.reset();
    writer_ = std::thread::id();
    writeMutex_.unlock();
}

void ClinicStore::rollback()
{
    if (--transaction_->depth > 0) {
        transaction_->failed = true;
        return;
    }
    QSqlDatabase db = connections_.get();
    db.rollback();
    Pins& pins = threadPins();
    if (pins.scopes > 0) {
        for (auto& document : transaction_->replaced)
            pins.kept.push_back(std::move(document));
        if (transaction_->working)
            pins.kept.push_back(std::move(transaction_->working));
    }
    transaction_.reset();
    writer_ = std::thread::id();
    writeMutex_.unlock();
}

std::optional<ClinicStore::KeptReply> ClinicStore::keptReply(const std::string& member, const std::string& key) const
{
    QSqlDatabase db = connections_.get();
    QSqlQuery query(db);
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
    const auto bytes = static_cast<std::int64_t>(rowKey.size() + reply.fingerprint.size() + reply.text.size());
    if (bounds.memberReplies < 1 || bounds.clinicReplies < 1 || bytes > bounds.memberBytes
        || bytes > bounds.clinicBytes)
        return;
    QSqlQuery query(db);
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
    trimKeptReplies(db, &member, bounds.memberReplies, bounds.memberBytes);
    trimKeptReplies(db, nullptr, bounds.clinicReplies, bounds.clinicBytes);
}

void ClinicStore::appendOutbox(const Json& message)
{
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
    if (!query.exec(QStringLiteral("SELECT doc FROM _outbox ORDER BY seq")))
        storageFailure(query.lastError());
    while (query.next()) {
        const QByteArray text = query.value(0).toByteArray();
        Json message = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        if (!message.is_discarded())
            out.push_back(std::move(message));
    }
    return out;
}

} // namespace mivora::server
