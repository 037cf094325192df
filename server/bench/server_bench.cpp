// Requests per second of clinic_server on a large clinic: a "$regex" search over 50,000 patients and a page of
// 1,000 visits with their patients populated. The data folder is filled directly, then the server runs as a
// process and every measured request goes over HTTP on loopback (wall-clock time per request).

#include "store/clinic_registry.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <stdexcept>

namespace {

using mivora::server::Json;
using mivora::server::Model;

// The visits pick patients by i * 9, which stays below this count: the last one picks 4999 * 9 =
// 44991.
constexpr int kPatients = 50000;
constexpr int kVisits = 5000;
constexpr const char* kSecret = "bench-only-signing-key-0123456789abcdef";

// The members are destroyed in reverse order, so the process object goes before the folder that
// the server works in.
struct Clinic {
    QTemporaryDir folder;
    QProcess process;
    QString base;
    std::string token;
    QNetworkAccessManager network;
};

// Made after the QCoreApplication in main and reset before it ends, because the network and
// process objects need a living application.
std::unique_ptr<Clinic> clinic;

// A blocking POST; the reply's status must be 200.
QByteArray post(const QString& operation, const Json& body)
{
    // Needs clinic->base, so the server must have reported its port first. The token is still
    // empty during sign-in, and the header is then left out.
    QNetworkRequest request(QUrl(clinic->base + QStringLiteral("tarnWell/_api/") + operation));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!clinic->token.empty())
        request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(clinic->token));
    QNetworkReply* reply = clinic->network.post(request, QByteArray::fromStdString(body.dump()));
    // A local event loop makes the asynchronous request block: the loop runs until the reply's
    // finished signal ends it.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray text = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body and status are already copied out, and the reply is scheduled for deletion before
    // the throw below, so a failed request does not leak it.
    reply->deleteLater();
    if (status != 200)
        throw std::runtime_error("request failed: " + text.left(200).toStdString());
    return text;
}

