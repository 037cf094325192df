/*
 * Keeps the list of clinics and the one-time codes in a registry database, and opens each clinic's
 * own database on first use. A clinic needs its row in the registry before store() will open it,
 * so createClinic inserts the row, opens the store, fills it and takes all of it back if filling
 * fails. Opened stores stay in stores_ under storesMutex_, which is held for the whole of an
 * opening; storedRecord and openStore exist for callers that must not wait for that. Separate
 * mutexes put clinic creation and the use of codes in single file.
 */
#include "store/clinic_registry.h"

#include "base/api_error.h"
#include "base/iso_time.h"
#include "base/object_id.h"
#include "query/query.h"
#include "rules/write_rules.h"
#include "security/secret_box.h"
#include "security/security.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <stdexcept>

namespace mivora::server {

namespace {

// Ten minutes: a code issued at second 1000 has expiresAt 1600 and is refused from second 1600 on.
constexpr std::int64_t kOtpLifetimeSeconds = 600;
constexpr int kOtpMaxAttempts = 5;

// The driver's text goes to the log only; the caller gets the general message.
[[noreturn]] void registryFailure(const QSqlError& error)
{
    qWarning("clinic_server: registry failure: %s", qPrintable(error.text()));
    throwServerError("Storage Failure");
}

void execOrFail(QSqlQuery& query)
{
    if (!query.exec())
        registryFailure(query.lastError());
}

Json allPages(bool allowed)
{
    Json out = Json::object();
    for (const auto& id : pageControlIds())
        out[id] = allowed;
    return out;
}

// Secret fields written before they were sealed are sealed when the clinic opens.
void sealPlainSecrets(ClinicStore& store)
{
    // Without a key nothing can be sealed, so the fields stay as they are until an opening that
    // has one.
    if (!secret_box::hasKey())
        return;
    for (const Model model : kAllModels) {
        for (const FieldRule& rule : schemaOf(model).fields()) {
            if (rule.kind != Kind::Secret)
                continue;
            for (const Json* document : store.find(model)) {
                const Json* value = memberOf(*document, rule.key);
                // Empty and already sealed values are passed over, so a later opening does not
                // write them again. The update hands over the plain value as read; sealing it is
                // left to the store's write path.
                if (value && value->is_string() && !value->get_ref<const std::string&>().empty()
                    && !secret_box::isSealed(value->get_ref<const std::string&>()))
                    store.update(model, textMember(*document, "_id"), {{rule.key, *value}});
            }
        }
    }
}

} // namespace

const std::vector<std::string>& pageControlIds()
{
    // These ids are the keys of an access level's "pageControls". allPages gives each one a value,
    // so an id added here appears in the levels of clinics made afterwards, while levels already
    // stored are not touched.
    static const std::vector<std::string> ids{
        "home",
        "registerEnquiry",
        "clinicOpd",
        "clinicPayment",
        "clinicPharmacy",
        "cabin",
        "clinicPrint",
        "opdRegister",
        "patientEnquiry",
        "materiaMedicaView",
        "generalNotes",
        "master",
        "chronicSeries",
        "medicinePatient",
        "packPayments",
        "loginControls",
    };
    return ids;
}

// The path is made absolute once, so a later change of the working directory does not move the
// data. Failures here are std::runtime_error, not the ApiError that requests get.
ClinicRegistry::ClinicRegistry(const QString& dataFolder)
    : dataFolder_(QDir(dataFolder).absolutePath())
{
    QDir root(dataFolder_);
    if (!root.mkpath(QStringLiteral("clinics")) || !root.mkpath(QStringLiteral("media")))
        throw std::runtime_error("cannot create the data folder");
    // The databases hold password hashes: owner-only.
    QFile::setPermissions(root.filePath(QStringLiteral("clinics")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Connection names are global to the process in Qt; the counter keeps two registries from
    // taking over each other's connection.
    static std::atomic<int> counter{0};
    connections_ = std::make_unique<SqlConnections>(
        QStringLiteral("registry-%1").arg(++counter), root.filePath(QStringLiteral("registry.sqlite")));
    QSqlDatabase db = connections_->get();
    QFile::setPermissions(
        root.filePath(QStringLiteral("registry.sqlite")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QSqlQuery query(db);
    // Run at each start and without effect on tables that exist. The UNIQUE pair makes the
    // database itself refuse a second clinic for one contact, behind the check in createClinic.
    for (const char* statement : {
             "CREATE TABLE IF NOT EXISTS clinics (dbName TEXT PRIMARY KEY, countryCode TEXT NOT NULL, "
             "regContact TEXT NOT NULL, createdAt TEXT NOT NULL, UNIQUE (countryCode, regContact))",
             "CREATE TABLE IF NOT EXISTS otps (id TEXT PRIMARY KEY, doc TEXT NOT NULL)",
         }) {
        if (!query.exec(QString::fromLatin1(statement)))
            throw std::runtime_error("cannot prepare the registry database");
    }
}

// The order is spelled out so that it does not depend on how the members are declared: the
// clinics' stores go first, the registry's own connection last.
ClinicRegistry::~ClinicRegistry()
{
    stores_.clear();
    storedConnections_.clear();
    connections_.reset();
}

// The name becomes part of file paths, so only ASCII letters, digits and underscores pass, 1 to 64
// of them; a dot or a slash could lead out of the clinics folder. The ranges are written out so
// that the locale has no say.
bool ClinicRegistry::isDbName(std::string_view name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

bool ClinicRegistry::exists(const std::string& dbName) const
{
    if (!isDbName(dbName))
        return false;
    {
        // An open clinic is known to be registered, which saves the query. The lock can be held by
        // store() for as long as an opening takes, so this call may wait.
        const std::lock_guard<std::mutex> lock(storesMutex_);
        if (stores_.count(dbName))
            return true;
    }
    QSqlQuery query(connections_->get());
    query.prepare(QStringLiteral("SELECT 1 FROM clinics WHERE dbName = ?"));
    query.addBindValue(toQString(dbName));
    execOrFail(query);
    return query.next();
}

// The table's UNIQUE pair means at most one row can match, so the first one is the answer.
std::optional<std::string> ClinicRegistry::findClinic(
    const std::string& countryCode, const std::string& regContact) const
{
    QSqlQuery query(connections_->get());
    query.prepare(QStringLiteral("SELECT dbName FROM clinics WHERE countryCode = ? AND regContact = ?"));
    query.addBindValue(toQString(countryCode));
    query.addBindValue(toQString(regContact));
    execOrFail(query);
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString().toStdString();
}

std::vector<std::string> ClinicRegistry::clinicNames() const
{
    QSqlQuery query(connections_->get());
    // createdAt is compared as text, so the order follows time only while all rows use the same
    // ISO form.
    query.prepare(QStringLiteral("SELECT dbName FROM clinics ORDER BY createdAt"));
    execOrFail(query);
    std::vector<std::string> out;
    while (query.next())
        out.push_back(query.value(0).toString().toStdString());
    return out;
}

ClinicStore& ClinicRegistry::store(const std::string& dbName)
{
    // Waiting while another request reads a clinic's tables, and reading them, is the server's own work.
    std::unique_lock<std::mutex> lock(storesMutex_, std::try_to_lock);
    // Tried without blocking first, so that time is put down as own work only when there is a real
    // wait.
    if (!lock.owns_lock()) {
        const SearchBudget::OwnWork waiting(SearchBudget::OwnWork::Kind::Opening);
        lock.lock();
    }
    // The map holds pointers, so the reference stays good when other clinics are added; it ends
    // when createClinic undoes a failed creation or the registry is destroyed.
    if (const auto it = stores_.find(dbName); it != stores_.end())
        return *it->second;
    const SearchBudget::OwnWork opening(SearchBudget::OwnWork::Kind::Opening);
    if (!isDbName(dbName))
        throwNotFound("Clinic Not Found");
    // This has to come before the store is made: its constructor creates missing tables, and an
    // unregistered name would otherwise leave a new database behind.
    QSqlQuery query(connections_->get());
    query.prepare(QStringLiteral("SELECT 1 FROM clinics WHERE dbName = ?"));
    query.addBindValue(toQString(dbName));
    execOrFail(query);
    if (!query.next())
        throwNotFound("Clinic Not Found");
    const QString path
        = QDir(dataFolder_).filePath(QStringLiteral("clinics/") + toQString(dbName) + QStringLiteral(".sqlite"));
    // Made under the lock, so two requests cannot load the same clinic twice; requests for other
    // clinics wait meanwhile.
    auto store = std::make_unique<ClinicStore>(dbName, path);
    // Both steps run before the store enters the map, so no other thread sees it half prepared. If
    // one throws, the store is dropped and the next request starts the opening again.
    sealPlainSecrets(*store);
    prepareFileNumbers(*store);
    ClinicStore& ref = *store;
    stores_.emplace(dbName, std::move(store));
    return ref;
}

// Reads one record from the clinic's database file without its store. A bad name, an unregistered
// clinic, a missing row and a text that is no JSON object all give nullopt; a failed query throws.
std::optional<Json> ClinicRegistry::storedRecord(
    const std::string& dbName, std::string_view model, const std::string& id)
{
    if (!isDbName(dbName))
        return std::nullopt;
    // Asked of the registry itself: the stores' lock is held while a clinic is opened.
    QSqlQuery registered(connections_->get());
    registered.prepare(QStringLiteral("SELECT 1 FROM clinics WHERE dbName = ?"));
    registered.addBindValue(toQString(dbName));
    execOrFail(registered);
    if (!registered.next())
        return std::nullopt;
    SqlConnections* connections = nullptr;
    {
        // A lock apart from storesMutex_, so an opening in progress does not hold this up. It
        // covers only finding or making the entry; the pointer stays usable afterwards because
        // entries are removed only in the destructor.
        const std::lock_guard<std::mutex> lock(storedMutex_);
        auto& held = storedConnections_[dbName];
        if (!held) {
            static std::atomic<int> counter{0};
            held = std::make_unique<SqlConnections>(
                QStringLiteral("stored-%1-%2").arg(toQString(dbName)).arg(++counter),
                QDir(dataFolder_).filePath(QStringLiteral("clinics/") + toQString(dbName) + QStringLiteral(".sqlite")));
        }
        connections = held.get();
    }
    QSqlQuery query(connections->get());
    // The model is one of the fixed table names, never a request's text.
    query.prepare(
        QStringLiteral("SELECT doc FROM \"%1\" WHERE id = ?").arg(QString::fromLatin1(model.data(), model.size())));
    query.addBindValue(toQString(id));
    execOrFail(query);
    if (!query.next())
        return std::nullopt;
    // Parsing with exceptions off turns a broken text into a discarded value, which is no object
    // and so ends as nullopt.
    Json record = Json::parse(query.value(0).toString().toStdString(), nullptr, false);
    return record.is_object() ? std::optional<Json>(std::move(record)) : std::nullopt;
}

// Null means either not open or that the lock is taken at this moment, so callers need another way
// to the data, as checkTokenEarly has with storedRecord.
ClinicStore* ClinicRegistry::openStore(const std::string& dbName)
{
    const std::unique_lock<std::mutex> lock(storesMutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return nullptr;
    const auto it = stores_.find(dbName);
    return it == stores_.end() ? nullptr : it->second.get();
}

void ClinicRegistry::openThreadConnections()
{
    // The pointers are copied so that the connections are opened without the lock, and requests
    // looking up a store need not wait for them.
    std::vector<ClinicStore*> stores;
    {
        const std::lock_guard<std::mutex> lock(storesMutex_);
        for (const auto& entry : stores_)
            stores.push_back(entry.second.get());
    }
    // An ApiError ends the loop early and is dropped: queries ask for their thread's connection
    // themselves, so one not opened here is asked for again on use.
    try {
        connections_->get();
        for (ClinicStore* store : stores)
            store->openThreadConnection();
    } catch (const ApiError&) {
    }
}

ClinicRegistry::CreatedClinic ClinicRegistry::createClinic(const NewClinic& clinic)
{
    // The owner's password is hashed before the lock is taken.
    const PreparedHashes hashes(
        clinic.ownerPassword.empty() ? std::vector<std::string>() : std::vector<std::string>{clinic.ownerPassword});
    // One clinic is made at a time, so two sign-ups of one contact cannot both pass the checks.
    const std::lock_guard<std::mutex> createLock(createMutex_);
    CreatedClinic created;
    // A generated name is "clinic_" and 12 hex digits, 19 characters, which fits isDbName; a given
    // name goes through the same check.
    created.dbName = clinic.dbName.empty() ? "clinic_" + randomHex(6) : clinic.dbName;
    if (!isDbName(created.dbName))
        throwValidation("Invalid Database Name");
    if (exists(created.dbName))
        throwValidation("Clinic Already Exists");
    if (findClinic(clinic.countryCode, clinic.regContact))
        throwValidation("Contact Already Registered");

    // The row goes in before store() is called, since store() refuses a clinic that is not
    // registered.
    QSqlQuery query(connections_->get());
    query.prepare(
        QStringLiteral("INSERT INTO clinics (dbName, countryCode, regContact, createdAt) VALUES (?, ?, ?, ?)"));
    query.addBindValue(toQString(created.dbName));
    query.addBindValue(toQString(clinic.countryCode));
    query.addBindValue(toQString(clinic.regContact));
    query.addBindValue(toQString(isoNow()));
    execOrFail(query);

    ClinicStore& db = store(created.dbName);
    try {
        fillNewClinic(db, clinic, created);
    } catch (...) {
        {
            // The store is destroyed first, which ends the use of db, and only then do the row and
            // the file go. The inner block releases the lock before the queries below.
            const std::lock_guard<std::mutex> lock(storesMutex_);
            stores_.erase(created.dbName);
        }
        QSqlQuery undo(connections_->get());
        undo.prepare(QStringLiteral("DELETE FROM clinics WHERE dbName = ?"));
        undo.addBindValue(toQString(created.dbName));
        // The result is not looked at, so the caller gets the error that stopped the filling and
        // not one from the undoing.
        undo.exec();
        QFile::remove(
            QDir(dataFolder_)
                .filePath(QStringLiteral("clinics/") + toQString(created.dbName) + QStringLiteral(".sqlite")));
        throw;
    }
    return created;
}

void ClinicRegistry::fillNewClinic(ClinicStore& db, const NewClinic& clinic, CreatedClinic& created)
{
    // One transaction for all first records, so a failure part way leaves none of them; the new
    // ids go back through created.
    db.transaction([&] {
        const Json allActivities
            = {{"add_data", true}, {"edit_data", true}, {"delete_data", true}, {"edit_file_number", true}};
        // insert gives back the record with its new "_id"; the owner's record below needs this one
        // for its "accessLevel".
        created.administratorLevelId = db.insert(Model::AccessLevel,
                                             {{"accessName", "Administrator"}, {"pageControls", allPages(true)},
                                                 {"activityControls", allActivities}, {"status", 2}})["_id"]
                                           .get<std::string>();
        // Starting from all pages refused gives the level a value for each of the 16 ids; the
        // seven named next are then switched on. An id missing from pageControlIds would be added
        // as a new key.
        Json cabinPages = allPages(false);
        for (const char* id :
            {"home", "clinicOpd", "cabin", "opdRegister", "materiaMedicaView", "generalNotes", "medicinePatient"})
            cabinPages[id] = true;
        created.cabinLevelId = db.insert(Model::AccessLevel,
                                     {{"accessName", "Cabin"}, {"pageControls", cabinPages},
                                         {"activityControls",
                                             {{"add_data", true}, {"edit_data", true}, {"delete_data", false},
                                                 {"edit_file_number", false}}},
                                         {"status", 3}})["_id"]
                                   .get<std::string>();
        // The given details are used only when they are an object. The country code and status are
        // overwritten whatever was given, the contact and owner name are filled in only when
        // absent, and an "_id" from the caller is removed.
        Json business = clinic.business.is_object() ? clinic.business : Json::object();
        business["countryCode"] = clinic.countryCode;
        if (!business.contains("businessContact"))
            business["businessContact"] = clinic.regContact;
        if (!business.contains("ownerName"))
            business["ownerName"] = clinic.ownerName;
        business.erase("_id");
        business["status"] = 1;
        db.insert(Model::BusinessInfo, business);
        db.insert(Model::PatientCategory,
            {{"categoryName", "General"}, {"fullDayLimit", 100}, {"fullDayStart", "09:00"}, {"fullDayEnd", "17:00"},
                {"halfDayLimit", 50}, {"halfDayStart", "09:00"}, {"halfDayEnd", "13:00"}});
        db.insert(Model::PaymentMethod, {{"methodName", "Cash"}, {"remarks", ""}});
        // hashPassword finds the hash createClinic prepared on this thread, so the slow work is
        // not repeated under the lock. With no password given no hash is made, and verifyPassword
        // accepts no password for such a member.
        created.ownerId
            = db.insert(Model::AdminStaff,
                    {{"staffName", clinic.ownerName.empty() ? std::string("Owner") : clinic.ownerName},
                        {"staffContact", clinic.ownerContact.empty() ? clinic.regContact : clinic.ownerContact},
                        {"staffPassword",
                            clinic.ownerPassword.empty() ? std::string() : hashPassword(clinic.ownerPassword)},
                        {"accessLevel", created.administratorLevelId}})["_id"]
                  .get<std::string>();
    });
}

std::string ClinicRegistry::issueOtp(const std::string& purpose, Json details)
{
    // The fields set here replace any of the same name in details; the rest, such as the contacts
    // otpContact reads or a "decoy" mark, is stored as given.
    const std::string id = newObjectId();
    details["_id"] = id;
    details["purpose"] = purpose;
    details["code"] = randomDigits(6);
    details["expiresAt"] = QDateTime::currentSecsSinceEpoch() + kOtpLifetimeSeconds;
    details["attempts"] = 0;
    details["used"] = false;
    const std::lock_guard<std::mutex> lock(otpMutex_);
    QSqlQuery query(connections_->get());
    query.prepare(QStringLiteral("INSERT INTO otps (id, doc) VALUES (?, ?)"));
    query.addBindValue(toQString(id));
    query.addBindValue(toQString(dumpJson(details)));
    execOrFail(query);
    return id;
}

// Checks a code and records the try in one step. Each refusal carries the same message, so the
// caller cannot tell an unknown id from a wrong, used or expired code.
Json ClinicRegistry::consumeOtp(const std::string& otpId, const std::string& code, const std::string& purpose)
{
    if (!isObjectId(otpId))
        throwValidation("Invalid OTP");
    // A code's tries are counted one at a time.
    const std::lock_guard<std::mutex> lock(otpMutex_);
    QSqlDatabase db = connections_->get();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT doc FROM otps WHERE id = ?"));
    query.addBindValue(toQString(otpId));
    execOrFail(query);
    if (!query.next())
        throwValidation("Invalid OTP");
    const QByteArray text = query.value(0).toByteArray();
    Json record = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!record.is_object())
        throwValidation("Invalid OTP");
    // The defaults refuse: a record without "used" counts as used, one without "expiresAt" as
    // expired, and one without "attempts" as having had all five.
    const bool live = textMember(record, "purpose") == purpose && record.value("used", true) == false
        && record.value("expiresAt", std::int64_t{0}) > QDateTime::currentSecsSinceEpoch()
        && record.value("attempts", kOtpMaxAttempts) < kOtpMaxAttempts;
    // A decoy never matches, even with the right digits, yet its tries are counted as for a real
    // code.
    const bool matches
        = live && record.value("decoy", false) == false && equalConstantTime(textMember(record, "code"), code);
    if (live && !matches) {
        // The fifth wrong code raises the count from 4 to 5; from then on the record is not live
        // and even the right code fails.
        record["attempts"] = record.value("attempts", 0) + 1;
    } else if (matches) {
        record["used"] = true;
    }
    // Saved before the outcome is reported, so a wrong try counts although the call throws, and a
    // right code is accepted only once its use is stored.
    QSqlQuery save(db);
    save.prepare(QStringLiteral("UPDATE otps SET doc = ? WHERE id = ?"));
    save.addBindValue(toQString(dumpJson(record)));
    save.addBindValue(toQString(otpId));
    execOrFail(save);
    if (!matches)
        throwValidation("Invalid OTP");
    return record;
}

// Joins the three contact fields of a code's record into one text, without checking or changing
// its state. A found record gives at least the two colons, so an empty result means there is no
// usable record.
std::string ClinicRegistry::otpContact(const std::string& otpId)
{
    if (!isObjectId(otpId))
        return {};
    QSqlQuery query(connections_->get());
    query.prepare(QStringLiteral("SELECT doc FROM otps WHERE id = ?"));
    query.addBindValue(toQString(otpId));
    execOrFail(query);
    if (!query.next())
        return {};
    const QByteArray text = query.value(0).toByteArray();
    const Json record = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!record.is_object())
        return {};
    return textMember(record, "countryCode") + ":" + textMember(record, "regContact") + ":"
        + textMember(record, "staffContact");
}

std::vector<Json> ClinicRegistry::issuedOtps() const
{
    QSqlQuery query(connections_->get());
    // In the order of issue, since an update keeps a row's rowid. Used and expired codes are
    // included; texts that are no object are left out.
    query.prepare(QStringLiteral("SELECT doc FROM otps ORDER BY rowid"));
    execOrFail(query);
    std::vector<Json> out;
    while (query.next()) {
        const QByteArray text = query.value(0).toByteArray();
        Json record = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        if (record.is_object())
            out.push_back(std::move(record));
    }
    return out;
}

// Only builds the path: no folder is created, and neither name is checked here.
QString ClinicRegistry::mediaFolder(const std::string& dbName, const std::string& folder) const
{
    return QDir(dataFolder_)
        .filePath(QStringLiteral("media/") + toQString(dbName) + QLatin1Char('/') + toQString(folder));
}

} // namespace mivora::server
