/*
 * Builds what requests share and turns sign-ins into sessions that can be checked later.
 * openSession issues a signed token and keeps only its digest in the member's record; authenticate
 * and checkTokenEarly verify the token first, then pass the member to sessionOf, which looks for
 * that digest. A token therefore counts only while its digest is listed and the member's status is
 * 1. The version reply is read and replaced under its own mutex.
 */
#include "server_context.h"

#include "base/api_error.h"
#include "security/secret_box.h"

#include <algorithm>

namespace mivora::server {

namespace {

constexpr std::size_t kMaxSessionsPerMember = 20;

} // namespace

// The registry is made before the signing key is loaded because its constructor creates the data
// folder, where loadSigningKey may have to write the key file.
ServerContext::ServerContext(ServerOptions options)
    : options_(std::move(options))
    , clinics_(std::make_unique<ClinicRegistry>(options_.dataFolder))
    , media_(std::make_unique<MediaSpace>(*clinics_))
    , tokens_(std::make_unique<TokenSigner>(loadSigningKey(clinics_->dataFolder())))
    , controls_(options_.testControls)
{
    // Set before a clinic is opened: the registry seals plain secret fields at opening and skips
    // that step while there is no key.
    secret_box::setServerKey(tokens_->key());
    versionReply_ = {{"softVersion", MIVORA_SERVER_VERSION}, {"forceUpdate", false}, {"specialMessage", ""},
        {"softMessage", "Improvements and fixes."}};
}

AttemptLimits::Rule ServerContext::passwordUsesPerMember() const
{
    return {options_.passwordUsesPerMember, std::chrono::minutes(1)};
}

AttemptLimits::Rule ServerContext::passwordUsesPerAddress() const
{
    return {options_.passwordUsesPerAddress, std::chrono::minutes(1)};
}

Json ServerContext::versionReply() const
{
    const std::lock_guard<std::mutex> lock(versionMutex_);
    return versionReply_;
}

void ServerContext::setVersionReply(Json reply)
{
    const std::lock_guard<std::mutex> lock(versionMutex_);
    versionReply_ = std::move(reply);
}

std::string ServerContext::openSession(ClinicStore& store, const std::string& staffId)
{
    const std::string token = tokens_->issue(staffId, store.name(), options_.tokenLifetimeSeconds);
    store.transaction([&] {
        const Json* member = store.get(Model::AdminStaff, staffId);
        if (!member)
            throwNotFound("Record Not Found");
        Json sessions = Json::array();
        if (const Json* current = memberOf(*member, "loginToken"); current && current->is_array())
            sessions = *current;
        sessions.push_back(tokenDigest(token));
        // With 20 digests listed, a new one makes 21 and the oldest, at the front, is dropped; its
        // token then fails in sessionOf.
        while (sessions.size() > kMaxSessionsPerMember)
            sessions.erase(sessions.begin());
        store.update(Model::AdminStaff, staffId, {{"loginToken", sessions}});
    });
    return token;
}

namespace {

// The member of the claims with status 1, and the token among its sign-ins.
Session sessionOf(const Json* member, const TokenClaims& claims, std::string_view token)
{
    // A missing member leaves status null and is refused below, so the later read of *member never
    // meets a null pointer.
    const Json* status = member ? memberOf(*member, "status") : nullptr;
    if (!status || *status != Json(1))
        throwUnauthorized("Invalid Token");
    Session session{claims.staffId, claims.dbName, tokenDigest(token)};
    const Json* sessions = memberOf(*member, "loginToken");
    const bool listed = sessions && sessions->is_array()
        && std::any_of(sessions->begin(), sessions->end(),
            [&](const Json& digest) { return digest == Json(session.tokenDigest); });
    if (!listed)
        throwUnauthorized("Invalid Token");
    return session;
}

} // namespace

Session ServerContext::authenticate(std::string_view token)
{
    const TokenClaims claims = tokens_->verify(token);
    // Asked first because store() reports an unknown clinic as not found, while a token must fail
    // as unauthorized.
    if (!clinics_->exists(claims.dbName))
        throwUnauthorized("Invalid Token");
    return sessionOf(clinics_->store(claims.dbName).get(Model::AdminStaff, claims.staffId), claims, token);
}

void ServerContext::checkTokenEarly(std::string_view token)
{
    const TokenClaims claims = tokens_->verify(token);
    // Null also when another thread holds the stores' lock, so even an open clinic may be read
    // from its database here.
    if (const ClinicStore* store = clinics_->openStore(claims.dbName)) {
        // The records read are let go as the check ends.
        const ClinicStore::RequestPins pins;
        sessionOf(store->get(Model::AdminStaff, claims.staffId), claims, token);
        return;
    }
    // Not open yet, or being opened: the member as its clinic's database holds it (writes go through to it).
    const std::optional<Json> member
        = clinics_->storedRecord(claims.dbName, modelName(Model::AdminStaff), claims.staffId);
    sessionOf(member ? &*member : nullptr, claims, token);
}

} // namespace mivora::server
