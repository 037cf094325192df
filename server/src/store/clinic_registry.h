#pragma once

#include "base/json_util.h"
#include "store/clinic_store.h"
#include "store/sql_connections.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora::server {

// The data folder: "registry.sqlite" (which clinic answers to which master contact, and the one-time
// codes), "clinics/<dbName>.sqlite" (one database per clinic) and "media/<dbName>/<folder>/". Safe to use
// from several threads (a database connection per thread).
class ClinicRegistry {
public:
    explicit ClinicRegistry(const QString& dataFolder);
    ~ClinicRegistry();
    ClinicRegistry(const ClinicRegistry&) = delete;
    ClinicRegistry& operator=(const ClinicRegistry&) = delete;

    const QString& dataFolder() const { return dataFolder_; }

    // Database names: [A-Za-z0-9_]{1,64}.
    static bool isDbName(std::string_view name);
    bool exists(const std::string& dbName) const;
    std::optional<std::string> findClinic(const std::string& countryCode, const std::string& regContact) const;
    std::vector<std::string> clinicNames() const;

    // The store of a registered clinic, opened on first use; NotFoundError for any other name.
    ClinicStore& store(const std::string& dbName);
    // The store when it is open and no other thread holds the registry: never waits (nullptr otherwise).
    ClinicStore* openStore(const std::string& dbName);
    // A record of a registered clinic as its database holds it, read without opening the clinic's tables and
    // without waiting for a clinic being opened (nullopt when the clinic or the record is not there).
    std::optional<Json> storedRecord(const std::string& dbName, std::string_view model, const std::string& id);
    // Opens the calling thread's connections to the registry and to every store open now (a worker does this
    // when it starts, so that its first request does not); a connection that fails is left to its first use.
    void openThreadConnections();

    struct NewClinic {
        std::string dbName; // empty: a generated name
        std::string countryCode = "91";
        std::string regContact;
        Json business = Json::object(); // BusinessInfo keys beside the defaults
        std::string ownerName;
        std::string ownerContact;
        std::string ownerPassword; // plain; empty leaves the owner without a password
    };
    struct CreatedClinic {
        std::string dbName;
        std::string ownerId;
        std::string administratorLevelId;
        std::string cabinLevelId;
    };
    // Registers a clinic and fills its database: the clinic record, an administrator level (status 2) and a
    // cabin level (status 3), the owner at the administrator level, one patient category and one payment
    // method. ValidationError when the name or the master contact is taken.
    CreatedClinic createClinic(const NewClinic& clinic);

    // One-time codes: six digits, valid for ten minutes and five tries, used once. `details` is kept with the
    // code ("purpose", contacts, ...) and given back by consumeOtp.
    std::string issueOtp(const std::string& purpose, Json details);
    // The details of a live code of that purpose whose digits match; ValidationError "Invalid OTP" otherwise.
    Json consumeOtp(const std::string& otpId, const std::string& code, const std::string& purpose);
    // "<countryCode>:<regContact>:<staffContact>" a code was issued for ("" for an unknown code).
    std::string otpContact(const std::string& otpId);
    // Every code issued (for the test controls).
    std::vector<Json> issuedOtps() const;

    // "media/<dbName>/<folder>" under the data folder; both parts must be valid already.
    QString mediaFolder(const std::string& dbName, const std::string& folder) const;

private:
    void fillNewClinic(ClinicStore& db, const NewClinic& clinic, CreatedClinic& created);

    QString dataFolder_;
    std::unique_ptr<SqlConnections> connections_;
    mutable std::mutex storesMutex_;
    std::map<std::string, std::unique_ptr<ClinicStore>> stores_;
    // Connections to clinic databases for storedRecord, by database name.
    std::mutex storedMutex_;
    std::map<std::string, std::unique_ptr<SqlConnections>> storedConnections_;
    std::mutex createMutex_;
    std::mutex otpMutex_;
};

// The screen ids of the page controls, in menu order.
const std::vector<std::string>& pageControlIds();

} // namespace mivora::server
