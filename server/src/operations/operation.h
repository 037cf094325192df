#pragma once

#include "base/json_util.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mivora::server {

class ClinicStore;
class ServerContext;

// The signed-in staff member of a token operation.
struct Session {
    std::string staffId;
    std::string dbName;
    std::string tokenDigest;
};

// What an operation is given.
struct RequestContext {
    ServerContext& server;
    std::string operation; // e.g. "common/getAll"
    std::string pathRest; // prefix operations: the path after the prefix ("documents" of "common/media/documents")
    Json body = Json::object(); // the JSON body ({} for multipart operations)
    QByteArray rawBody;
    QByteArray contentType;
    std::optional<Session> session; // set for every token operation
    std::string clientAddress; // the peer's address, for the limits on attempts

    // The signed-in clinic's store, and the signed-in member's stored record (token operations only).
    ClinicStore& store() const;
    const Json& member() const;
};

// What an operation answers: the envelope {"data": ..., "message": ...} with a 2xx status. Failures are
// thrown as ApiError (api_error.h).
struct Reply {
    int status = 200;
    Json body;
    std::string text; // when set, the body as JSON text instead of `body`
};

Reply ok(Json data, const std::string& message);
// The same envelope around "data" given as JSON text (pages written straight from the stored rows).
Reply okText(const std::string& dataText, const std::string& message);

using Handler = std::function<Reply(RequestContext&)>;
// Throws ForbiddenError when the signed-in member may not run the operation.
using RightsCheck = std::function<void(RequestContext&)>;

enum class HttpMethod { Post, Put };

struct Operation {
    std::string path; // after "tarnWell/_api/"
    Handler handler;
    HttpMethod method = HttpMethod::Post;
    bool needsToken = true; // token checked before the handler runs
    bool prefix = false; // also answers paths that continue after `path`
    bool multipart = false; // the body is not parsed as JSON
    qint64 maxBodyBytes = 1 << 20; // larger bodies get 413
    // Set for an operation that adds records: sent with a request key ("Idempotency-Key"), it is done once per
    // key and member, and a repeat is answered with the first answer once these rights are checked again. Other
    // operations ignore the key.
    RightsCheck createRights = nullptr;
    // The handler hashes the password fields of its body (at its top or in "useData"): they are hashed before
    // the request takes any lock.
    bool hashesPasswords = false;
    // Every request checks or hashes a password (sign-in, password changes). Such requests, and those of a
    // `hashesPasswords` operation that carry a password, run on the few workers kept for password hashing.
    bool checksPasswords = false;
    bool document = false; // draws a document: runs on one of the few workers kept for documents
};

class OperationRegistry {
public:
    // Throws std::logic_error for a path registered twice.
    void add(Operation operation);
    // An exact path first, then the longest prefix operation.
    const Operation* find(std::string_view path) const;
    std::vector<std::string> paths() const;

private:
    std::unordered_map<std::string, Operation> operations_;
};

// Each group registers its operations; registerAllOperations calls every group.
void registerCommonOperations(OperationRegistry& registry);
void registerEntryOperations(OperationRegistry& registry);
void registerCustomOperations(OperationRegistry& registry);
void registerShareOperations(OperationRegistry& registry);
void registerAllOperations(OperationRegistry& registry);

} // namespace mivora::server
