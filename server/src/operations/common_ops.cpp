#include "operations/common_ops.h"

#include "base/api_error.h"
#include "base/iso_time.h"
#include "base/object_id.h"
#include "http/multipart.h"
#include "query/query.h"
#include "rules/access_rights.h"
#include "rules/calendar_rules.h"
#include "rules/clinic_rules.h"
#include "rules/lookup_rules.h"
#include "rules/records.h"
#include "rules/series_rules.h"
#include "rules/write_rules.h"
#include "server_context.h"
#include "store/clinic_store.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace mivora::server {

namespace {

constexpr std::size_t kMaxQueriesPerRequest = 20;
constexpr std::size_t kMaxDistinctValues = 1000;

Model modelOf(const Json& body)
{
    const Json* name = memberOf(body, "useModel");
    if (!name || !name->is_string())
        throwValidation("Model Required");
    const auto model = modelFromName(name->get_ref<const std::string&>());
    if (!model)
        throwValidation("Invalid Model");
    return *model;
}

// The model of a read, when the signed-in member's level may read it.
Model readableModelOf(const RequestContext& context, const Json& body)
{
    const Model model = modelOf(body);
    checkGenericRead(MemberRights::of(context.store(), *context.session), model);
    return model;
}

Json whereOf(const Json& body)
{
    const Json* where = memberOf(body, "useWhere");
    if (!where || where->is_null())
        return Json::object();
    if (!where->is_object())
        throwValidation("Invalid Query");
    return *where;
}

const Json& dataObjectOf(const Json& body)
{
    const Json* data = memberOf(body, "useData");
    if (!data || !data->is_object())
        throwValidation("Data Required");
    return *data;
}

bool isMediaFolder(const std::string& folder)
{
    return folder == "profilePicture" || folder == "documents";
}

// The file's kind by its first bytes; only images are kept.
const char* imageExtension(const QByteArray& data)
{
    if (data.startsWith("\xFF\xD8\xFF"))
        return "jpg";
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return "webp";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return "gif";
    return nullptr;
}

// The names of uploaded files that records still need: every record's "profileImage" but a deleted media
// record's (its file went with it).
std::set<std::string> namedMediaFiles(const ClinicStore& store)
{
    std::set<std::string> named;
    for (const Model model : kAllModels) {
        if (!schemaOf(model).position("profileImage"))
            continue;
        for (const Json* record : store.find(model)) {
            if (model == Model::MemberMedia && (*record)["status"] == Json(0))
                continue;
            if (std::string name = textMember(*record, "profileImage"); !name.empty())
                named.insert(std::move(name));
        }
    }
    return named;
}

// A name the server gave an uploaded file: letters, digits, "_" or "-", then one of the image extensions.
bool isUploadName(const std::string& name)
{
    const auto dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 64)
        return false;
    const std::string extension = name.substr(dot + 1);
    if (extension != "jpg" && extension != "png" && extension != "webp" && extension != "gif")
        return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot),
        [](unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '-'; });
}

// A media record's file is removed with the last live record that names it.
void releaseMediaFile(RequestContext& context, const std::string& name)
{
    ClinicStore& store = context.store();
    if (!isUploadName(name) || store.findOne(Model::MemberMedia, Json{{"profileImage", name}, {"status", 1}}))
        return;
    context.server.media().remove(store.name(), "documents", name);
}

Reply getAll(RequestContext& context)
{
    // A query map that names no model (the notification tabs send {}) lists nothing: an empty page. A model of
    // the wrong kind is still refused.
    if (!memberOf(context.body, "useModel")) {
        static_cast<void>(whereOf(context.body)); // a filter of the wrong kind is refused as with a model
        // Without rows the page never reads its model.
        const std::string page = pageText(context.store(), Model::AccessLevel, {}, parsePaging(context.body));
        return okText(page, messageFor(context.body, "Fetched Successfully"));
    }
    readableModelOf(context, context.body);
    return okText(runQuery(context.store(), context.body), messageFor(context.body, "Fetched Successfully"));
}

