#pragma once

#include "json_util.h"
#include "models.h"
#include "query.h"

#include <QSqlDatabase>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mivora::server {

// One clinic's database: one SQLite file, one table per model holding each record as JSON text, read
// through an in-memory copy of every table (loaded on first use, written through on every change).
// Single-threaded: the server runs every request on its one event loop, so a request's reads and writes
// are never interleaved with another's.
class ClinicStore {
public:
    ClinicStore(std::string name, const QString& filePath);
    ~ClinicStore();
    ClinicStore(const ClinicStore&) = delete;
    ClinicStore& operator=(const ClinicStore&) = delete;

    const std::string& name() const { return name_; }

    // Reads return stored documents (unpopulated, internal keys included); the pointers stay valid until
    // the next write to this store. Without a sort, documents come in insertion order.
    std::vector<const Json*> find(Model model, const Where& where = {}, const std::vector<SortKey>& sort = {}) const;
    std::vector<const Json*> find(Model model, const Json& where, const std::vector<SortKey>& sort = {}) const;
    const Json* findOne(Model model, const Where& where, const std::vector<SortKey>& sort = {}) const;
    const Json* findOne(Model model, const Json& where, const std::vector<SortKey>& sort = {}) const;
    const Json* get(Model model, std::string_view id) const;
    std::size_t count(Model model, const Where& where = {}) const;
    std::size_t count(Model model, const Json& where) const;

    // Writes take values in any form their fields accept (records.h, trusted source) and return the stored
    // document. insert fills defaults and sets "_id", "status" 1, "createdAt" and "updatedAt" unless given;
    // update sets "updatedAt" and keeps "_id" and "createdAt". Both refuse a reference to a missing record
    // and a duplicate of a unique key (ValidationError); update of an unknown id is "Record Not Found".
    Json insert(Model model, const Json& values);
    Json update(Model model, std::string_view id, const Json& values);
    std::size_t updateWhere(Model model, const Where& where, const Json& values);

    // Runs `body` all or nothing: when it throws, the database and the in-memory copy are rolled back and
    // the exception goes on. Transactions nest (the outermost one commits).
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

    // Messages the server "sends" (e-mail, SMS), kept in the clinic's database.
    void appendOutbox(const Json& message);
    std::vector<Json> outbox() const;

private:
    struct Collection {
        bool loaded = false;
        std::vector<std::unique_ptr<Json>> documents;
        std::unordered_map<std::string, std::size_t> byId;
        // Values of the fields searched in large tables, one cell per document, kept in step with writes.
        std::unordered_map<std::string, Column> columns;
    };
    struct Undo {
        Model model;
        std::string id;
        std::optional<Json> before; // none: the write was an insert
    };

    Collection& collection(Model model) const;
    // The columns of the where's fields for a table large enough to gain from them; empty otherwise.
    std::vector<const Column*> columnsFor(Model model, const Where& where) const;
    void refreshColumns(Model model, Collection& c, std::size_t index) const;
    void validate(Model model, const Json& document) const;
    void writeRow(Model model, const std::string& id, const Json& document, bool isNew);
    void begin();
    void commit();
    void rollback();

    std::string name_;
    QString connectionName_;
    mutable std::array<Collection, kAllModels.size()> collections_;
    int transactionDepth_ = 0;
    bool transactionFailed_ = false;
    std::vector<Undo> undo_;
};

} // namespace mivora::server
