#include "submission.h"

#include "basic_api_provider.h"

#include <QCryptographicHash>
#include <QUuid>

namespace api_utils {

QByteArray newRequestKey()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

QByteArray requestKeyOf(const QString& operation, const QString& name)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(operation.toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(name.toUtf8());
    return hash.result().toHex();
}

bool mayHaveBeenDone(const std::exception& failure)
{
    const auto* error = dynamic_cast<const ApiError*>(&failure);
    return !error || error->connectionFailed() || error->status() < 400 || error->status() >= 500;
}

} // namespace api_utils

QByteArray Submission::key()
{
    if (key_.isEmpty())
        key_ = api_utils::newRequestKey();
    return key_;
}

mivora::Json Submission::bodyFor(const QString& operation, const mivora::Json& input, mivora::Json body)
{
    if (!sent_.empty() && sent_.back().operation == operation && sent_.back().input == input)
        return sent_.back().body;
    // One of the earliest may be the stored send: the oldest after the first go when too many pile up.
    if (sent_.size() >= keptSends)
        sent_.erase(sent_.begin() + 1);
    sent_.push_back({operation, input, body});
    return body;
}

void Submission::succeeded()
{
    key_.clear();
    sent_.clear();
}

std::optional<mivora::Json> Submission::backToStored()
{
    if (sent_.size() < 2)
        return std::nullopt;
    sent_.pop_back();
    return sent_.back().input;
}
