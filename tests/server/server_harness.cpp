#include "server_harness.h"

#include "../time_scale.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QMessageAuthenticationCode>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace server_test {

namespace {

// Seeding a demo clinic of a few thousand patients takes seconds on an idle machine and several times that on a
// busy one running the suite in parallel; a server that dies is noticed at once whatever this is.
const int kStartTimeoutMs = scaledWait(60000);
const int kRequestTimeoutMs = scaledWait(30000);
// A server ends within moments of SIGTERM; a sanitized one checks for leaks on its way out, which takes longer.
// MIVORA_TEST_SERVER_END_MS sets it for a test of a server that does not end.
const int kEndTimeoutMs = [] {
    bool given = false;
    const int ms = qEnvironmentVariableIntValue("MIVORA_TEST_SERVER_END_MS", &given);
    return given && ms > 0 ? ms : scaledWait(30000);
}();

FailureReport failureReport = nullptr;

void fail(const char* file, int line, const std::string& message)
{
    if (failureReport)
        failureReport(file, line, message);
    else
        ADD_FAILURE_AT(file, line) << message;
}

// A reply of `status` 200, else a failure of the test naming `what` and the reply.
void expectOk(const HttpReply& reply, const char* what, int line)
{
    if (reply.status != 200)
        fail(__FILE__, line,
            std::string(what) + " answered " + std::to_string(reply.status) + ": " + reply.body.toStdString());
}

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

void setFailureReport(FailureReport report)
{
    failureReport = report;
}

ServerProcess::ServerProcess(Options options)
{
    if (!folder_.isValid())
        throw std::runtime_error("no temporary folder");
    const QString data = options.dataFolder.isEmpty() ? folder_.path() : options.dataFolder;
    QStringList arguments{QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")};
    if (options.testControls)
        arguments << QStringLiteral("--test-controls");
    if (options.seedClinic) {
        arguments << QStringLiteral("--seed-clinic") << QString::fromLatin1(kClinicDb)
                  << QStringLiteral("--seed-master")
                  << QStringLiteral("%1:%2").arg(QString::fromLatin1(kCountryCode), QString::fromLatin1(kMasterContact))
                  << QStringLiteral("--seed-owner") << QString::fromLatin1(kOwnerContact);
    }
    arguments << options.extraArguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MIVORA_SEED_OWNER_PASSWORD"), options.ownerPassword);
    environment.insert(QStringLiteral("MIVORA_SERVER_SECRET"), QString::fromLatin1(kSecret));
    // Under AddressSanitizer the stand-in traces its allocations with the fast unwinder whatever the test uses:
    // the full one makes seeding a demo clinic minutes long.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
        QString asan = environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=1");
        if (!options.addressSanitizerOptions.isEmpty())
            asan += QLatin1Char(':') + options.addressSanitizerOptions;
        environment.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    }
    process_.setProcessEnvironment(environment);
    // Its error output goes to the test's own, whatever happens to the test: a sanitizer's report is never lost.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(MIVORA_CLINIC_SERVER), arguments);
    if (!process_.waitForStarted(kStartTimeoutMs))
        throw std::runtime_error("clinic_server did not start");
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    QDateTime deadline = QDateTime::currentDateTime().addMSecs(kStartTimeoutMs);
    while (QDateTime::currentDateTime() < deadline) {
        if (process_.canReadLine() || process_.waitForReadyRead(200)) {
            output += process_.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                port_ = static_cast<quint16>(match.captured(1).toUInt());
                return;
            }
        }
        if (process_.state() != QProcess::Running)
            break;
    }
    throw std::runtime_error("clinic_server did not report its port (its error output is above)");
}

ServerProcess::~ServerProcess()
{
    // A server ends cleanly on SIGTERM with exit code 0; anything else (a crash, a sanitizer's report, LeakSanitizer's
    // 23, a server that does not end) fails the test that ran it.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(kEndTimeoutMs)) {
            process_.kill();
            process_.waitForFinished(kEndTimeoutMs);
            fail(__FILE__, __LINE__,
                "clinic_server did not end within " + std::to_string(kEndTimeoutMs) + " ms of SIGTERM");
            return;
        }
    }
    if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
        fail(__FILE__, __LINE__,
            std::string("clinic_server ") + (process_.exitStatus() == QProcess::NormalExit ? "ended" : "crashed")
                + " with exit code " + std::to_string(process_.exitCode()) + " (its error output is above)");
}

QString ServerProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port_);
}

std::string HttpReply::message() const
{
    if (json.is_object() && json.contains("message") && json["message"].is_string())
        return json["message"].get<std::string>();
    return {};
}

const Json& HttpReply::data() const
{
    static const Json null;
    if (json.is_object() && json.contains("data"))
        return json["data"];
    return null;
}

HttpClient::HttpClient(QString baseUrl)
    : base_(std::move(baseUrl))
    , network_(std::make_unique<QNetworkAccessManager>())
{
}

HttpReply HttpClient::finish(QNetworkReply* reply, qint64 startedMs)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(kRequestTimeoutMs);
    if (!reply->isFinished())
        loop.exec();
    HttpReply out;
    out.elapsedMs = QDateTime::currentMSecsSinceEpoch() - startedMs;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    out.json = Json::parse(out.body.constBegin(), out.body.constEnd(), nullptr, false);
    if (out.json.is_discarded())
        out.json = nullptr;
    reply->deleteLater();
    return out;
}

