#pragma once

// A clinic_server process on a free loopback port with a fresh data folder, and a blocking HTTP client.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace server_test {

using Json = nlohmann::ordered_json;

// The clinic every suite's server starts with.
inline constexpr const char* kCountryCode = "91";
inline constexpr const char* kMasterContact = "9876543210";
inline constexpr const char* kOwnerContact = "9000000001";
inline constexpr const char* kOwnerPassword = "owner@123";
inline constexpr const char* kClinicDb = "testclinic";

// A fixed signing key, so tests can make tokens of their own.
inline constexpr const char* kSecret = "0123456789abcdef0123456789abcdef-test-only";

// How the harness's own checks fail the test running them (a server that ended with another code than 0, by a
// signal or not at all; a refused sign-in or control): GoogleTest's ADD_FAILURE unless the test program sets its
// own, as a Qt Test program must (GoogleTest's failures there are only printed).
using FailureReport = void (*)(const char* file, int line, const std::string& message);
void setFailureReport(FailureReport report);

// Under AddressSanitizer freed memory is kept a while to catch its use. A server whose memory a test bounds keeps
// only this much of it (MiB; ServerProcess::Options::keepingLittleFreed), and the bound allows for it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif
inline constexpr qint64 kKeptFreedMiB = kAddressSanitizer ? 16 : 0;
// Why a test of how long one request waits for another's work is skipped under AddressSanitizer: the work a
// request does and the fixed time its search may take no longer keep their proportions there.
inline constexpr const char* kTimingsNotKept = "an instrumented build does not keep the timings this test compares";

class ServerProcess {
public:
    struct Options {
        bool testControls = true;
        bool seedClinic = true;
        QStringList extraArguments;
        QString dataFolder; // empty: a fresh temporary folder
        QString ownerPassword = QString::fromLatin1(kOwnerPassword); // of the seeded owner
        QString addressSanitizerOptions = {}; // added to ASAN_OPTIONS when the tests run under AddressSanitizer

        // These options with no more than kKeptFreedMiB of freed memory kept.
        Options keepingLittleFreed() const
        {
            Options options = *this;
            options.addressSanitizerOptions = QStringLiteral("quarantine_size_mb=%1").arg(kKeptFreedMiB);
            return options;
        }
    };

    explicit ServerProcess(Options options);
    ServerProcess()
        : ServerProcess(Options{})
    {
    }
    ~ServerProcess();

    quint16 port() const { return port_; }
    QString baseUrl() const;
    QString dataFolder() const { return folder_.path(); }
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }

private:
    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = 0;
};

struct HttpReply {
    int status = 0; // 0: no reply (connection failed or was closed)
    QByteArray body;
    QByteArray contentType;
    Json json; // the parsed body, or null
    qint64 elapsedMs = 0;

    std::string message() const;
    const Json& data() const;
};

class HttpClient {
public:
    explicit HttpClient(QString baseUrl);

    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

    HttpReply api(const std::string& operation, const Json& body, const std::string& token = {},
        const QByteArray& method = "POST", const Headers& headers = {});
    HttpReply raw(const QString& path, const QByteArray& method, const QByteArray& body,
        const QByteArray& contentType = "application/json", const std::string& token = {}, const Headers& headers = {});
    HttpReply get(const QString& path);
    // One multipart part "mediaFile" without a file name, as the client sends it.
    HttpReply upload(const std::string& folder, const QByteArray& bytes, const std::string& token);
    Json control(const Json& request);
    // A visit inserted in a test's own state: "isPaymentDone", "isPharmacyDone" and an "appStatus" of "CABIN" or
    // "CHECKOUT", which only the payment, pharmacy, cabin and prescription operations set, are set after the
    // insert through the "visitState" control. The insert's reply, with those keys as set.
    HttpReply insertVisit(const Json& data, const std::string& token, const std::string& dbName = kClinicDb);
    // A stored visit marked paid, dispensed, in the cabin or checked out as those operations would (`state`: the
    // two flags and "appStatus").
    void setVisitState(const std::string& visitId, const Json& state, const std::string& dbName = kClinicDb);

    // The token of a successful sign-in; fails the test otherwise.
    std::string signIn(const std::string& user, const std::string& password,
        const std::string& countryCode = kCountryCode, const std::string& regContact = kMasterContact);
    // Records the server's running version as the clinic's acknowledged one, so that the client shows no
    // release note 6 s after its start-up loads.
    void acknowledgeVersion(const std::string& token);

private:
    HttpReply finish(class QNetworkReply* reply, qint64 startedMs);

    QString base_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

// Resident memory of a process in KiB, from /proc (-1 when it cannot be read).
qint64 residentKiB(qint64 pid);

// The JSON text of a page's "docs", for the client's list decoders.
std::string docsText(const HttpReply& reply);

// A token signed with kSecret over the given payload (header HS256 unless `header` says otherwise).
std::string makeToken(const Json& payload, const std::string& header = R"({"alg":"HS256","typ":"JWT"})");

// The content of a fixture file of the client's records.
Json fixture(const std::string& name);

} // namespace server_test