Reply getOne(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Model model = readableModelOf(context, context.body);
    const auto sort = parseSort(model, memberOf(context.body, "useSort"));
    const Json whereMap = whereOf(context.body);
    const Where where = Where::compile(model, whereMap);
    const Json* found = nullptr;
    if (auto page = store.findPage(model, whereMap, where, sort, 1))
        found = page->rows.empty() ? nullptr : page->rows.front().get();
    else
        found = store.findOne(model, where, sort);
    return ok(found ? showRecord(store, model, *found) : Json(), messageFor(context.body, "Fetched Successfully"));
}

Reply getMultipleAll(RequestContext& context)
{
    const Json* queries = memberOf(context.body, "useData");
    if (!queries || !queries->is_array())
        throwValidation("Data Required");
    if (queries->size() > kMaxQueriesPerRequest)
        throwLimit("Too Many Queries");
    ClinicStore& store = context.store();
    for (const auto& query : *queries) {
        if (!query.is_object())
            throwValidation("Invalid Query");
        readableModelOf(context, query);
    }
    std::string results = "[";
    for (const auto& query : *queries) {
        if (results.size() > 1)
            results += ',';
        results += "{\"data\":" + runQuery(store, query) + "}";
    }
    results += ']';
    return okText(results, messageFor(context.body, "Fetched Successfully"));
}

// A visit added directly keeps the check-in rules: one open visit per patient and day, no booking on a day
// off, the day's limit when one is sent, and a token drawn by the server.
void applyVisitRules(const ClinicStore& store, const Json& body, Json& values)
{
    const std::string when = textMember(values, "appointDate", localToday());
    const auto dayText = dayPart(when);
    const std::string day = dayText ? std::string(*dayText) : localToday();
    const std::string state = textMember(values, "appStatus", "PENDING");
    const std::string patient = textMember(values, "patient");
    if (textMember(values, "entryType", "en") == "en"
        && (state == "PENDING" || state == "CHECKIN" || state == "CABIN")) {
        for (const Json* visit :
            store.find(Model::Appointment, Json{{"patient", patient}, {"appointDate", day}, {"status", 1}})) {
            const std::string visitState = textMember(*visit, "appStatus");
            if (visitState == "CHECKIN" || visitState == "CABIN")
                throwValidation("Patient Already Checked-In");
            if (visitState == "PENDING" && textMember(*visit, "entryType") == "en")
                throwValidation("Appointment Already Booked");
        }
    }
    requireRoomOnDay(store, day, textMember(values, "patientCategory"), integerOf(body, "useDayLimit"));
    const Json* number = memberOf(values, "checkInNumber");
    const bool numbered = number && number->is_number_integer() && number->get<std::int64_t>() > 0;
    // Bookings hold no token; any other visit with one gets the day's next.
    if (state != "PENDING" && (state == "CHECKIN" || state == "CABIN" || numbered))
        values["checkInNumber"] = nextCheckInNumber(store, day);
    else
        values["checkInNumber"] = 0;
}

// A visit's token comes from its check-in (a booking's write to "CHECKIN") and is unique among the live visits
// of its day on every road: a token the write gives a visit (a check-in's, or the one it holds on a day the write
// moves it to, or brings it back on) that another live visit of the day holds, or that lies past the day's next,
// becomes the day's next token, inside the write's transaction, so two desks that looked the same highest token
// up at once both check in with tokens of their own. Any other write keeps the stored token or takes it back (0).
void keepTokenOfDay(const ClinicStore& store, const std::string& id, const Json& current, Json& values)
{
    const Json* number = memberOf(values, "checkInNumber");
    const Json* stored = memberOf(current, "checkInNumber");
    if (number && (!number->is_number_integer() || number->get<std::int64_t>() < 0))
        throwValidation("Invalid checkInNumber");
    const bool newToken = number && *number != Json(0) && !(stored && *stored == *number);
    if (newToken && (textMember(current, "appStatus") != "PENDING" || textMember(values, "appStatus") != "CHECKIN"))
        throwValidation("checkInNumber Is Set By A Check-In Only");
    const Json* held = number ? number : stored;
    const std::int64_t token = held && held->is_number_integer() ? held->get<std::int64_t>() : 0;
    if (token <= 0)
        return;
    const std::string when
        = values.contains("appointDate") ? textMember(values, "appointDate") : textMember(current, "appointDate");
    const std::string storedWhen = textMember(current, "appointDate");
    const auto dayText = dayPart(when);
    const bool moved = dayText != dayPart(storedWhen);
    const Json* status = memberOf(current, "status");
    const bool restoring = status && *status == Json(0) && values.contains("status") && values["status"] == Json(1);
    if (!newToken && !moved && !restoring)
        return;
    if (!dayText) {
        values["checkInNumber"] = 0;
        return;
    }
    const std::string day(*dayText);
    const std::int64_t next = nextCheckInNumber(store, day);
    if (token >= next) {
        values["checkInNumber"] = next;
        return;
    }
    for (const Json* visit :
        store.find(Model::Appointment, Json{{"appointDate", day}, {"checkInNumber", token}, {"status", 1}})) {
        if (textMember(*visit, "_id") != id) {
            values["checkInNumber"] = next;
            return;
        }
    }
}