void fillClinic(const QString& dataFolder)
{
    // The registry lives only in this function, so it is destroyed before startClinic launches the
    // server on the same folder.
    mivora::server::ClinicRegistry registry(dataFolder);
    mivora::server::ClinicRegistry::NewClinic newClinic;
    newClinic.dbName = "benchclinic";
    newClinic.regContact = "9876543210";
    newClinic.ownerContact = "9000000001";
    newClinic.ownerPassword = "owner@123";
    newClinic.business = {{"businessName", "Bench Clinic"}};
    registry.createClinic(newClinic);
    mivora::server::ClinicStore& store = registry.store("benchclinic");
    const std::string category = (*store.findOne(Model::PatientCategory, Json::object()))["_id"].get<std::string>();
    const std::string medicine = store
                                     .insert(Model::MedicineInfo,
                                         {{"valueType", "CABIN MEDICINE"}, {"valueName", "Rhus Toxicodendron"},
                                             {"materiaRemarks", "joints"}})["_id"]
                                     .get<std::string>();
    const std::array<const char*, 12> first = {"Rajinder", "Simran", "Gurpreet", "Harjit", "Manpreet", "Amit", "Sunita",
        "Ravi", "Kuldeep", "Jaspreet", "Neha", "Vikram"};
    const std::array<const char*, 10> last
        = {"Singh", "Kaur", "Sharma", "Verma", "Kumar", "Gill", "Sidhu", "Bansal", "Arora", "Grewal"};
    std::vector<std::string> patients;
    patients.reserve(kPatients);
    // One outer transaction around all 55,000 inserts: each insert opens a nested one, and only
    // the outermost commits to the database.
    store.transaction([&] {
        for (int i = 0; i < kPatients; ++i) {
            // First names change with each patient and last names after every seven, so the pairs
            // vary: patient 8 gets first[8] and last[1], "Kuldeep Kaur".
            const std::string name = std::string(first[static_cast<std::size_t>(i) % first.size()]) + " "
                + last[static_cast<std::size_t>(i / 7) % last.size()];
            patients.push_back(store
                                   .insert(Model::MemberInfo,
                                       {{"memberName", name}, {"memberContact", std::to_string(9800000000LL + i)},
                                           {"regNo", "R-" + std::to_string(i)},
                                           {"memberFavourName", last[static_cast<std::size_t>(i) % last.size()]},
                                           {"memberTehsil", "Ludhiana West"}, {"memberDistrict", "Ludhiana"},
                                           {"memberEntryDate", "2024-01-01"}, {"patientCategory", category}})["_id"]
                                   .get<std::string>());
        }
        for (int i = 0; i < kVisits; ++i) {
            // The factor 9 spreads the visits over the patients without giving two visits the same
            // one. Months run from 01 to 09 and days from 10 to 19: visit 12 falls on 2024-04-12.
            store.insert(Model::Appointment,
                {{"patient", patients[static_cast<std::size_t>(i * 9) % patients.size()]},
                    {"patientCategory", category},
                    {"appointDate", "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10)},
                    {"appStatus", "CHECKOUT"}, {"cabinMedicine", medicine},
                    {"visitDetails", "Follow-up visit " + std::to_string(i)}});
        }
    });
}

void startClinic()
{
    // The order matters: the folder is filled, the server started, its port read, the base address
    // set, and only then can post() sign in and fetch the token that later requests carry.
    clinic = std::make_unique<Clinic>();
    fillClinic(clinic->folder.path());
    // The secret is added to a copy of this process's environment, so the server still inherits
    // the rest of it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MIVORA_SERVER_SECRET"), QString::fromLatin1(kSecret));
    clinic->process.setProcessEnvironment(environment);
    // Port 0 lets the system choose a free port; the server's output then tells which one it got.
    clinic->process.start(QStringLiteral(MIVORA_CLINIC_SERVER),
        {QStringLiteral("--data"), clinic->folder.path(), QStringLiteral("--port"), QStringLiteral("0")});
    if (!clinic->process.waitForReadyRead(15000))
        throw std::runtime_error("clinic_server did not start");
    // Reads what the server has printed by the time of the first output, so the address has to be
    // in that first piece.
    const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                           .match(QString::fromUtf8(clinic->process.readAllStandardOutput()));
    if (!match.hasMatch())
        throw std::runtime_error("clinic_server did not report its port");
    clinic->base = QStringLiteral("http://127.0.0.1:%1/").arg(match.captured(1));
    const Json signIn = Json::parse(post(QStringLiteral("entry/signIn"),
        {{"countryCode", "91"}, {"regContact", "9876543210"}, {"loginUserName", "9000000001"},
            {"loginPassword",
                "owner@123"}}).toStdString());
    clinic->token = signIn["data"].get<std::string>();
    // The first reads load the tables into memory; they are not measured.
    post(QStringLiteral("common/getAll"), {{"useModel", "MemberInfo"}, {"useLimit", 1}});
    post(QStringLiteral("common/getAll"), {{"useModel", "Appointment"}, {"useLimit", 1}});
}

// The patient list's search: six fields, case-insensitive, a page of 20 with the total.
Json patientSearch(const std::string& pattern)
{
    // One condition per field, joined by "$or": a patient matches when the pattern is found in any
    // of the six. The status condition beside it is joined by "$and".
    Json any = Json::array();
    for (const char* field :
        {"regNo", "memberContact", "memberName", "memberAdditionalContact", "memberEmail", "memberFavourName"})
        any.push_back({{field, {{"$regex", pattern}, {"$options", "i"}}}});
    return {{"useModel", "MemberInfo"}, {"useMessage", "Patient Info"},
        {"useWhere", {{"$and", {{{"$or", any}}, {{"status", 1}}}}}}, {"useLimit", 20}, {"usePage", 1}};
}

void searchPatients(benchmark::State& state, const std::string& pattern)
{
    // The body is built once outside the loop. Each measured round covers the request, the
    // server's work, the transfer and the parsing of the reply.
    const Json body = patientSearch(pattern);
    std::int64_t total = 0;
    for (auto _ : state) {
        const QByteArray reply = post(QStringLiteral("common/getAll"), body);
        total = Json::parse(reply.toStdString())["data"]["totalDocs"].get<std::int64_t>();
        benchmark::DoNotOptimize(reply.size());
    }
    // The total of the last round, shown beside the time so that a changed data set or a broken
    // search is noticed.
    state.counters["matches"] = static_cast<double>(total);
}

void BM_SearchPatientsByText(benchmark::State& state)
{
    // A plain word in mixed-case data. The last name "Kumar" is in 7 of every 70 full names and 7
    // of every 70 favour names, with one patient in both, so about 13 in 70 match.
    searchPatients(state, "kumar");
}

void BM_SearchPatientsByPattern(benchmark::State& state)
{
    // Needs a real pattern match. Of the names filled in, only "Harjit" fits at the start of a
    // field, which is about one patient in twelve.
    searchPatients(state, "^ha?r[a-z]+t\\b");
}

void BM_SearchPatientsNoMatch(benchmark::State& state)
{
    // Occurs in none of the texts filled in, so no field can end a record's check early.
    searchPatients(state, "zzzq");
}

void BM_VisitPageWithPatients(benchmark::State& state)
{
    // All visits are filled in as "CHECKOUT", so the condition hardly narrows them: the server has
    // to order about 5,000 visits by day to find the newest 1,000.
    const Json body = {{"useModel", "Appointment"}, {"useMessage", "Timeline Info"},
        {"useWhere", {{"$and", {{{"status", 1}}, {{"appStatus", "CHECKOUT"}}}}}}, {"useSort", {{"appointDate", -1}}},
        {"useLimit", 1000}, {"usePage", 1}};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray reply = post(QStringLiteral("common/getAll"), body);
        bytes = static_cast<std::size_t>(reply.size());
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["replyKiB"] = static_cast<double>(bytes) / 1024.0;
}

// Real time is used because the work happens in the server process, which this process's own CPU
// time would not include.
BENCHMARK(BM_SearchPatientsByText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchPatientsByPattern)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchPatientsNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VisitPageWithPatients)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must come before startClinic, since event loops, the network and QProcess depend on it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    startClinic();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The server is asked to end and gets five seconds; the folder is removed only afterwards, by
    // the reset.
    clinic->process.terminate();
    clinic->process.waitForFinished(5000);
    clinic.reset();
    return 0;
}
