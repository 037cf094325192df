// The window's frames while the OPD list loads one page of many visits from the stand-in clinic server: the real
// application signed in as the clinic's owner, a clinic of 10,000 visits today (patients populated), the OPD
// list asked for them as one page. The window is kept drawing (each frame asks for the next) and the gaps
// between frames are counted from the request until the rows are in, for the list's own road (the page read
// whole off the window's thread) and, beside it, for a reply parsed into a tree and its rows decoded from it on
// the window's thread (the road before).
//   frame_gaps [visits]        (default 10000; run under Xvfb or on a desktop)
// It exits 2 when the list's own road leaves a gap over 50 ms.

#include "server_harness.h"
#include "store/clinic_registry.h"

#include "app_pages.h"
#include "basic_api_provider.h"
#include "clinic_opd_controller.h"
#include "controller_registry.h"
#include "list_utils.h"
#include "view_fixture.h"

#include <mivora/engine.h>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using mivora::server::Json;
using mivora::server::Model;

// The test clinic of the harness, with `visits` visits today.
void fillClinic(const QString& folder, int visits)
{
    mivora::server::ClinicRegistry registry(folder);
    mivora::server::ClinicRegistry::NewClinic clinic;
    clinic.dbName = server_test::kClinicDb;
    clinic.regContact = server_test::kMasterContact;
    clinic.ownerContact = server_test::kOwnerContact;
    clinic.ownerPassword = server_test::kOwnerPassword;
    clinic.business = {{"businessName", "Frame Clinic"}};
    registry.createClinic(clinic);
    mivora::server::ClinicStore& store = registry.store(server_test::kClinicDb);
    const std::string category = (*store.findOne(Model::PatientCategory, Json::object()))["_id"].get<std::string>();
    const std::array<const char*, 12> first = {"Rajinder", "Simran", "Gurpreet", "Harjit", "Manpreet", "Amit", "Sunita",
        "Ravi", "Kuldeep", "Jaspreet", "Neha", "Vikram"};
    const std::array<const char*, 10> last
        = {"Singh", "Kaur", "Sharma", "Verma", "Kumar", "Gill", "Sidhu", "Bansal", "Arora", "Grewal"};
    // Visits the OPD list shows (a checked-out visit is not on it); a visit checked in has its token, so the list
    // moves two thirds of the rows ahead of the waiting ones.
    const std::array<const char*, 3> statuses = {"PENDING", "CHECKIN", "CABIN"};
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    store.transaction([&] {
        for (int i = 0; i < visits; ++i) {
            const auto n = static_cast<std::size_t>(i);
            const std::string patient
                = store
                      .insert(Model::MemberInfo,
                          {{"memberName", std::string(first[n % 12]) + " " + last[(n / 12) % 10]},
                              {"memberContact", std::to_string(9800000000LL + i)}, {"regNo", "R-" + std::to_string(i)},
                              {"memberFavourOf", "S/O"}, {"memberFavourName", last[n % 10]},
                              {"memberDistrict", "Ludhiana"}, {"patientCategory", category}})["_id"]
                      .get<std::string>();
            store.insert(Model::Appointment,
                {{"patient", patient}, {"patientCategory", category}, {"appointDate", today},
                    {"appointTime", (i % 2 ? "10:" : "09:") + std::to_string(10 + i % 50)},
                    {"appStatus", statuses[n % 3]}, {"checkInNumber", n % 3 == 0 ? 0 : i + 1}, {"entryType", "en"},
                    {"visitDetails", "Visit " + std::to_string(i)}});
        }
    });
}

int measure(int visits);

// The page asked for with the tab's query, parsed into a tree (on a worker, as a long reply is) and its rows
// decoded and added on the window's thread.
QCoro::Task<> treeRoad(ClinicOpdController* opd, Json body)
{
    Json reply = co_await BasicApiProvider::jsonApi(u"common/getAll"_s, u"POST"_s, std::move(body), true);
    common_utils::preparePageData(opd, 0, reply);
}

struct Gaps {
    qint64 worst = 0;
    int over50 = 0;
};

// The gaps between the frames from `asked` up to half a second after `landed`.
Gaps gapsOf(const std::vector<qint64>& frames, qint64 asked, qint64 landed)
{
    Gaps gaps;
    qint64 previous = asked;
    for (const qint64 at : frames) {
        if (at > landed + 500)
            break;
        gaps.worst = std::max(gaps.worst, at - previous);
        gaps.over50 += at - previous > 50 ? 1 : 0;
        previous = at;
    }
    return gaps;
}

} // namespace

