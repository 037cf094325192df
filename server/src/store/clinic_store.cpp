/*
 * Serves one clinic's records from states held in memory and writes each change through to SQLite.
 * A read goes to the state pinned for its thread, so a request keeps seeing one state, and the
 * documents it is handed as raw pointers are kept alive in the pins or in the open transaction. A
 * write works on a copy of the newest state, copies a table at its first change, and becomes
 * visible to other threads when commit publishes the copy after the database has committed. Nested
 * begin and commit calls only count depth; one nested rollback makes the whole transaction fail.
 */
#include "store/clinic_store.h"

#include "base/api_error.h"
#include "base/iso_time.h"
#include "base/object_id.h"
#include "rules/records.h"
#include "store/store_sql.h"
#include "store/table.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <thread>

namespace mivora::server {

// Table names come from the fixed model list only.
QString tableName(Model model)
{
    // An identifier cannot be bound as a value, so the name goes into the statement text, in
    // quotes.
    return QLatin1Char('"') + toQString(modelName(model)) + QLatin1Char('"');
}

[[noreturn]] void storageFailure(const QSqlError& error)
{
    // The database's own text goes to the log only; the error thrown on carries a general message.
    qWarning("clinic_server: storage failure: %s", qPrintable(error.text()));
    throwServerError("Storage Failure");
}

void exec(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        storageFailure(query.lastError());
}

namespace {

// What one thread keeps alive for its readers. The maps are keyed by a store's serial, as a thread
// may read several clinics.
struct Pins {
    // Depth of nested RequestPins on this thread; zero means no request is running.
    int scopes = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<const ClinicStore::State>> current;
    // Held as pointers to void so that documents, rows and whole states can share one list.
    std::vector<std::shared_ptr<const void>> kept;
    // Outside a request: documents read from each store's pinned state, dropped when the pin moves on.
    std::unordered_map<std::uint64_t, std::vector<std::shared_ptr<const void>>> outside;
};

Pins& threadPins()
{
    // One instance per thread, so the pins need no lock, and a pin made on one thread has no
    // effect on another.
    thread_local Pins pins;
    return pins;
}

} // namespace

ClinicStore::RequestPins::RequestPins()
{
    Pins& pins = threadPins();
    // A state pinned outside a request on this thread (the start's seeding) gives way to the newest.
    if (pins.scopes++ == 0)
        pins.current.clear();
}

// Pointers read during a request end here, with the outermost scope; an inner scope only counts
// down.
ClinicStore::RequestPins::~RequestPins()
{
    Pins& pins = threadPins();
    if (--pins.scopes == 0) {
        pins.current.clear();
        pins.kept.clear();
    }
}

const Json* ClinicStore::Found::get() const
{
    // The document is fetched when asked for, not when the row is found, so a caller that only
    // needs the number of hits reads none.
    return store_->read(*row_);
}

// Reaches the calling thread's pins only; entries of other threads hold shared pointers of their
// own.
ClinicStore::~ClinicStore()
{
    Pins& pins = threadPins();
    pins.current.erase(serial_);
    pins.outside.erase(serial_);
}

std::shared_ptr<const ClinicStore::State> ClinicStore::latest() const
{
    // The lock covers just the copying of the pointer. The caller's copy then keeps that state
    // alive, however many commits follow.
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
    // The writer is compared first because transaction_ is not atomic: a thread that is not the
    // writer must not look at it. begin sets transaction_ before writer_ for the same reason.
    return writer_.load() == std::this_thread::get_id() && transaction_;
}

const ClinicStore::State& ClinicStore::view() const
{
    // The writing thread reads its own uncommitted changes; other threads stay on published
    // states.
    if (inTransaction())
        return *transaction_->working;
    Pins& pins = threadPins();
    auto& pinned = pins.current[serial_];
    // Within a request the first read pins the newest state and later reads reuse it. Outside one,
    // each call moves the pin to the newest state, and documents read from the former state are
    // dropped if it changed. A pointer read outside a request therefore lasts only until this
    // thread next looks at a store that has changed since.
    if (pins.scopes == 0 || !pinned) {
        auto now = latest();
        if (pins.scopes == 0 && now != pinned)
            pins.outside.erase(serial_);
        pinned = std::move(now);
    }
    return *pinned;
}

const Json* ClinicStore::read(const Row& row) const
{
    auto document = row.document();
    // Taken before the move below, which leaves `document` empty.
    const Json* out = document.get();
    keepRead(std::move(document));
    return out;
}

void ClinicStore::keepRead(std::shared_ptr<const Json> document) const
{
    // Documents read in a transaction are held by it first; commit or rollback hands them on to
    // the thread's pins, so they outlive the transaction.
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
    // The hits are row positions in the table, and returning true lets the search go on to the
    // next match.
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

// Without a sort this is the first match in search order, and the search stops there. With a sort
// all matches must be found before the first can be known. Null when nothing matches.
const Json* ClinicStore::findOne(Model model, const Where& where, const std::vector<SortKey>& sort) const
{
    if (sort.empty()) {
        const Table& table = view().table(model);
        const Row* first = nullptr;
        table.search(where, [&](std::size_t i) {
            first = table.rows[i].get();
            // False ends the search; going on would leave `first` at the last match.
            return false;
        });
        return first ? read(*first) : nullptr;
    }
    // Only the front row is used, so one place in order is enough.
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
    // A filter that matches everything is answered by the table's size, with no search.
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
    // nullopt means that the indexes give no answer, not that the page is empty: the table is too
    // small for them or they cannot serve this filter. The caller then has to search the ordinary
    // way.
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
            // The columns are fetched once per filter and reused while the same filter object,
            // told by its address, is asked about row after row. held_ owns the columns that
            // columns_ points into, so the two are replaced together.
            if (searched_ != &where) {
                held_.clear();
                columns_ = table_.columnsFor(where, held_);
                searched_ = &where;
            }
            // With no columns for the filter, the row's document is matched whole.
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

// Finds the highest number among the live records' texts in a field, or nullopt when none holds a
// number: live records with "7", "12" and "x" give 12. The answer is remembered in the table, so
// the scan runs once per field and not at each call.
std::optional<std::int64_t> ClinicStore::highestNumber(Model model, const std::string& field) const
{
    const Table& table = view().table(model);
    {
        // The lock is held for the lookup and again for the storing, not for the scan. Two threads
        // may scan at once; emplace then keeps the entry that came first.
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
        // A Complex cell does not hold its value, so the record's document decides in its place.
        if (value.type == Cell::Type::Complex || (*columns[0])[i].type == Cell::Type::Complex) {
            if (numberIn(*table.rows[i]->document(), field, number) && (!highest || number > *highest))
                highest = number;
        } else if (isLive((*columns[0])[i]) && value.type == Cell::Type::Text && isNumberText(value.text(), number)
            && (!highest || number > *highest)) {
            highest = number;
        }
    }
    const std::lock_guard<std::mutex> lock(table.highestMutex);
    table.highest.emplace(field, highest);
    return highest;
}

std::vector<std::string> ClinicStore::searchColumns(Model model) const
{
    const Table& table = view().table(model);
    std::vector<std::string> names;
    {
        // Another thread may be adding a column to the same table, so the names are copied under
        // the lock and sorted after it.
        const std::lock_guard<std::mutex> lock(table.columnsMutex);
        for (const auto& entry : table.columns)
            names.push_back(entry.first);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Counts the live records whose text in `field` gives `key` through keyOf. The first call counts
// every key of the field and stores the result under the field's name alone, so a field must come
// with the same keyOf each time; a later keyOf is not looked at. If three live records give keys
// a, a and b, asking for a returns 2, and b is then answered from the stored counts.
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
    std::vector<std::shared_ptr<const Column>> held;
    const auto columns = table.columnsOf({"status", field}, held);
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
    const std::size_t* count = holders.counts.find(key);
    // Read before the move below hands the counts to the table, since `count` points into them.
    const std::size_t answer = count ? *count : 0;
    const std::lock_guard<std::mutex> lock(table.highestMutex);
    table.holders.emplace(field, std::move(holders));
    return answer;
}

// Checks references and unique fields against the given state, which for insert and update is the
// working one, so records written earlier in the same transaction count. The document must already
// have a text _id.
void ClinicStore::validate(const State& state, Model model, const Json& document) const
{
    const std::string& id = document["_id"].get_ref<const std::string&>();
    const Json* status = memberOf(document, "status");
    // A missing status counts as live; only status 0 frees a record from the uniqueness check.
    const bool live = !(status && *status == Json(0));
    for (const FieldRule& rule : schemaOf(model).fields()) {
        const Json* value = memberOf(document, rule.key);
        if (rule.kind == Kind::Reference || rule.kind == Kind::OptionalReference) {
            // An optional reference may be missing or null, but any other value, an empty text
            // included, must name a record.
            if (rule.kind == Kind::OptionalReference && (!value || value->is_null()))
                continue;
            if (!value || !value->is_string() || !state.table(*rule.target).row(value->get_ref<const std::string&>()))
                throwValidation("Invalid " + rule.key);
        }
        // Empty texts are not compared, so several records may leave a unique field empty.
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
                    if ((otherStatusValue && *otherStatusValue == Json(0)) || (otherIdValue && *otherIdValue == id))
                        continue;
                    if (stored && *stored == *value)
                        throwValidation(rule.key + " Already Exists");
                    continue;
                }
                // Records with status 0 do not block a value, and neither does the record itself:
                // without the id test, an update that keeps its unique value would collide with
                // its own stored row.
                if ((otherStatus.type == Cell::Type::Integer && otherStatus.integer() == 0)
                    || (otherStatus.type == Cell::Type::Real && otherStatus.real() == 0)
                    || (otherId.type == Cell::Type::Text && otherId.text() == id))
                    continue;
                if (otherValue.type == Cell::Type::Text && value->is_string()) {
                    if (otherValue.text() == value->get_ref<const std::string&>())
                        throwValidation(rule.key + " Already Exists");
                    continue;
                }
                // A missing value cannot clash, nor can a text here, as the new value is then not
                // a text.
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
    // Values are bound by position, so their order must follow the question marks: id then doc for
    // the INSERT, doc then id for the UPDATE.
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

// Gives a table that this transaction may change. The working state starts out sharing its tables
// with the published one, so the first change to a model puts a copy in place, and later changes
// reuse that copy. Writing to the shared table instead would alter what other threads are reading.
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
    return transaction([&] {
        const std::string now = isoNow();
        Json document = completeDocument(model, coerceFields(model, values, {ValueSource::Trusted, true}), now);
        Json& id = document["_id"];
        // A well-formed id given by the caller is kept but must be unused; a missing or malformed
        // one is replaced by a new id.
        if (!id.is_string() || !isObjectId(id.get_ref<const std::string&>())) {
            id = newObjectId();
        } else if (transaction_->working->table(model).row(id.get_ref<const std::string&>())) {
            throwValidation("_id Already Exists");
        }
        validate(*transaction_->working, model, document);
        const std::string idText = id.get<std::string>();
        RowPointer row = rowOf(document);
        // The database is written before the table in memory, so a refused statement throws while
        // the working table is still unchanged.
        writeRow(model, idText, row->text, true);
        Table& table = writable(model);
        const std::size_t position = table.size();
        table.byId.insert_or_assign(texts_.keep(idText), position);
        table.write(position, nullptr, document, std::move(row));
        return document;
    });
}

Json ClinicStore::update(Model model, std::string_view id, const Json& values)
{
    return transaction([&] {
        const Table& current = transaction_->working->table(model);
        // A position at or past the table's end counts as no record.
        const std::size_t* found = current.byId.find(id);
        if (!found || *found >= current.size())
            throwNotFound("Record Not Found");
        const std::size_t position = *found;
        Json changes = coerceFields(model, values, {ValueSource::Trusted, false});
        // The id and the creation time stay as stored, even when the caller passes other values.
        changes.erase("_id");
        changes.erase("createdAt");
        RowPointer replaced = current.rows[position];
        const auto before = replaced->document();
        // Changes replace top-level keys; keys not named in them keep their stored values.
        Json document = *before;
        for (auto change = changes.begin(); change != changes.end(); ++change)
            document[change.key()] = change.value();
        // An updatedAt given by the caller stands; otherwise the time of the write is set.
        if (!changes.contains("updatedAt"))
            document["updatedAt"] = isoNow();
        validate(*transaction_->working, model, document);
        RowPointer row = rowOf(document);
        writeRow(model, std::string(id), row->text, false);
        Table& table = writable(model);
        table.write(position, before.get(), document, std::move(row));
        // The working table has just let go of this row, and rows or documents found earlier in
        // the transaction may still refer to it.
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
            // The same address means the same document, which needs no second match; the pins
            // still hold the one seen, so its address cannot pass to another. If A, B and C were
            // found and another write changed B so that it no longer matches, B is skipped and the
            // result is 2.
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
        // A nested begin joins the running transaction: after two begins the first commit only
        // counts down and the second one writes.
        ++transaction_->depth;
        return;
    }
    // Stays locked until the outermost commit or rollback, which must run on this same thread, as
    // the connection and writer_ belong to it.
    writeMutex_.lock();
    auto transaction = std::make_unique<Transaction>();
    // Copied from the newest state and not from the request's pinned one, and only under the write
    // lock; otherwise a commit made in between would be lost when this copy is published.
    transaction->working = std::make_shared<State>(*latest());
    QSqlDatabase db;
    try {
        db = connections_.get();
    } catch (...) {
        writeMutex_.unlock();
        throw;
    }
    if (!db.transaction()) {
        // No commit or rollback follows a begin that failed, so the lock is given back here.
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
    // A nested rollback leaves `failed` set, so its changes cannot be committed by an outer caller
    // that goes on regardless.
    if (transaction_->failed || !db.commit()) {
        // The count is already at zero here; setting it to 1 lets rollback count down to the
        // outermost level and undo everything.
        transaction_->depth = 1;
        rollback();
        throwServerError("Storage Failure");
    }
    std::shared_ptr<const State> published = std::move(transaction_->working);
    // Published only after the database has committed, so other threads do not see changes that
    // could still fail.
    publish(published);
    Pins& pins = threadPins();
    auto& pinned = pins.current[serial_];
    if (pins.scopes > 0) {
        // The request's pin moves on to its own result. The former state is kept, as rows and
        // documents read from it earlier in the request are still in use.
        if (pinned)
            pins.kept.push_back(pinned);
        for (auto& kept : transaction_->kept)
            pins.kept.push_back(std::move(kept));
    } else {
        // Outside a request, documents read before the transaction are dropped as the pin moves,
        // while those read or replaced within it are held until the next move.
        auto& outside = pins.outside[serial_];
        if (pinned != published)
            outside.clear();
        for (auto& kept : transaction_->kept)
            outside.push_back(std::move(kept));
    }
    pinned = std::move(published);
    transaction_.reset();
    writer_ = std::thread::id();
    // Unlocked last: the next writer must find transaction_ empty and writer_ cleared.
    writeMutex_.unlock();
}

void ClinicStore::rollback()
{
    if (--transaction_->depth > 0) {
        // Only the outermost level can undo the database, so an inner rollback just marks the
        // transaction; statements after it still run, but the last commit will throw.
        transaction_->failed = true;
        return;
    }
    QSqlDatabase db = connections_.get();
    db.rollback();
    Pins& pins = threadPins();
    if (pins.scopes > 0) {
        for (auto& kept : transaction_->kept)
            pins.kept.push_back(std::move(kept));
        // Rows found during the transaction may exist only in the abandoned state, so it is kept
        // until the request ends.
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
    // A name that was never stored reads as 0.
    return query.next() ? query.value(0).toLongLong() : 0;
}

void ClinicStore::raiseMark(const std::string& name, std::int64_t value)
{
    QSqlQuery query(connections_.get());
    // A mark only rises: with 9 stored, raising to 5 leaves 9 and raising to 12 stores 12. The
    // comparison is made inside the statement, so no separate read is needed before it.
    query.prepare(QStringLiteral("INSERT INTO _marks (name, value) VALUES (?, ?) "
                                 "ON CONFLICT (name) DO UPDATE SET value = max(value, excluded.value)"));
    query.addBindValue(toQString(name));
    query.addBindValue(static_cast<qint64>(value));
    if (!query.exec())
        storageFailure(query.lastError());
}

void ClinicStore::appendOutbox(const Json& message)
{
    // Joins a transaction already open on this thread, so the message is stored together with the
    // record changes around it or not at all.
    transaction([&] {
        QSqlDatabase db = connections_.get();
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO _outbox (doc) VALUES (?)"));
        query.addBindValue(toQString(dumpJson(message)));
        if (!query.exec())
            storageFailure(query.lastError());
    });
}

// Reads the database itself and not the pinned state, in the order of seq.
std::vector<Json> ClinicStore::outbox() const
{
    QSqlDatabase db = connections_.get();
    QSqlQuery query(db);
    std::vector<Json> out;
    if (!query.exec(QStringLiteral("SELECT doc FROM _outbox ORDER BY seq")))
        storageFailure(query.lastError());
    while (query.next()) {
        const QByteArray text = query.value(0).toByteArray();
        // Parsing is told not to throw; a row that is not valid JSON comes back discarded and is
        // left out of the list.
        Json message = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        if (!message.is_discarded())
            out.push_back(std::move(message));
    }
    return out;
}

} // namespace mivora::server