// What a generic write keeps of visits' state, patients' types and file numbers, and the owners of ledger
// entries and media records (write_rules.h).
void checkRecordWrite(const ClinicStore& store, Model model, const Json* stored, Json& values, const std::string& id)
{
    if (model == Model::Appointment)
        checkVisitStateWrite(stored, values);
    if (model == Model::MemberInfo) {
        checkPatientType(values);
        // A patient brought back takes its file number back only while no live patient holds it.
        const bool restoring
            = stored && (*stored)["status"] == Json(0) && values.contains("status") && values["status"] == Json(1);
        if (restoring && !values.contains("regNo"))
            checkFileNumber(store, Json{{"regNo", (*stored)["regNo"]}}, id);
        else if (!stored || restoring || (values.contains("regNo") && values["regNo"] != (*stored)["regNo"]))
            checkFileNumber(store, values, id);
    }
    checkRecordOwner(store, model, stored, values);
}

Reply insertOne(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Model model = modelOf(context.body);
    if (!schemaOf(model).insertable())
        throwValidation("Records Of This Model Cannot Be Added");
    const Json& sent = dataObjectOf(context.body);
    Json values = coerceFields(model, sent, {ValueSource::Request, true});
    const Json stored = store.transaction([&] {
        checkGenericWrite(store, MemberRights::of(store, *context.session), model, nullptr, values, false);
        checkLookupValues(model, nullptr, values);
        checkRecordWrite(store, model, nullptr, values, {});
        if (model == Model::Appointment)
            applyVisitRules(store, context.body, values);
        if (model == Model::MemberInfo)
            stampRegistrationDay(values, localToday());
        if (model == Model::ClinicCalendar)
            checkCalendarWrite(nullptr, values, false);
        if (model == Model::PaymentMethod)
            checkPaymentMethodWrite(nullptr, values, false);
        if (model == Model::MemberTransaction)
            checkLedgerPaymentMethod(store, nullptr, values);
        if (model == Model::ChronicSeries)
            checkChronicSeriesWrite(nullptr, sent, values, false);
        if (model == Model::GeneralNote)
            checkGeneralNoteWrite(nullptr, sent, values, false);
        return store.insert(model, values);
    });
    return ok(showRecord(store, model, stored), messageFor(context.body, "Added Successfully"));
}

// What an insert of the request's model and values needs, checked again before a repeat gets its first answer.
void insertRights(RequestContext& context)
{
    const Model model = modelOf(context.body);
    const Json values = coerceFields(model, dataObjectOf(context.body), {ValueSource::Request, true});
    checkGenericWrite(
        context.store(), MemberRights::of(context.store(), *context.session), model, nullptr, values, false);
}

