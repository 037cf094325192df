#include "clinic_store.h"

#include "api_error.h"
#include "iso_time.h"
#include "object_id.h"
#include "records.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace mivora::server {

namespace {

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

// Below this many records a search reads the records themselves.
constexpr std::size_t kColumnThreshold = 2000;
constexpr std::size_t kMaxColumnsPerTable = 24;
// Pattern searches over this many records are shared among worker threads.
constexpr std::size_t kParallelThreshold = 8000;
constexpr unsigned kMaxWorkers = 8;

unsigned workerCount()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
}

// Runs body(0 .. count-1), body(0) on this thread; the first exception is rethrown after all have ended.
template <class F> void runWorkers(unsigned count, F&& body)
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

} // namespace

ClinicStore::ClinicStore(std::string name, const QString& filePath)
    : name_(std::move(name))
{
    static std::atomic<int> counter{0};
    connectionName_ = QStringLiteral("clinic-%1-%2").arg(toQString(name_)).arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(filePath);
    if (!db.open())
        storageFailure(db.lastError());
    exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    for (const Model model : kAllModels) {
        exec(db,
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id TEXT PRIMARY KEY, doc TEXT NOT NULL)")
                .arg(tableName(model)));
    }
    exec(db,
        QStringLiteral("CREATE TABLE IF NOT EXISTS _outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "doc TEXT NOT NULL)"));
}

ClinicStore::~ClinicStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

ClinicStore::Collection& ClinicStore::collection(Model model) const
{
    Collection& c = collections_[static_cast<std::size_t>(model)];
    if (c.loaded)
        return c;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, doc FROM %1 ORDER BY rowid").arg(tableName(model))))
        storageFailure(query.lastError());
    while (query.next()) {
        const QByteArray text = query.value(1).toByteArray();
        Json document = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        const std::string id = query.value(0).toString().toStdString();
        if (!document.is_object() || c.byId.count(id))
            continue;
        // The row's key is the record's identity, whatever the stored text says.
        document["_id"] = id;
        c.byId.emplace(id, c.documents.size());
        c.documents.push_back(std::make_unique<Json>(std::move(document)));
    }
    c.loaded = true;
    return c;
}

std::vector<const Column*> ClinicStore::columnsFor(Model model, const Where& where) const
{
    Collection& c = collection(model);
    if (c.documents.size() < kColumnThreshold || where.fields().empty())
        return {};
    std::vector<const Column*> out;
    for (const auto& field : where.fields()) {
        auto it = c.columns.find(field);
        if (it == c.columns.end()) {
            if (c.columns.size() >= kMaxColumnsPerTable)
                c.columns.clear();
            const auto position = schemaOf(model).position(field);
            Column column;
            column.reserve(c.documents.size());
            for (const auto& document : c.documents)
                column.push_back(Cell::of(valueAt(*document, field, position)));
            it = c.columns.emplace(field, std::move(column)).first;
        }
        out.push_back(&it->second);
    }
    return out;
}

void ClinicStore::refreshColumns(Model model, Collection& c, std::size_t index) const
{
    const Json& document = *c.documents[index];
    for (auto& [field, column] : c.columns) {
        const Cell cell = Cell::of(valueAt(document, field, schemaOf(model).position(field)));
        if (index < column.size())
            column[index] = cell;
        else
            column.push_back(cell);
    }
}