int main(int argc, char** argv)
{
    // A home of its own, as the view tests have: the stores written for the sign-in never reach the user's.
    QTemporaryDir home;
    view_test::home = &home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    ViewTestApplication app(argc, argv);
    const int result = measure(argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000);
    home.remove();
    std::fflush(nullptr);
    std::_Exit(result); // as the view tests leave: no teardown of the application's fonts
}

namespace {

int measure(int visits)
{
    QTemporaryDir data;
    fillClinic(data.path(), visits);
    server_test::ServerProcess::Options options;
    options.seedClinic = false;
    options.dataFolder = data.path();
    server_test::ServerProcess server(options);
    if (!server.running()) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    server_test::HttpClient client(server.baseUrl());
    // The first request opens the large clinic, which may take longer than one request's search time.
    std::string token;
    for (int attempt = 0; attempt < 5 && token.empty(); ++attempt)
        token = client.signIn(server_test::kOwnerContact, server_test::kOwnerPassword);
    if (token.empty()) {
        std::fprintf(stderr, "the owner could not sign in\n");
        return 1;
    }
    client.acknowledgeVersion(token);

    QQuickWindow window;
    QString error;
    auto engine = view_test::startSignedIn(window, server.baseUrl(), token, u"Cabin"_s, error);
    if (!engine) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Every frame asks for the next, so the window draws all the time unless its thread is held.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> frames;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        frames.push_back(clock.elapsed());
        window.update();
    });
    window.update();

    if (!QTest::qWaitFor([&] { return view_test::findVisible(window.contentItem(), u"topTab2"_s) != nullptr; }, 10000))
        std::fprintf(stderr, "no OPD tab on the dashboard\n");
    view_test::click(&window, view_test::findVisible(window.contentItem(), u"topTab2"_s));
    if (!QTest::qWaitFor(
            [&] { return view_test::findVisible(window.contentItem(), u"clinicOpdPage"_s) != nullptr; }, 10000)) {
        std::fprintf(stderr, "the OPD list did not open\n");
        return 1;
    }
    auto& opd = ControllerRegistry::instance().find<ClinicOpdController>();
    if (!QTest::qWaitFor([&] { return !opd.isLoadingTab1() && opd.tab1Data()->count() > 0; }, 60000)) {
        std::fprintf(stderr, "the first page did not load\n");
        return 1;
    }
    QTest::qWait(1000);

    // One page of every visit, by the list's own road.
    opd.tab(0)->pageSize = visits;
    frames.clear();
    qint64 asked = clock.elapsed();
    opd.tab(0)->reset(u"filter"_s);
    bool loaded = QTest::qWaitFor([&] { return !opd.isLoadingTab1() && opd.tab1Data()->count() == visits; }, 120000);
    qint64 landed = clock.elapsed();
    QTest::qWait(500);
    if (!loaded) {
        std::fprintf(stderr, "the page did not load (%d rows)\n", opd.tab1Data()->count());
        return 1;
    }
    const Gaps own = gapsOf(frames, asked, landed);
    const qint64 ownTime = landed - asked;
    const std::size_t ownFrames = frames.size();

    // The same page by the tree road.
    const Json query = opd.tab(0)->query();
    common_utils::preparePageVariables(&opd, 0);
    QTest::qWait(500);
    frames.clear();
    asked = clock.elapsed();
    QCoro::Task<> road = treeRoad(&opd, query);
    loaded = QTest::qWaitFor([&] { return opd.tab1Data()->count() == visits; }, 120000);
    landed = clock.elapsed();
    QTest::qWait(500);
    if (!loaded) {
        std::fprintf(stderr, "the tree road did not load the page (%d rows)\n", opd.tab1Data()->count());
        return 1;
    }
    const Gaps tree = gapsOf(frames, asked, landed);

    std::printf("%d visits, read off the window's thread: page in %lld ms, %zu frames, longest gap %lld ms, "
                "%d gaps over 50 ms\n",
        visits, static_cast<long long>(ownTime), ownFrames, static_cast<long long>(own.worst), own.over50);
    std::printf("%d visits, parsed to a tree and decoded on the window's thread: page in %lld ms, %zu frames, "
                "longest gap %lld ms, %d gaps over 50 ms\n",
        visits, static_cast<long long>(landed - asked), frames.size(), static_cast<long long>(tree.worst), tree.over50);
    return own.worst <= 50 ? 0 : 2;
}

} // namespace
