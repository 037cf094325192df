/*
 * Lets a test steer a running server and look at its state. control() picks a branch by the
 * request's "action": some queue directives for an operation, which takeDirective() hands out
 * later as replies are made, and others set limits, an exit code or a version reply, or read and
 * seed clinic data. logRequest() collects redacted requests that the "requestLog" action returns.
 * One mutex guards both the directives and the log, since requests may arrive on several threads.
 */
#include "test_controls.h"

#include "base/api_error.h"
#include "query/query.h"
#include "rules/models.h"
#include "server_context.h"
#include "store/clinic_store.h"

#include <QDateTime>

#include <algorithm>
#include <cctype>

namespace mivora::server {

namespace {

constexpr std::size_t kMaxLogEntries = 2000;

// The listed words match anywhere in the key and in any case, so "accessToken" is hidden. The
// short words must be the whole key: "code" is hidden, but "countryCode" stays readable.
bool isSensitiveKey(const std::string& key)
{
    std::string lower(key);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : {"password", "token", "secret", "authorization", "mailpass", "appauthid"}) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return lower == "otp" || lower == "otpcode" || lower == "code";
}

// A missing key gives the fallback as it is, a value that is not an integer throws, and one
// outside the range is pulled to the nearer bound.
int intMember(const Json& object, const char* key, int fallback, int low, int high)
{
    const Json* value = memberOf(object, key);
    if (!value)
        return fallback;
    if (!value->is_number_integer())
        throwValidation(std::string("Invalid ") + key);
    // The inner clamp works in 64 bits before the cast, so 5000000000 with a high of 1000 becomes
    // 1000 and is not cut down to an unrelated int.
    return std::clamp(static_cast<int>(std::clamp<std::int64_t>(value->get<std::int64_t>(), low, high)), low, high);
}

} // namespace

// Walks objects and arrays recursively and builds a copy. Under a sensitive key the whole value is
// replaced, even an object or array, and is not walked.
Json TestControls::redact(const Json& body)
{
    if (body.is_object()) {
        Json out = Json::object();
        for (auto it = body.begin(); it != body.end(); ++it)
            out[it.key()] = isSensitiveKey(it.key()) ? Json("***") : redact(it.value());
        return out;
    }
    if (body.is_array()) {
        Json out = Json::array();
        for (const auto& element : body)
            out.push_back(redact(element));
        return out;
    }
    return body;
}

// Directives of one operation are served in the order they were queued, and only the front one
// applies. One queued with "times" 2 is returned twice: remaining goes from 2 to 1, then to 0, and
// it is popped.
std::optional<ReplyDirective> TestControls::takeDirective(const std::string& operation)
{
    if (!enabled_)
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = directives_.find(operation);
    if (it == directives_.end())
        return std::nullopt;
    auto& pending = it->second;
    // Expired drops are removed first, so that a directive queued behind them is reached by this
    // same call.
    while (!pending.empty() && pending.front().action == ReplyDirective::Action::Drop
        && pending.front().untilMs <= QDateTime::currentMSecsSinceEpoch())
        pending.pop_front();
    if (pending.empty())
        return std::nullopt;
    // Copied before the pop below, which destroys the queued one.
    ReplyDirective directive = pending.front();
    // A drop skips the countdown and stays at the front until its time has passed, holding back
    // what is queued behind it.
    if (directive.action != ReplyDirective::Action::Drop && --pending.front().remaining <= 0)
        pending.pop_front();
    return directive;
}

void TestControls::logRequest(const std::string& method, const std::string& path, const Json& body, int status)
{
    if (!enabled_)
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    // The number is raised under the lock, so log order and "seq" agree. Clearing the log does not
    // restart it.
    log_.push_back(
        {{"seq", ++sequence_}, {"method", method}, {"path", path}, {"body", redact(body)}, {"status", status}});
    while (log_.size() > kMaxLogEntries)
        log_.pop_front();
}