std::vector<const Json*> ClinicStore::find(Model model, const Where& where, const std::vector<SortKey>& sort) const
{
    const Collection& c = collection(model);
    std::vector<const Json*> hits;
    if (where.matchesAll()) {
        hits.reserve(c.documents.size());
        for (const auto& document : c.documents)
            hits.push_back(document.get());
    } else if (const auto columns = columnsFor(model, where); !columns.empty()) {
        // Only reads happen meanwhile: the event loop's thread waits here for the workers.
        const std::size_t n = c.documents.size();
        const unsigned workers = n >= kParallelThreshold && where.usesEngine() ? workerCount() : 1;
        where.prepareWorkers(workers);
        std::vector<std::uint8_t> matched(n, 0);
        runWorkers(workers, [&](unsigned worker) {
            const Where::WorkerScope scope(worker);
            const std::size_t begin = n * worker / workers, end = n * (worker + 1) / workers;
            for (std::size_t i = begin; i < end; ++i)
                matched[i] = where.matches(*c.documents[i], i, columns) ? 1 : 0;
        });
        for (std::size_t i = 0; i < n; ++i) {
            if (matched[i])
                hits.push_back(c.documents[i].get());
        }
    } else {
        for (const auto& document : c.documents) {
            if (where.matches(*document))
                hits.push_back(document.get());
        }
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
        for (const auto& document : collection(model).documents) {
            if (where.matches(*document))
                return document.get();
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
    const Collection& c = collection(model);
    const auto it = c.byId.find(std::string(id));
    return it == c.byId.end() ? nullptr : c.documents[it->second].get();
}

std::size_t ClinicStore::count(Model model, const Where& where) const
{
    const Collection& c = collection(model);
    if (where.matchesAll())
        return c.documents.size();
    const auto columns = columnsFor(model, where);
    std::size_t matched = 0;
    for (std::size_t i = 0; i < c.documents.size(); ++i) {
        if (columns.empty() ? where.matches(*c.documents[i]) : where.matches(*c.documents[i], i, columns))
            ++matched;
    }
    return matched;
}

std::size_t ClinicStore::count(Model model, const Json& where) const
{
    return count(model, Where::compile(model, where));
}

void ClinicStore::validate(Model model, const Json& document) const
{
    const std::string& id = document["_id"].get_ref<const std::string&>();
    const Json* status = memberOf(document, "status");
    const bool live = !(status && *status == Json(0));
    for (const FieldRule& rule : schemaOf(model).fields()) {
        const Json* value = memberOf(document, rule.key);
        if (rule.kind == Kind::Reference || rule.kind == Kind::OptionalReference) {
            if (rule.kind == Kind::OptionalReference && (!value || value->is_null()))
                continue;
            if (!value || !value->is_string() || !get(*rule.target, value->get_ref<const std::string&>()))
                throwValidation("Invalid " + rule.key);
        }
        if (rule.unique && live && value && !(value->is_string() && value->get_ref<const std::string&>().empty())) {
            for (const auto& other : collection(model).documents) {
                const Json* otherStatus = memberOf(*other, "status");
                if ((otherStatus && *otherStatus == Json(0)) || (*other)["_id"] == id)
                    continue;
                const Json* otherValue = memberOf(*other, rule.key);
                if (otherValue && *otherValue == *value)
                    throwValidation(rule.key + " Already Exists");
            }
        }
    }
}

void ClinicStore::writeRow(Model model, const std::string& id, const Json& document, bool isNew)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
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

Json ClinicStore::insert(Model model, const Json& values)
{
    const std::string now = isoNow();
    Json document = completeDocument(model, coerceFields(model, values, {ValueSource::Trusted, true}), now);
    Collection& c = collection(model);
    Json& id = document["_id"];
    if (!id.is_string() || !isObjectId(id.get_ref<const std::string&>())) {
        id = newObjectId();
    } else if (c.byId.count(id.get<std::string>())) {
        throwValidation("_id Already Exists");
    }
    validate(model, document);
    const std::string idText = id.get<std::string>();
    writeRow(model, idText, document, true);
    if (transactionDepth_ > 0)
        undo_.push_back({model, idText, std::nullopt});
    c.byId.emplace(idText, c.documents.size());
    c.documents.push_back(std::make_unique<Json>(document));
    refreshColumns(model, c, c.documents.size() - 1);
    return document;
}

Json ClinicStore::update(Model model, std::string_view id, const Json& values)
{
    Collection& c = collection(model);
    const auto it = c.byId.find(std::string(id));
    if (it == c.byId.end())
        throwNotFound("Record Not Found");
    Json& stored = *c.documents[it->second];
    Json changes = coerceFields(model, values, {ValueSource::Trusted, false});
    changes.erase("_id");
    changes.erase("createdAt");
    Json document = stored;
    for (auto change = changes.begin(); change != changes.end(); ++change)
        document[change.key()] = change.value();
    if (!changes.contains("updatedAt"))
        document["updatedAt"] = isoNow();
    validate(model, document);
    writeRow(model, std::string(id), document, false);
    if (transactionDepth_ > 0)
        undo_.push_back({model, std::string(id), stored});
    stored = std::move(document);
    refreshColumns(model, c, it->second);
    return stored;
}

std::size_t ClinicStore::updateWhere(Model model, const Where& where, const Json& values)
{
    std::vector<std::string> ids;
    for (const Json* document : find(model, where))
        ids.push_back((*document)["_id"].get<std::string>());
    transaction([&] {
        for (const auto& id : ids)
            update(model, id, values);
    });
    return ids.size();
}

void ClinicStore::begin()
{
    if (transactionDepth_++ > 0)
        return;
    transactionFailed_ = false;
    undo_.clear();
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.transaction()) {
        transactionDepth_ = 0;
        storageFailure(db.lastError());
    }
}

void ClinicStore::commit()
{
    if (--transactionDepth_ > 0)
        return;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (transactionFailed_ || !db.commit()) {
        transactionDepth_ = 1;
        rollback();
        throwServerError("Storage Failure");
    }
    undo_.clear();
}

void ClinicStore::rollback()
{
    if (--transactionDepth_ > 0) {
        transactionFailed_ = true;
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    db.rollback();
    std::array<bool, kAllModels.size()> removed{};
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
        Collection& c = collections_[static_cast<std::size_t>(undo->model)];
        c.columns.clear();
        const auto it = c.byId.find(undo->id);
        if (it == c.byId.end())
            continue;
        if (undo->before) {
            *c.documents[it->second] = std::move(*undo->before);
        } else {
            c.documents[it->second].reset();
            c.byId.erase(it);
            removed[static_cast<std::size_t>(undo->model)] = true;
        }
    }
    for (std::size_t m = 0; m < removed.size(); ++m) {
        if (!removed[m])
            continue;
        Collection& c = collections_[m];
        c.documents.erase(std::remove(c.documents.begin(), c.documents.end(), nullptr), c.documents.end());
        c.byId.clear();
        for (std::size_t i = 0; i < c.documents.size(); ++i)
            c.byId.emplace((*c.documents[i])["_id"].get<std::string>(), i);
    }
    undo_.clear();
    transactionFailed_ = false;
}

void ClinicStore::appendOutbox(const Json& message)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO _outbox (doc) VALUES (?)"));
    query.addBindValue(toQString(dumpJson(message)));
    if (!query.exec())
        storageFailure(query.lastError());
}

std::vector<Json> ClinicStore::outbox() const
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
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
