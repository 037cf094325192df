#pragma once

#include "base/json_util.h"
#include "operations/operation.h"
#include "security/attempt_limits.h"
#include "security/security.h"
#include "store/clinic_registry.h"
#include "store/media_space.h"
#include "test_controls.h"

#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace mivora::server {

struct ServerOptions {
    QString dataFolder;
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 8470;
    bool testControls = false;
    std::int64_t tokenLifetimeSeconds = 30LL * 24 * 3600;
    qint64 maxUploadBytes = 5LL * 1024 * 1024;
    qint64 mediaQuotaBytes = 1024LL * 1024 * 1024; // what all uploaded files of one clinic take on disk
    ClinicStore::KeptReplyBounds keptReplies; // answers kept for request keys
    int requestSeconds = 60; // a request's head and body arrive within this
    int connectionsPerAddress = 128; // open connections of one client address
    int documentWorkers = 0; // workers drawing documents at once; 0: a quarter of the workers, at least 1
    int hashingWorkers = 0; // workers hashing or checking passwords at once; 0: a quarter of the workers
    int connections = 1024; // open connections of the server
    int idleSecondsNearBound = 5; // a connection with no request under way, near the bound, is closed after this
    int passwordUsesPerMember = 30; // successful sign-ins and password changes of one member a minute
    int passwordUsesPerAddress = 120; // ... of one client address a minute
};

// What every operation shares: the data folder's clinics, the token signer, the version reply and the test
// controls.
class ServerContext {
public:
    explicit ServerContext(ServerOptions options);

    const ServerOptions& options() const { return options_; }
    ClinicRegistry& clinics() { return *clinics_; }
    MediaSpace& media() { return *media_; }
    const TokenSigner& tokens() const { return *tokens_; }
    TestControls& controls() { return controls_; }

    AttemptLimits& limits() { return limits_; }
    // Successful sign-ins and password changes of one member, and of one client address, in a minute.
    AttemptLimits::Rule passwordUsesPerMember() const;
    AttemptLimits::Rule passwordUsesPerAddress() const;

    // The reply of "common/getSoftwareVersion".
    Json versionReply() const;
    void setVersionReply(Json reply);

    // A new token for the member, recorded in the member's "loginToken" list (the newest 20 are kept), in a
    // transaction of its own.
    std::string openSession(ClinicStore& store, const std::string& staffId);
    // Signature, expiry, clinic, member with status 1 and the token in the member's list; UnauthorizedError.
    Session authenticate(std::string_view token);
    // What authenticate checks, for a request whose body is still to come (on the connections' thread): the
    // signature and expiry, the member and its sign-in; from the open clinic's tables, else (not open yet, or being
    // opened) from its database, without waiting for the clinic to open. UnauthorizedError.
    void checkTokenEarly(std::string_view token);

private:
    ServerOptions options_;
    std::unique_ptr<ClinicRegistry> clinics_;
    std::unique_ptr<MediaSpace> media_;
    std::unique_ptr<TokenSigner> tokens_;
    TestControls controls_;
    AttemptLimits limits_;
    mutable std::mutex versionMutex_;
    Json versionReply_;
};

} // namespace mivora::server