Reply updateOne(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Model model = modelOf(context.body);
    const Json* target = memberOf(context.body, "useUpdateWhere");
    if (!target || !target->is_string() || !isObjectId(target->get_ref<const std::string&>()))
        throwValidation("Invalid Record Id");
    const std::string id = target->get<std::string>();
    const Json* isDelete = memberOf(context.body, "isDelete");
    bool deleting = isDelete && *isDelete == Json(true);

    Json values;
    Json sent = Json::object();
    if (deleting) {
        values = {{"status", 0}};
    } else {
        const Json& data = dataObjectOf(context.body);
        sent = data;
        values = coerceFields(model, data, {ValueSource::Request, false});
        // An empty session list ends every sign-in of that member.
        if (model == Model::AdminStaff) {
            const Json* sessions = memberOf(data, "loginToken");
            if (sessions && sessions->is_array() && sessions->empty())
                values["loginToken"] = Json::array();
        }
    }
    // A record is live (1) or deleted (0); the other states are the server's own.
    if (const Json* status = memberOf(values, "status")) {
        if (*status != Json(0) && *status != Json(1))
            throwValidation("Invalid status");
        deleting = deleting || *status == Json(0);
    }
    const Json stored = store.transaction([&] {
        const Json* current = store.get(model, id);
        if (!current)
            throwNotFound("Record Not Found");
        if (model == Model::MemberInfo && !deleting)
            keepGivenFileNumber(*current, values);
        checkGenericWrite(store, MemberRights::of(store, *context.session), model, current, values, deleting);
        if (!deleting) {
            checkLookupValues(model, current, values);
            checkRecordWrite(store, model, current, values, id);
        }
        if (model == Model::Appointment && !deleting)
            keepTokenOfDay(store, id, *current, values);
        if (model == Model::ClinicCalendar)
            checkCalendarWrite(current, values, deleting);
        if (model == Model::PaymentMethod)
            checkPaymentMethodWrite(current, values, deleting);
        if (model == Model::MemberTransaction && !deleting)
            checkLedgerPaymentMethod(store, current, values);
        if (model == Model::ChronicSeries)
            checkChronicSeriesWrite(current, sent, values, deleting);
        if (model == Model::GeneralNote)
            checkGeneralNoteWrite(current, sent, values, deleting);
        if (model == Model::AdminStaff) {
            // A member brought back starts with no sign-in; a new password ends the member's other sign-ins.
            const bool restoring
                = (*current)["status"] == Json(0) && values.contains("status") && values["status"] == Json(1);
            const bool newPassword = values.contains("staffPassword") && !textMember(values, "staffPassword").empty();
            if (restoring || (newPassword && id != context.session->staffId))
                values["loginToken"] = Json::array();
            else if (newPassword)
                values["loginToken"] = Json::array({context.session->tokenDigest});
        }
        return store.update(model, id, values);
    });
    if (model == Model::MemberMedia && deleting)
        releaseMediaFile(context, textMember(stored, "profileImage"));
    return ok(showRecord(store, model, stored),
        messageFor(
            context.body, isDelete && *isDelete == Json(true) ? "Deleted Successfully" : "Updated Successfully"));
}

Reply typeData(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Model model = readableModelOf(context, context.body);
    const std::string field = textMember(context.body, "textId");
    requireFieldPath(field);
    requireVisibleField(model, field, "Listed");
    const auto position = schemaOf(model).position(field);
    std::vector<const Json*> values;
    for (const Json* document : store.find(model, Where::compile(model, whereOf(context.body)))) {
        const Json* value = valueAt(*document, field, position);
        if (!value || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty())
            || value->is_object() || value->is_array())
            continue;
        values.push_back(value);
    }
    std::stable_sort(
        values.begin(), values.end(), [](const Json* a, const Json* b) { return compareValues(a, b) < 0; });
    Json distinct = Json::array();
    for (std::size_t i = 0; i < values.size() && distinct.size() < kMaxDistinctValues; ++i) {
        if (i == 0 || compareValues(values[i - 1], values[i]) != 0)
            distinct.push_back(*values[i]);
    }
    return ok(std::move(distinct), messageFor(context.body, "Fetched Successfully"));
}

Reply softwareVersion(RequestContext& context)
{
    return ok(context.server.versionReply(), "Software Version");
}

constexpr std::size_t kMaxReplacedUploads = 8;
constexpr qsizetype kMaxReplacedKeyBytes = 128;

