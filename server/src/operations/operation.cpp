/*
 * Gives handlers their signed-in store and member, builds the answer envelope, and maps request
 * paths to operations. Groups fill the registry through add, and find then picks the operation
 * whose handler receives the RequestContext.
 */
#include "operations/operation.h"

#include "base/api_error.h"
#include "server_context.h"
#include "store/clinic_store.h"

#include <stdexcept>

namespace mivora::server {

ClinicStore& RequestContext::store() const
{
    if (!session)
        throwUnauthorized("Invalid Token");
    return server.clinics().store(session->dbName);
}

// A member whose record is gone is refused in the same way as a missing session.
const Json& RequestContext::member() const
{
    const Json* found = store().get(Model::AdminStaff, session->staffId);
    if (!found)
        throwUnauthorized("Invalid Token");
    return *found;
}

Reply ok(Json data, const std::string& message)
{
    Reply reply;
    reply.body = Json::object();
    reply.body["data"] = std::move(data);
    reply.body["message"] = message;
    return reply;
}

Reply okText(const std::string& dataText, const std::string& message)
{
    Reply reply;
    // The fixed parts and the message's quotes take 22 characters, so 32 leaves a few for escapes.
    // dataText goes in unescaped and must already be valid JSON.
    reply.text.reserve(dataText.size() + message.size() + 32);
    reply.text += "{\"data\":";
    reply.text += dataText;
    reply.text += ",\"message\":";
    appendJsonString(reply.text, message);
    reply.text += '}';
    return reply;
}

void OperationRegistry::add(Operation operation)
{
    // Copied first, because operation is moved from in the next statement.
    const std::string path = operation.path;
    if (!operations_.emplace(path, std::move(operation)).second)
        throw std::logic_error("operation registered twice: " + path);
}

const Operation* OperationRegistry::find(std::string_view path) const
{
    if (const auto it = operations_.find(std::string(path)); it != operations_.end())
        return &it->second;
    const Operation* best = nullptr;
    for (const auto& [key, operation] : operations_) {
        // Of the prefixes "a/" and "a/b/", the path "a/b/c" gets "a/b/".
        if (operation.prefix && path.size() > key.size() && path.substr(0, key.size()) == key
            && (!best || key.size() > best->path.size()))
            best = &operation;
    }
    return best;
}

std::vector<std::string> OperationRegistry::paths() const
{
    std::vector<std::string> out;
    for (const auto& entry : operations_)
        out.push_back(entry.first);
    return out;
}

} // namespace mivora::server
