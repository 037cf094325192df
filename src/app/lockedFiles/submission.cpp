#include "submission.h"

#include "basic_api_provider.h"

#include <QCryptographicHash>
#include <QUuid>

#include <algorithm>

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
    const auto same = std::find_if(sent_.rbegin(), sent_.rend(),
        [&](const Sent& sent) { return sent.operation == operation && sent.input == input; });
    if (same != sent_.rend())
        return same->body;
    // One of the earliest may be the stored send: the oldest after the first go when too many pile up.
    if (sent_.size() >= keptSends)
        sent_.erase(sent_.begin() + 1);
    sent_.push_back({operation, input, body, api_utils::requestFingerprint(operation, body)});
    return body;
}

void Submission::succeeded()
{
    key_.clear();
    sent_.clear();
}

std::optional<mivora::Json> Submission::backToStored(const QByteArray& storedRequest)
{
    if (storedRequest.isEmpty())
        return std::nullopt;
    const auto stored
        = std::find_if(sent_.begin(), sent_.end(), [&](const Sent& sent) { return sent.fingerprint == storedRequest; });
    if (stored == sent_.end())
        return std::nullopt;
    // The key holds that send alone: every other one was refused or never reached the server.
    Sent kept = std::move(*stored);
    sent_.clear();
    sent_.push_back(std::move(kept));
    return sent_.back().input;
}
