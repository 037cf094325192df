#pragma once

#include "load_failure.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace api_utils {

// A failed request. `what()` is the HTTP client's own description (its error kind, then its message);
// `shownText()` is the text of the error banner already shown, empty when none was. A refusal the server
// answered also keeps its HTTP status and its reply (null when it was no JSON); 0 and null otherwise.
// `connectionFailed()`: no reply came (refused, cut, timed out), as opposed to a reply that was refused or
// unreadable.
class ApiError : public std::runtime_error {
public:
    ApiError(const std::string& description, QString shownText, int status = 0, mivora::Json reply = {},
        bool connectionFailed = false)
        : std::runtime_error(description)
        , shownText_(std::move(shownText))
        , status_(status)
        , reply_(std::move(reply))
        , connectionFailed_(connectionFailed)
    {
    }
    const QString& shownText() const { return shownText_; }
    int status() const { return status_; }
    const mivora::Json& reply() const { return reply_; }
    bool connectionFailed() const { return connectionFailed_; }

private:
    QString shownText_;
    int status_;
    mivora::Json reply_;
    bool connectionFailed_;
};

// What a load's failure view says of `failure`: whether the connection failed, and the banner's text.
LoadFailure loadFailureOf(const std::exception& failure);

// A form whose first send was stored, sent again with other values under its request key: the server refused
// it (409 "This Form Was Already Saved"). `storedId` is the "_id" of the record the stored send made, and
// `storedRequest` the fingerprint of that send (`requestFingerprint`), each when the refusal names one.
struct AlreadySaved {
    QString storedId;
    QByteArray storedRequest;
};
std::optional<AlreadySaved> alreadySaved(const std::exception& failure);

// The bytes a JSON request sends as its body. Throws for a body that cannot be written (text that is no UTF-8).
QByteArray jsonBytes(const mivora::Json& body);
// What the server names a request by: SHA-256, in hex, of the operation, a line break and the body's bytes as
// sent. Empty for a body that cannot be written.
QByteArray requestFingerprint(const QString& operation, const mivora::Json& body);

// Banner texts of the client's own.
inline constexpr char16_t serverNotAvailable[] = u"Server Not Available!";
inline constexpr char16_t invalidLogin[] = u"Invalid Login!";
inline constexpr char16_t invalidToken[] = u"Invalid Token";
inline constexpr char16_t invalidServerReply[] = u"Invalid Server Reply!";

// The banner text of a failure reply with HTTP status `status` and body `body`: its "message" split at ": "
// (one piece whole; "Invalid Login!" after "UnauthorizedError"; else the second piece). Without a usable
// message: "Server Not Available!" for 502, 503 and 504 (a gateway answered for a server that did not),
// otherwise "Server Error (<status>)".
QString failureText(int status, const mivora::Json& body);
// The texts that end the sign-in on this computer.
bool endsSignIn(const QString& shownText);

// Shows the "Invalid Server Reply!" banner and throws it as an ApiError.
[[noreturn]] void failInvalidReply(const std::exception& cause);
std::string replyMemberText(const mivora::Json& reply, const char* key, const char* inner = nullptr);

// The decoder applied to the JSON text of the reply's "data": one record or a list of records.
template <class Decoder> auto apiSingleJsonHelper(Decoder&& decoder, const mivora::Json& reply)
{
    try {
        return decoder(replyMemberText(reply, "data"));
    } catch (const std::exception& error) {
        failInvalidReply(error);
    }
}

// The decoder applied to the JSON text of the reply's "data"."docs": one page of records.
template <class Decoder> auto apiJsonHelper(Decoder&& decoder, const mivora::Json& reply)
{
    try {
        return decoder(replyMemberText(reply, "data", "docs"));
    } catch (const std::exception& error) {
        failInvalidReply(error);
    }
}

} // namespace api_utils

// The REST client. Each request builds its URL and headers afresh, reads the token from the main store when
// it is sent, and has an HTTP client (QNetworkAccessManager) of its own, so nothing is shared between
// requests. A failed request shows its error banner, signs out locally for "Invalid Login!" and "Invalid
// Token", then throws `api_utils::ApiError`. Redirects are followed only within the same origin.
// A request is sent once: when the connection breaks after it went out, its outcome is unknown and it fails as
// "Server Not Available!" instead of being sent again. A request that moves no bytes for `transferTimeout`, or
// has no whole reply after `requestTimeout`, is abandoned as "Server Not Available!"; a reply longer than
// `replyLimit` as "Invalid Server Reply!". Long replies are parsed off the UI thread.
class BasicApiProvider {
public:
    static constexpr std::chrono::milliseconds transferTimeout{60'000};
    static constexpr std::chrono::milliseconds requestTimeout{120'000};
    static constexpr qint64 replyLimit = qint64(32) * 1024 * 1024;

    using ProgressSetter = std::function<void(double percent)>;

    // POST or PUT of `body` as JSON to API base + "tarnWell/_api/" + path; the reply object. A write sent with a
    // `requestKey` (header "Idempotency-Key") is done once by the server however often it is sent with that key.
    static QCoro::Task<mivora::Json> jsonApi(
        QString path, QString method, mivora::Json body, bool useToken, QByteArray requestKey = {});
    // As `jsonApi`, but a reply with a success status is handed over as its bytes, unparsed, for a reader that
    // decodes it in one pass (a list page); every failure is shown and thrown as `jsonApi` does.
    static QCoro::Task<QByteArray> replyBytesApi(QString path, QString method, mivora::Json body, bool useToken);
    // Multipart upload of `bytes` as the one part "mediaFile" (no file name), always with the token. Calls
    // `setUploadPercent` with 0 first, then with sent / total * 100 rounded to a whole number, while
    // `progressContext` lives. With a `requestKey` the file is stored once however often it is sent with it;
    // `replaces` names (by their request keys) earlier uploads whose files it replaces, one text part each.
    static QCoro::Task<mivora::Json> formApi(QString path, QByteArray bytes, QObject* progressContext = nullptr,
        ProgressSetter setUploadPercent = {}, QByteArray requestKey = {}, QByteArrayList replaces = {});
};