Json TestControls::control(const Json& request, ServerContext& server)
{
    const std::string action = textMember(request, "action");
    if (action == "fail" || action == "delay" || action == "drop") {
        const std::string operation = textMember(request, "operation");
        if (operation.empty())
            throwValidation("Operation Required");
        ReplyDirective directive;
        directive.remaining = intMember(request, "times", 1, 1, 1000);
        if (action == "fail") {
            directive.action = ReplyDirective::Action::Fail;
            directive.status = intMember(request, "status", 500, 400, 599);
            directive.message = textMember(request, "message", "ServerError: Test Failure");
        } else if (action == "delay") {
            directive.action = ReplyDirective::Action::Delay;
            directive.delayMs = intMember(request, "ms", 1000, 0, 120000);
        } else {
            // A window rather than a count: a Qt client sends a request again, a varying number of times,
            // when the connection breaks before a reply.
            directive.action = ReplyDirective::Action::Drop;
            // The window opens now, not at the first dropped request, and it runs down even while
            // the drop waits behind another directive.
            directive.untilMs = QDateTime::currentMSecsSinceEpoch() + intMember(request, "ms", 500, 1, 120000);
        }
        // Locked only after parsing, so a request that throws leaves the queue as it was.
        const std::lock_guard<std::mutex> lock(mutex_);
        directives_[operation].push_back(directive);
        return {{"pending", directives_[operation].size()}};
    }
    if (action == "clear") {
        const std::lock_guard<std::mutex> lock(mutex_);
        directives_.clear();
        return Json::object();
    }
    if (action == "searchBudget") {
        const int ms = intMember(request, "ms", 2000, 0, 60000);
        SearchBudget::setRequestBudget(std::chrono::milliseconds(ms));
        // The reply carries the clamped value: a request for 90000 gets 60000 back.
        return {{"ms", ms}};
    }
    if (action == "slowOwnWork") {
        const int ms = intMember(request, "ms", 0, 0, 60000);
        SearchBudget::setOwnWorkDelay(std::chrono::milliseconds(ms));
        return {{"ms", ms}};
    }
    if (action == "exitCode") {
        // Atomic, because exitCode() reads it without taking the mutex.
        exitCode_ = intMember(request, "code", 1, 0, 125);
        return {{"code", exitCode_.load()}};
    }
    if (action == "setVersion") {
        const Json* version = memberOf(request, "version");
        if (!version || !version->is_object())
            throwValidation("Version Required");
        server.setVersionReply(*version);
        return server.versionReply();
    }
    if (action == "requestLog") {
        const std::lock_guard<std::mutex> lock(mutex_);
        Json out = Json::array();
        for (const auto& entry : log_)
            out.push_back(entry);
        // Only a literal true clears. Copying and clearing happen under one lock, so no request
        // can be logged in between and lost.
        if (const Json* clear = memberOf(request, "clear"); clear && *clear == Json(true))
            log_.clear();
        return out;
    }
    if (action == "otps") {
        Json out = Json::array();
        for (const auto& otp : server.clinics().issuedOtps())
            out.push_back(otp);
        return out;
    }
    if (action == "seedClinic") {
        ClinicRegistry::NewClinic clinic;
        clinic.dbName = textMember(request, "dbName");
        clinic.countryCode = textMember(request, "countryCode", "91");
        clinic.regContact = textMember(request, "regContact");
        clinic.ownerName = textMember(request, "ownerName", "Owner");
        clinic.ownerContact = textMember(request, "ownerContact");
        clinic.ownerPassword = textMember(request, "ownerPassword");
        clinic.business = {{"businessName", textMember(request, "businessName", "Test Clinic")}};
        // The two contacts have no default. The other members fall back to a default or stay
        // empty.
        if (clinic.regContact.empty() || clinic.ownerContact.empty())
            throwValidation("Contacts Required");
        const auto created = server.clinics().createClinic(clinic);
        return {{"dbName", created.dbName}, {"ownerId", created.ownerId},
            {"administratorLevelId", created.administratorLevelId}, {"cabinLevelId", created.cabinLevelId}};
    }
    if (action == "visitState") {
        // A fixture's shortcut past the cabin, prescription, payment and pharmacy operations, which alone set
        // these keys.
        Json values = Json::object();
        // Only keys present in the request go into values, and all of them are checked before the
        // store is touched, so a bad one changes nothing.
        for (const char* key : {"isPaymentDone", "isPharmacyDone"}) {
            if (const Json* flag = memberOf(request, key)) {
                if (!flag->is_boolean())
                    throwValidation(std::string("Invalid ") + key);
                values[key] = *flag;
            }
        }
        if (const Json* state = memberOf(request, "appStatus")) {
            // A state that is not a string differs from all four names and is refused here too.
            if (*state != "PENDING" && *state != "CHECKIN" && *state != "CABIN" && *state != "CHECKOUT")
                throwValidation("Invalid appStatus");
            values["appStatus"] = *state;
        }
        if (const Json* token = memberOf(request, "checkInNumber")) {
            if (!token->is_number_integer() || token->get<std::int64_t>() < 0)
                throwValidation("Invalid checkInNumber");
            values["checkInNumber"] = *token;
        }
        ClinicStore& store = server.clinics().store(textMember(request, "dbName"));
        const std::string id = textMember(request, "id");
        if (!store.get(Model::Appointment, id))
            throwNotFound("Record Not Found");
        return store.transaction([&] { return store.update(Model::Appointment, id, values); });
    }
    if (action == "searchColumns") {
        const auto model = modelFromName(textMember(request, "model"));
        if (!model)
            throwValidation("Invalid model");
        return server.clinics().store(textMember(request, "dbName")).searchColumns(*model);
    }
    if (action == "outbox") {
        Json out = Json::array();
        for (const auto& message : server.clinics().store(textMember(request, "dbName")).outbox())
            out.push_back(message);
        return out;
    }
    // Reached when no branch matched, since each branch above ends in a return or a throw.
    throwValidation("Unknown Action");
}

} // namespace mivora::server
