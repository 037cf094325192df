#pragma once

#include "record_coding.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace api_utils {

// A new request key: what the server needs to do a write once however often it is sent.
QByteArray newRequestKey();
// The request key of a write that can only be meant once, made from what names it (a stored file's name).
QByteArray requestKeyOf(const QString& operation, const QString& name);
// Whether a write that failed so may still have been done: no answer came, or no answer of the server's own
// (a gateway's, a cut or unreadable reply). A refusal the server answered (4xx) did nothing.
bool mayHaveBeenDone(const std::exception& failure);

} // namespace api_utils

// One form's submission as it is sent. Every send carries the same request key while the form is open, until a
// send succeeds; a send of the same operation with the input of an unanswered one sends that body again, so that
// after a lost reply the server sees the same request (its clock times included) and answers it with its first
// answer instead of writing twice. Changed input keeps the key: the server refuses it when the first send
// was stored.
class Submission {
public:
    QByteArray key();
    // The body to send for `operation` with the user's `input`.
    mivora::Json bodyFor(const QString& operation, const mivora::Json& input, mivora::Json body);
    // The form was saved: its next send is a new submission.
    void succeeded();
    // The server refused the last send because another send of this key was stored, and named that one by its
    // fingerprint (`api_utils::requestFingerprint`). The kept send with that fingerprint is taken as the stored
    // one: the others are forgotten, sending its input again sends its body (and gets its answer), and its input
    // is returned. Nothing, and nothing forgotten, when no kept send has it: what is stored is then not known here.
    std::optional<mivora::Json> backToStored(const QByteArray& storedRequest);
    // A body was sent and no send has succeeded since: the server may hold what it asked for.
    bool isUnanswered() const { return !sent_.empty(); }

private:
    struct Sent {
        QString operation;
        mivora::Json input;
        mivora::Json body;
        QByteArray fingerprint; // of the operation and the body as sent
    };
    // The sends of this key that had no answer, the last one last.
    static constexpr std::size_t keptSends = 16;
    QByteArray key_;
    std::vector<Sent> sent_;
};