// The request keys of the "replaces" parts of an upload: earlier uploads of the same drawing that this file
// replaces.
std::vector<std::string> replacedKeys(const std::vector<MultipartPart>& parts)
{
    std::vector<std::string> keys;
    for (const MultipartPart& part : parts) {
        if (part.name != "replaces")
            continue;
        if (part.data.isEmpty() || part.data.size() > kMaxReplacedKeyBytes || keys.size() == kMaxReplacedUploads)
            throwValidation("Invalid replaces");
        keys.push_back(part.data.toStdString());
    }
    return keys;
}

// The files the member's uploads under `keys` stored (their kept answers), other than `fileName`: the live
// media records naming one name `fileName` instead, each write checked as an update of the record is. Inside a
// transaction.
std::vector<std::string> replaceUploads(
    RequestContext& context, const std::vector<std::string>& keys, const std::string& fileName)
{
    ClinicStore& store = context.store();
    const MemberRights rights = MemberRights::of(store, *context.session);
    std::vector<std::string> replaced;
    for (const std::string& key : keys) {
        const auto kept = store.keptReply(context.session->staffId, key);
        if (!kept)
            continue; // that upload stored nothing
        const Json answer = Json::parse(kept->text, nullptr, false);
        const Json* data = memberOf(answer, "data");
        const std::string name = data && data->is_string() ? data->get<std::string>() : std::string();
        if (!isUploadName(name) || name == fileName)
            continue;
        const Json values{{"profileImage", fileName}};
        for (const Json* record : store.find(Model::MemberMedia, Json{{"profileImage", name}, {"status", 1}})) {
            const Json current = *record; // writes invalidate stored pointers
            checkGenericWrite(store, rights, Model::MemberMedia, &current, values, false);
            store.update(Model::MemberMedia, textMember(current, "_id"), values);
        }
        replaced.push_back(name);
    }
    return replaced;
}

Reply uploadMedia(RequestContext& context)
{
    const std::string folder = context.pathRest;
    if (!isMediaFolder(folder))
        throwValidation("Invalid Media Folder");
    MemberRights::of(context.store(), *context.session).requireActivity("add_data");
    const auto boundary = multipartBoundary(context.contentType);
    if (!boundary)
        throwValidation("Multipart Form Required");
    const auto parts = parseMultipart(context.rawBody, *boundary);
    const auto part
        = std::find_if(parts.begin(), parts.end(), [](const MultipartPart& p) { return p.name == "mediaFile"; });
    if (part == parts.end())
        throwValidation("No File Uploaded");
    if (part->data.isEmpty())
        throwValidation("Empty File");
    if (part->data.size() > context.server.options().maxUploadBytes)
        throwTooLarge("File Too Large");
    const char* extension = imageExtension(part->data);
    if (!extension)
        throwValidation("Unsupported File Type");
    // A drawing changed after an answer was lost names the uploads of its earlier forms: their files leave the
    // folder, and the media records that named them name this file.
    const std::vector<std::string> replacing = replacedKeys(parts);
    if (!replacing.empty() && folder != "documents")
        throwValidation("Only Documents Can Be Replaced");

    // A name nobody can work out from another name or record: media are served to whoever has the address.
    const std::string dbName = context.store().name();
    const std::string fileName = newRandomName() + "." + extension;
    const qint64 quota = context.server.options().mediaQuotaBytes;
    MediaSpace& space = context.server.media();
    if (!space.store(dbName, folder, fileName, part->data, quota)) {
        // Files no record names (uploads never saved with a record) make room once they are an hour old.
        if (space.sweep(dbName, namedMediaFiles(context.store()), std::chrono::hours(1)) == 0
            || !space.store(dbName, folder, fileName, part->data, quota))
            throwTooLarge("Media Quota Reached");
    }
    if (!replacing.empty()) {
        std::vector<std::string> replaced;
        try {
            replaced = context.store().transaction([&] { return replaceUploads(context, replacing, fileName); });
        } catch (...) {
            space.remove(dbName, folder, fileName);
            throw;
        }
        for (const std::string& name : replaced)
            releaseMediaFile(context, name);
    }
    return ok(Json(fileName), "File Uploaded Successfully");
}

} // namespace

