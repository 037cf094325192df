/*
 * Sends the requests for type-ahead lists, print documents, password changes, patient bookings and
 * single records, and hands links and phone numbers to the platform. The server calls are
 * coroutines that await BasicApiProvider::jsonApi and differ in how a failure reaches the caller:
 * as an exception, as false or as an empty optional. A booking builds its body from the patient
 * and the calendar day, and an optional Submission ties repeated tries together. Links and calls
 * go out over one channel with the same method name.
 */
#include "shared_operations.h"

#include "app_environment.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "search_helpers.h"

#include <mivora/channels.h>

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QUrl>

#include <stdexcept>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace {

const QString urlChannel = u"mivora/url_launcher"_s;

QString jsonText(const Json& value)
{
    // A string is taken as it is because dump() would put it in quotes; a number such as 12
    // becomes "12".
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return u"null"_s;
    return QString::fromStdString(value.dump());
}

const QString launchMethod = u"launch"_s;

// The launch arguments of a web address; nothing unless it is a valid http or https address.
std::optional<QVariantMap> webLinkArguments(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host is checked apart from validity, since a URL can parse well and still name no host.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s))
        return std::nullopt;
    return QVariantMap{{u"url"_s, url.toString(QUrl::FullyEncoded)}};
}

std::string launchFailure(const QString& address)
{
    return QString(u"Could not launch "_s + address).toStdString();
}

} // namespace

namespace api_utils {

Json typeAheadWhere(const QString& field, const QString& typed)
{
    // Typing "RA" for the field "name" gives {"name": {"$regex": "ra", "$options": "i"}}. Escaping
    // comes last, so lower-casing cannot alter an escape sequence.
    return Json{{field.toStdString(),
        {{"$regex", common_utils::escapeRegex(typed.toLower()).toStdString()}, {"$options", "i"}}}};
}

QCoro::Task<QStringList> searchTypeaHead(QString textId, Json useWhere)
{
    Json body{{"textId", textId.toStdString()}, {"useModel", "MemberInfo"}, {"useWhere", std::move(useWhere)},
        {"useMessage", "Type Data"}};
    Json reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(u"common/typeData"_s, u"POST"_s, std::move(body), true);
    } catch (const ApiError& error) {
        // The shown text is preferred and what() stands in when it is empty; exceptions of other
        // types pass through unchanged.
        throw std::runtime_error(error.shownText().isEmpty() ? std::string(error.what())
                                                             : error.shownText().toStdString());
    }
    QStringList out;
    // A reply without a "data" array is not an error: it gives an empty list.
    if (reply.is_object() && reply.contains("data") && reply["data"].is_array()) {
        for (const Json& element : reply["data"])
            out << jsonText(element);
    }
    co_return out;
}

QCoro::Task<mivora::PdfServerBuffer> getPdfBuffer(Json arguments)
{
    const Json reply = co_await BasicApiProvider::jsonApi(u"share/getPdf"_s, u"POST"_s, std::move(arguments), true);
    co_return apiSingleJsonHelper(&mivora::pdf_buffer::pdfBufferFromJson, reply).pdfServerBuffer;
}

QCoro::Task<bool> changePassword(std::function<void()> onSuccess)
{
    auto& global = ControllerRegistry::instance().find<GlobalController>();
    const QString password = global.newPassword();
    // size() counts UTF-16 units, so "12345" stops here with the banner and "123456" goes on.
    if (password.size() < 6) {
        common_widgets::myMaterialBanner(u"Minimum 6 Characters Required"_s, u"error");
        co_return false;
    }
    Json body{{"useModel", "AdminStaff"}, {"useForPassword", "staffPassword"},
        {"useNewPassword", password.toStdString()}, {"skipMiddleWare", true}, {"useMessage", "Staff "}};
    try {
        co_await BasicApiProvider::jsonApi(u"entry/changePassword"_s, u"POST"_s, std::move(body), true);
    } catch (const std::exception&) {
        co_return false;
    }
    // Reached only after the request has returned without an exception; an empty function is
    // allowed.
    if (onSuccess)
        onSuccess();
    common_widgets::myMaterialBanner(u"Password Changed"_s);
    co_return true;
}

} // namespace api_utils

