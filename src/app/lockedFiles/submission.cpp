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
    if (body_ && input_ && operation == operation_ && *input_ == input)
        return *body_;
    operation_ = operation;
    input_ = input;
    body_ = body;
    return body;
}

void Submission::succeeded()
{
    key_.clear();
    operation_.clear();
    input_.reset();
    body_.reset();
}