std::string messageFor(const Json& body, const std::string& outcome)
{
    std::string label = textMember(body, "useMessage");
    const auto first = label.find_first_not_of(" \t");
    label = first == std::string::npos ? std::string() : label.substr(first, label.find_last_not_of(" \t") - first + 1);
    return (label.empty() ? std::string("Record") : label) + " " + outcome;
}

std::string pageText(const ClinicStore& store, Model model, const std::vector<ClinicStore::Found>& rows,
    const Paging& paging, const RowWriter& writer, std::optional<std::size_t> totalRows)
{
    const auto total = static_cast<std::int64_t>(totalRows ? *totalRows : rows.size());
    const std::int64_t limit = paging.limit > 0 ? paging.limit : std::max<std::int64_t>(total, 1);
    const std::int64_t page = paging.limit > 0 ? paging.page : 1;
    const std::int64_t totalPages = std::max<std::int64_t>(1, (total + limit - 1) / limit);
    const std::int64_t start = std::min(total, (page - 1) * limit);
    const std::int64_t end = std::min(total, start + limit);
    const bool hasNext = page < totalPages;
    const bool hasPrevious = page > 1;
    std::string out = "{\"docs\":[";
    out.reserve(static_cast<std::size_t>(end - start) * 1024 + 256);
    for (std::int64_t i = start; i < end; ++i) {
        if (i > start)
            out += ',';
        const Json& row = *rows[static_cast<std::size_t>(i)];
        if (writer)
            writer(out, row);
        else
            writeRecord(out, store, model, row);
    }
    out += "],\"totalDocs\":" + std::to_string(total);
    out += ",\"limit\":" + std::to_string(paging.limit);
    out += ",\"page\":" + std::to_string(page);
    out += ",\"totalPages\":" + std::to_string(totalPages);
    out += ",\"pagingCounter\":" + std::to_string(start + 1);
    out += std::string(",\"hasPrevPage\":") + (hasPrevious ? "true" : "false");
    out += std::string(",\"hasNextPage\":") + (hasNext ? "true" : "false");
    out += ",\"prevPage\":" + (hasPrevious ? std::to_string(page - 1) : std::string("null"));
    out += ",\"nextPage\":" + (hasNext ? std::to_string(page + 1) : std::string("null"));
    out += '}';
    return out;
}

std::string runQuery(const ClinicStore& store, const Json& queryMap)
{
    const Model model = modelOf(queryMap);
    const Json whereMap = whereOf(queryMap);
    const Where where = Where::compile(model, whereMap);
    const auto sort = parseSort(model, memberOf(queryMap, "useSort"));
    const Paging paging = parsePaging(queryMap);
    if (auto page = store.findPage(model, whereMap, where, sort, paging.rowsThrough()))
        return pageText(store, model, page->rows, paging, {}, page->total);
    return pageText(store, model, store.find(model, where, sort, paging.rowsThrough()), paging);
}

void registerCommonOperations(OperationRegistry& registry)
{
    registry.add({"common/getAll", getAll});
    registry.add({"common/getOne", getOne});
    registry.add({"common/getMultipleAll", getMultipleAll});
    Operation insert{"common/insertOne", insertOne};
    insert.createRights = insertRights;
    insert.hashesPasswords = true;
    registry.add(std::move(insert));
    Operation update{"common/updateOne", updateOne, HttpMethod::Put};
    update.hashesPasswords = true;
    registry.add(std::move(update));
    registry.add({"common/typeData", typeData});
    registry.add({"common/getSoftwareVersion", softwareVersion, HttpMethod::Post, false});
    Operation media{"common/media/", uploadMedia};
    media.prefix = true;
    media.multipart = true;
    media.maxBodyBytes = 6LL * 1024 * 1024;
    // A file is a create too: a drawing sent again after a lost answer is stored once.
    media.createRights = [](RequestContext& context) {
        MemberRights::of(context.store(), *context.session).requireActivity("add_data");
    };
    registry.add(std::move(media));
}

} // namespace mivora::server
