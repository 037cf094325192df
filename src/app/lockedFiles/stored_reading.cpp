#include "stored_reading.h"

#include "basic_api_provider.h"
#include "shared_operations.h"

#include <QDateTime>

#include <utility>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace stored_reading {

namespace {

std::string textOf(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A reference as an id, whether the record holds it as one or as the record it names.
std::string idOf(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it != record.end() && it->is_object())
        return textOf(*it, "_id");
    return textOf(record, key);
}

QDateTime timeOf(const Json& record, const char* key)
{
    return QDateTime::fromString(QString::fromStdString(textOf(record, key)), Qt::ISODateWithMs);
}

Json recordQuery(const char* model, const std::string& id)
{
    return {{"useModel", model}, {"useWhere", {{"_id", id}}}};
}

// The patient's live ledger entries, all of them.
Json ledgerQuery(const QString& patientId)
{
    return {{"useModel", "MemberTransaction"},
        {"useWhere", {{"$and", Json::array({{{"memberId", patientId.toStdString()}}, {{"status", 1}}})}}},
        {"useMessage", "Ledger Entry"}, {"useLimit", 0}};
}

// The entries of one write are written within this of its visit's change or making.
constexpr qint64 oneWriteMs = 5000;

QCoro::Task<std::optional<Json>> readLedgerPayment(QString patientId, QString source, VisitWrite write, QString visitId)
{
    if (patientId.isEmpty() || visitId.isEmpty())
        co_return std::nullopt;
    const auto visit = co_await dynamic_utils::fetchAppData(recordQuery("Appointment", visitId.toStdString()));
    if (!visit || !visit->is_object() || idOf(*visit, "patient") != patientId.toStdString())
        co_return std::nullopt;
    // The ledger entries follow in the same write. A made visit keeps its making's time whatever changes it later
    // (the pharmacy handing its medicine out); a paid one holds the time of its last change only.
    const QDateTime written = write == VisitWrite::Makes || !timeOf(*visit, "updatedAt").isValid()
        ? timeOf(*visit, "createdAt")
        : timeOf(*visit, "updatedAt");
    if (!written.isValid())
        co_return std::nullopt;
    Json reply;
    Json ledger = ledgerQuery(patientId);
    try {
        reply = co_await BasicApiProvider::jsonApi(u"common/getAll"_s, u"POST"_s, std::move(ledger), true);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    const Json* docs
        = reply.is_object() && reply.contains("data") && reply["data"].is_object() ? &reply["data"]["docs"] : nullptr;
    if (!docs || !docs->is_array())
        co_return std::nullopt;
    int bills = 0;
    int payments = 0;
    const Json* payment = nullptr;
    for (const Json& entry : *docs) {
        if (!entry.is_object() || textOf(entry, "transSource") != source.toStdString())
            continue;
        const qint64 after = written.msecsTo(timeOf(entry, "createdAt"));
        if (!timeOf(entry, "createdAt").isValid() || after < -oneWriteMs || after > oneWriteMs)
            continue;
        const auto amount = entry.find("transAmount");
        if (amount == entry.end() || !amount->is_number())
            co_return std::nullopt;
        if (textOf(entry, "transType") == "Debit") {
            ++bills;
        } else if (textOf(entry, "transType") == "Credit") {
            ++payments;
            payment = &entry;
        }
    }
    // A write holds one bill and at most one payment of its source: more are another write's, close in time, and
    // which entries are the form's is not known.
    if (bills != 1 || payments > 1)
        co_return std::nullopt;
    Json stored{{"paidAmount", payment ? (*payment)["transAmount"].get<double>() : 0.0}};
    if (const std::string method = payment ? idOf(*payment, "transPaymentMethod") : std::string(); !method.empty())
        stored["paymentMethod"] = method;
    co_return stored;
}

QCoro::Task<std::optional<Json>> readCaseAppointment(QString visitId)
{
    if (visitId.isEmpty())
        co_return std::nullopt;
    const auto visit = co_await dynamic_utils::fetchAppData(recordQuery("Appointment", visitId.toStdString()));
    if (!visit || !visit->is_object() || textOf(*visit, "appointDate").size() < 10)
        co_return std::nullopt;
    Json stored{{"caseAppointDate", textOf(*visit, "appointDate").substr(0, 10)}, {"caseAdvanceAmt", 0.0}};
    const std::string advance = idOf(*visit, "caseAppTransaction");
    if (advance.empty())
        co_return stored;
    const auto entry = co_await dynamic_utils::fetchAppData(recordQuery("MemberTransaction", advance));
    if (!entry || !entry->is_object() || !entry->contains("transAmount") || !(*entry)["transAmount"].is_number())
        co_return std::nullopt;
    stored["caseAdvanceAmt"] = (*entry)["transAmount"];
    if (const std::string method = idOf(*entry, "transPaymentMethod"); !method.empty())
        stored["casePaymentMethod"] = method;
    co_return stored;
}

} // namespace

StoredReading ledgerPayment(QString patientId, QString source, VisitWrite write)
{
    return [patientId = std::move(patientId), source = std::move(source), write](
               QString visitId) { return readLedgerPayment(patientId, source, write, std::move(visitId)); };
}

StoredReading caseAppointment()
{
    return [](QString visitId) { return readCaseAppointment(std::move(visitId)); };
}

} // namespace stored_reading