namespace dynamic_utils {

// The day's status picks both the limit and the start time. With a half-day limit of 10 and a
// full-day limit of 25, "HALF" sends 10 as "useDayLimit"; every other status sends 25, so the
// caller must stop closed days beforehand.
Json checkInBody(const mivora::MemberInfo& patient, const mivora::ClinicCalendar& day, const QString& date,
    const QString& appStatus, const QString& time)
{
    const mivora::PatientCategory& category = patient.patientCategory;
    const bool half = day.entryStatus == "HALF";
    return Json{{"skipMiddleWare", true}, {"memberId", patient.id}, {"patientCategory", category.id},
        {"patientCategoryName", category.categoryName},
        {"useDayLimit", half ? category.halfDayLimit : category.fullDayLimit}, {"patientCabin", patient.cabin},
        {"appointDate", date.toStdString()}, {"appointTime", half ? category.halfDayStart : category.fullDayStart},
        {"checkIn", appStatus == u"CHECKIN" ? time.toStdString() : std::string()},
        {"appStatus", appStatus.toStdString()}};
}

QCoro::Task<bool> saveAppData(std::vector<mivora::ClinicCalendar> calendar, mivora::MemberInfo patient, QString date,
    QString appStatus, QString time, std::function<void()> refresh, std::shared_ptr<Submission> submission)
{
    const std::string wanted = date.toStdString();
    // Dates are compared as text, so both sides must be written the same way; with duplicates the
    // first entry counts. The iterator stays valid across the await because the calendar is a
    // by-value parameter kept in the coroutine's frame.
    const auto day = std::find_if(calendar.begin(), calendar.end(),
        [&](const mivora::ClinicCalendar& entry) { return entry.entryDate == wanted; });
    if (day == calendar.end()) {
        common_widgets::myMaterialBanner(u"No Calendar Record Found"_s, u"error");
        co_return false;
    }
    // Must come before checkInBody, which would treat "OFF" as a full day.
    if (day->entryStatus == "OFF") {
        common_widgets::myMaterialBanner(u"Selected Date is a HOLIDAY"_s, u"error");
        co_return false;
    }
    const QString operation = u"custom/patientCheckIn"_s;
    Json body = checkInBody(patient, *day, date, appStatus, time);
    QByteArray key;
    if (submission) {
        // The input names member, date and status but not the time, so a second try made a minute
        // later has the same input.
        const Json input{{"memberId", patient.id}, {"appointDate", wanted}, {"appStatus", appStatus.toStdString()}};
        body = submission->bodyFor(operation, input, std::move(body));
        // Asked for after bodyFor has been given this input, so that the key goes with the body
        // about to be sent. Without a submission the key stays empty.
        key = submission->key();
    }
    Json reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(operation, u"POST"_s, std::move(body), true, key);
    } catch (const std::exception& failure) {
        // A refusal stored nothing; without an answer the booking may be stored and is sent again as it was.
        if (submission && !api_utils::mayHaveBeenDone(failure))
            submission->succeeded();
        co_return false;
    }
    // The submission is closed before the refresh callback runs, so code started from there finds
    // it finished.
    if (submission)
        submission->succeeded();
    common_widgets::myMaterialBanner(reply);
    if (refresh)
        refresh();
    co_return true;
}

QCoro::Task<bool> saveAppData(mivora::MemberInfo patient, QString date, QString appStatus, QString time,
    std::function<void()> refresh, std::shared_ptr<Submission> submission)
{
    // A copy is taken, so a change to the controller's calendar during the request does not reach
    // this booking.
    auto calendar = ControllerRegistry::instance().find<GlobalController>().clinicCalendar();
    co_return co_await saveAppData(std::move(calendar), std::move(patient), std::move(date), std::move(appStatus),
        std::move(time), std::move(refresh), std::move(submission));
}

// There are three outcomes: the "data" value, a null Json when the request succeeded without
// "data", and an empty optional when it failed. Callers must test the optional before the value.
QCoro::Task<std::optional<Json>> fetchAppData(Json queryMap)
{
    try {
        Json reply = co_await BasicApiProvider::jsonApi(u"common/getOne"_s, u"POST"_s, std::move(queryMap), true);
        if (reply.is_object() && reply.contains("data"))
            co_return reply["data"];
        co_return Json();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace dynamic_utils

namespace common_utils {

QCoro::Task<> launchInBrowser(QString address)
{
    const std::optional<QVariantMap> args = webLinkArguments(address);
    auto* channels = AppEnvironment::instance().channels();
    const std::string failure = launchFailure(address);
    // A rejected address and an absent channel give the same error as a failed launch; inside a
    // coroutine the exception reaches whoever awaits the task.
    if (!args || !channels)
        throw std::runtime_error(failure);
    const mivora::engine::ChannelResult result = co_await channels->call(urlChannel, launchMethod, *args);
    if (!result.ok())
        throw std::runtime_error(failure);
}

void makePhoneCall(const QString& number)
{
    auto* channels = AppEnvironment::instance().channels();
    if (!channels)
        return;
    QUrl url;
    url.setScheme(u"tel"_s);
    url.setPath(number);
    // The empty callback drops the result.
    channels->call(urlChannel, launchMethod, {{u"url"_s, url.toString(QUrl::FullyEncoded)}}, nullptr,
        [](const mivora::engine::ChannelResult&) {});
}

} // namespace common_utils
