/*
 * Reads the sign-in token from the main store and runs the logout that the user confirms. One
 * parser, `decodeTokenText`, does the decoding both for checking a candidate token and for reading
 * the stored one, and reports each refusal it makes as a TokenError. Being logged in depends only
 * on stored text being present, so a malformed token can count as logged in and still fail to
 * decode.
 */
#include "session_utils.h"

#include "basic_api_provider.h"
#include "dialog_service.h"
#include "session_actions.h"
#include "sign_in_session.h"
#include "storage_utils.h"

#include <QByteArray>

#include <algorithm>
#include <exception>

using mivora::Json;

namespace common_utils {

Json decodeTokenText(std::string_view token)
{
    // Wraps the caller's characters without copying them, so they must stay alive during the call.
    const QByteArray text = QByteArray::fromRawData(token.data(), static_cast<qsizetype>(token.size()));
    const QList<QByteArray> sections = text.split('.');
    // Empty sections count: "a..c" passes here and is refused below for its empty payload.
    if (sections.size() != 3)
        throw TokenError("token: expected three sections");
    // Without the abort flag, Qt would skip invalid characters and decode what remains.
    const auto decoded = QByteArray::fromBase64Encoding(
        sections.at(1), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw TokenError("token: payload is not base64url");
    Json payload;
    // Parser failures become TokenError, the one type `isPlausibleToken` catches.
    try {
        payload = mivora::parseReplyText(
            std::string_view(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size())), "token");
    } catch (const std::exception&) {
        throw TokenError("token: payload is not JSON");
    }
    if (!payload.is_object())
        throw TokenError("token: payload is not an object");
    return payload;
}

bool isPlausibleToken(const Json& value)
{
    if (!value.is_string())
        return false;
    const std::string& text = value.get_ref<const std::string&>();
    // Checked before any decoding, which bounds the work: 4096 bytes pass, 4097 do not.
    if (text.empty() || text.size() > maxTokenLength)
        return false;
    // The parser decodes only the middle section, so this is the check on the characters of the
    // other two. Padding with "=" is refused.
    const auto base64url = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.';
    };
    if (!std::all_of(text.begin(), text.end(), base64url))
        return false;
    try {
        decodeTokenText(text);
    } catch (const TokenError&) {
        return false;
    }
    return true;
}

QVariantMap decodeToken()
{
    const auto stored = getMyStorage("token");
    if (!stored || !stored->is_string())
        throw TokenError("token: none stored");
    return mivora::jsonToVariant(decodeTokenText(stored->get<std::string>())).toMap();
}

bool isLoggedIn()
{
    const auto stored = getMyStorage("token");
    return stored && stored->is_string() && !QString::fromStdString(stored->get<std::string>()).trimmed().isEmpty();
}

} // namespace common_utils

namespace api_utils {

namespace {

// Built outside the coroutine: g++ 12 cannot initialise from string literals inside one.
struct LogoutTexts {
    QString title = QStringLiteral("Are you sure?");
    QString action = QStringLiteral("Logout");
    QString path = QStringLiteral("entry/logOut");
    QString method = QStringLiteral("POST");
    Json body = Json{{"skipMiddleWare", true}};
};

} // namespace

QCoro::Task<> serverLogoutAction()
{
    // Lives in the coroutine's frame, so the texts stay valid across both waits.
    const LogoutTexts texts;
    if (!co_await DialogService::instance().confirm(texts.title, QString(), texts.action, true))
        co_return;
    // From here nothing else goes out with the token, and replies to what went out before show nothing.
    sign_in_session::end();
    // Keeps the failure until the sign-in state is settled; it then goes on to the awaiting caller
    // unchanged.
    std::exception_ptr failure;
    try {
        co_await BasicApiProvider::jsonApi(texts.path, texts.method, texts.body, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Still signed in (unless the server refused the token, which signs out here as well).
        if (common_utils::isLoggedIn())
            sign_in_session::resume();
        std::rethrow_exception(failure);
    }
    // Reached only when the request succeeded; a declined question or a failure leaves before
    // this.
    dynamic_utils::localLogoutAction();
}

} // namespace api_utils