HttpReply HttpClient::raw(const QString& path, const QByteArray& method, const QByteArray& body,
    const QByteArray& contentType, const std::string& token, const Headers& headers)
{
    QNetworkRequest request(QUrl(base_ + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!token.empty())
        request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    return finish(network_->sendCustomRequest(request, method, body), started);
}

HttpReply HttpClient::api(const std::string& operation, const Json& body, const std::string& token,
    const QByteArray& method, const Headers& headers)
{
    return raw(QStringLiteral("tarnWell/_api/") + QString::fromStdString(operation), method,
        QByteArray::fromStdString(body.dump()), "application/json", token, headers);
}

HttpReply HttpClient::get(const QString& path)
{
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    return finish(network_->get(QNetworkRequest(QUrl(base_ + path))), started);
}

HttpReply HttpClient::upload(const std::string& folder, const QByteArray& bytes, const std::string& token)
{
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"mediaFile\""));
    part.setBody(bytes);
    multipart->append(part);
    QNetworkRequest request(
        QUrl(base_ + QStringLiteral("tarnWell/_api/common/media/") + QString::fromStdString(folder)));
    request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token));
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    QNetworkReply* reply = network_->post(request, multipart);
    multipart->setParent(reply);
    return finish(reply, started);
}

Json HttpClient::control(const Json& request)
{
    const HttpReply reply
        = raw(QStringLiteral("tarnWell/_test/control"), "POST", QByteArray::fromStdString(request.dump()));
    expectOk(reply, "the test control", __LINE__);
    return reply.data();
}

HttpReply HttpClient::insertVisit(const Json& data, const std::string& token, const std::string& dbName)
{
    Json values = data;
    Json state = Json::object();
    for (const char* key : {"isPaymentDone", "isPharmacyDone"}) {
        if (values.contains(key)) {
            if (values[key] == true)
                state[key] = true;
            values.erase(key);
        }
    }
    // A visit starts waiting or checked in: one in the cabin is checked in first (its token drawn), one
    // checked out starts as a booking (token 0).
    if (values.contains("appStatus") && (values["appStatus"] == "CABIN" || values["appStatus"] == "CHECKOUT")) {
        state["appStatus"] = values["appStatus"];
        values["appStatus"] = values["appStatus"] == "CABIN" ? "CHECKIN" : "PENDING";
    }
    HttpReply reply = api("common/insertOne", {{"useModel", "Appointment"}, {"useData", values}}, token);
    if (reply.status != 200 || state.empty())
        return reply;
    setVisitState(reply.data()["_id"].get<std::string>(), state, dbName);
    for (auto it = state.begin(); it != state.end(); ++it)
        reply.json["data"][it.key()] = it.value();
    return reply;
}

void HttpClient::setVisitState(const std::string& visitId, const Json& state, const std::string& dbName)
{
    Json request{{"action", "visitState"}, {"dbName", dbName}, {"id", visitId}};
    request.update(state);
    control(request);
}

std::string HttpClient::signIn(
    const std::string& user, const std::string& password, const std::string& countryCode, const std::string& regContact)
{
    const HttpReply reply = api("entry/signIn",
        {{"deviceInfo", {{"os", "test"}}}, {"loginType", "Admin"}, {"countryCode", countryCode},
            {"regContact", regContact}, {"loginUserName", user}, {"loginPassword", password}});
    expectOk(reply, "the sign-in", __LINE__);
    return reply.data().is_string() ? reply.data().get<std::string>() : std::string();
}

void HttpClient::acknowledgeVersion(const std::string& token)
{
    const Json clinic
        = api("common/getOne", {{"useModel", "BusinessInfo"}, {"useWhere", {{"status", 1}}}}, token).data();
    const Json version = api("common/getSoftwareVersion", Json::object()).data()["softVersion"];
    const HttpReply reply = api("common/updateOne",
        {{"useModel", "BusinessInfo"}, {"useData", {{"softVersion", version}}}, {"useUpdateWhere", clinic["_id"]}},
        token, "PUT");
    expectOk(reply, "acknowledging the version", __LINE__);
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

std::string docsText(const HttpReply& reply)
{
    const Json& data = reply.data();
    if (!data.is_object() || !data.contains("docs"))
        return "null";
    return data["docs"].dump();
}

std::string makeToken(const Json& payload, const std::string& header)
{
    const QByteArray input
        = base64Url(QByteArray::fromStdString(header)) + '.' + base64Url(QByteArray::fromStdString(payload.dump()));
    const QByteArray signature
        = QMessageAuthenticationCode::hash(input, QByteArray(kSecret), QCryptographicHash::Sha256);
    return QByteArray(input + '.' + base64Url(signature)).toStdString();
}

Json fixture(const std::string& name)
{
    QFile file(QStringLiteral(MIVORA_FIXTURES_DIR "/") + QString::fromStdString(name) + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name);
    const QByteArray text = file.readAll();
    return Json::parse(text.constBegin(), text.constEnd());
}

} // namespace server_test
