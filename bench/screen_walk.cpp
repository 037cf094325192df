// The screen walk: the application in a window of its own (as the host runs it), signed in to the demo clinic of a
// stand-in server it starts on loopback, opens every screen of the screen table in turn and goes back, round after
// round. After each round it prints the process's resident memory and its peak:
//
//   walk round=<n> rss_kib=<VmRSS> pss_kib=<Pss> private_kib=<Private_Clean+Private_Dirty>
//        private_dirty_kib=<Private_Dirty> hwm_kib=<VmHWM>   (round 0: signed in, before the walk)
//
//   screen_walk [--rounds 10] [--server PATH] [--app PATH] [--cache DIR] [--beside PID] [--layers]
//
// `--beside PID` reads another process's memory at the same moment as its own and adds it to each line as
// beside_rss_kib, beside_pss_kib, beside_private_kib and beside_private_dirty_kib (left out once that process is
// gone): Pss shares each page among the processes that map it at that moment, so two Pss figures compare only
// when they are read together.
//
// `--layers` lists, for each screen of the first round, the items shown with a layer (each one a texture of its
// own) on the error output.
// The dashboard's screens are chosen in its body; every other page is pushed over the dashboard and left again;
// the splash is opened last in each round and leads back to the dashboard by itself. The stores live in a
// temporary home folder, and so do the caches unless `--cache DIR` names a kept folder for them: the shader
// programs a first run compiles and leaves there are what a person's later runs start with. What is live after
// each round goes to the error output. Each figure is taken once the screens have been still long enough for the
// application to give back what the left ones kept.

#include "native_plugins.h"

#include "app_pages.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "memory_release.h"
#include "screen_choice.h"
#include "screen_table.h"
#include "variant_list_model.h"

#include <mivora/engine.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using Json = nlohmann::json;

// VmRSS and VmHWM of /proc/<process>/status, and Pss and the private pages of /proc/<process>/smaps_rollup, in
// KiB.
struct Memory {
    long rss = 0;
    long hwm = 0;
    long pss = 0;
    long privateClean = 0;
    long privateDirty = 0;
};

Memory memoryOf(const QString& process)
{
    Memory out;
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto value = [&line] { return line.mid(6).trimmed().split(' ').value(0).toLong(); };
        if (line.startsWith("VmRSS:"))
            out.rss = value();
        else if (line.startsWith("VmHWM:"))
            out.hwm = value();
    }
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(process));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            const auto value
                = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong(); };
            if (line.startsWith("Pss:"))
                out.pss = value();
            else if (line.startsWith("Private_Clean:"))
                out.privateClean = value();
            else if (line.startsWith("Private_Dirty:"))
                out.privateDirty = value();
        }
    }
    return out;
}

// One line of the walk: this process's memory and, when `beside` names a live process, that one's, read at the
// same moment.
void printMemory(int round, const QString& beside)
{
    const Memory own = memoryOf(QStringLiteral("self"));
    const Memory other = beside.isEmpty() ? Memory{} : memoryOf(beside);
    std::printf("walk round=%d rss_kib=%ld pss_kib=%ld private_kib=%ld private_dirty_kib=%ld hwm_kib=%ld", round,
        own.rss, own.pss, own.privateClean + own.privateDirty, own.privateDirty, own.hwm);
    if (other.rss > 0)
        std::printf(" beside_rss_kib=%ld beside_pss_kib=%ld beside_private_kib=%ld beside_private_dirty_kib=%ld",
            other.rss, other.pss, other.privateClean + other.privateDirty, other.privateDirty);
    std::printf("\n");
    std::fflush(stdout);
}

// Runs the event loop for `ms` milliseconds.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds or `ms` have passed; whether it held.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        pump(20);
    }
    return true;
}

// One blocking request to the stand-in; the parsed reply, or null.
Json call(QNetworkAccessManager& network, const QString& base, const char* operation, const Json& body,
    const std::string& token = {}, const QByteArray& method = "POST")
{
    QNetworkRequest request(QUrl(base + QStringLiteral("tarnWell/_api/") + QString::fromLatin1(operation)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.empty())
        request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(token));
    QNetworkReply* reply = network.sendCustomRequest(request, method, QByteArray::fromStdString(body.dump()));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    return Json::parse(bytes.toStdString(), nullptr, false);
}

// The clinic_server process with the demo clinic in a temporary folder.
class Server {
public:
    bool start(const QString& program)
    {
        process_.start(program,
            {QStringLiteral("--data"), folder_.path(), QStringLiteral("--port"), QStringLiteral("0"),
                QStringLiteral("--demo")});
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        while (port_ == 0 && timer.elapsed() < 60000 && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(500);
            output += process_.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch())
                port_ = match.captured(1).toInt();
        }
        return port_ != 0;
    }
    ~Server()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

private:
    QTemporaryDir folder_;
    QProcess process_;
    int port_ = 0;
};

// Signs the demo owner in and records the running version as seen (no release note over the walk); the token.
std::optional<std::string> signIn(const QString& base)
{
    QNetworkAccessManager network;
    const Json signedIn = call(network, base, "entry/signIn",
        {{"countryCode", "91"}, {"regContact", MIVORA_DEMO_CONTACT}, {"loginUserName", MIVORA_DEMO_USER},
            {"loginPassword", MIVORA_DEMO_PASSWORD}});
    if (!signedIn.is_object() || !signedIn.contains("data") || !signedIn["data"].is_string())
        return std::nullopt;
    const std::string token = signedIn["data"].get<std::string>();
    const Json clinic
        = call(network, base, "common/getOne", {{"useModel", "BusinessInfo"}, {"useWhere", {{"status", 1}}}}, token);
    const Json version = call(network, base, "common/getSoftwareVersion", Json::object());
    if (clinic.is_object() && version.is_object() && clinic.contains("data") && version.contains("data")) {
        call(network, base, "common/updateOne",
            {{"useModel", "BusinessInfo"}, {"useData", {{"softVersion", version["data"]["softVersion"]}}},
                {"useUpdateWhere", clinic["data"]["_id"]}},
            token, "PUT");
    }
    return token;
}

// The stores of a signed-in start: the token, the light theme, the side bar beside the body, the tour done.
bool writeStores(const QString& documents, const std::string& token)
{
    const auto write = [&documents](const char* name, const QByteArray& bytes) {
        QFile file(documents + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    return QDir().mkpath(documents)
        && write("mivSuiteStore01.gs", QByteArray(R"({"token":")") + QByteArray::fromStdString(token) + "\"}")
        && write("mivoStyleStore.gs",
            QByteArrayLiteral(
                R"({"isDarkMode":false,"isSecondLanguage":false,"showDesktopSideBar":true,"isFirstLaunch":false})"));
}

// The shown items with a layer under `item`: their count and pixels, and the types of the first few.
struct Layers {
    int count = 0;
    qint64 pixels = 0;
    QStringList types;
};

void collectLayers(QQuickItem* item, Layers& out)
{
    if (!item->isVisible())
        return;
    const auto* layer = item->property("layer").value<QObject*>();
    if (layer && layer->property("enabled").toBool()) {
        ++out.count;
        out.pixels += qint64(item->width() * item->height());
        if (out.types.size() < 6)
            out.types << QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ')
                    + QString::number(item->width(), 'f', 0) + QLatin1Char('x')
                    + QString::number(item->height(), 'f', 0);
    }
    for (QQuickItem* child : item->childItems())
        collectLayers(child, out);
}

int countItems(QQuickItem* item)
{
    int count = 1;
    for (QQuickItem* child : item->childItems())
        count += countItems(child);
    return count;
}

class Walk {
public:
    explicit Walk(QQuickWindow& window, bool layers)
        : window_(window)
        , layers_(layers)
    {
    }

    bool dashboardReady()
    {
        if (Navigator::instance().currentRoute() != QStringLiteral("/dashboard") || !stackIdle())
            return false;
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        return !global.isInitLoading() && !global.isUserLoading() && !global.isRecordsLoading()
            && dashboard.menuBuildCount() > 0;
    }

    // The queued notices of the start-up loads stay closed: a modal dialog would stay over every screen.
    static void quietNotices()
    {
        ControllerRegistry::instance().find<GlobalController>().notices()->clear();
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        while (dashboard.noticeOpen())
            dashboard.acknowledgeNotice();
    }

    // One round over the screen table; false when a screen did not open.
    bool round()
    {
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        for (const screens::Screen& row : screens::table()) {
            if (row.route.isEmpty() || row.route == AppPages::initialRoute || row.route == QStringLiteral("/dashboard"))
                continue;
            if (row.onDashboard()) {
                if (!screens::chooseOnDashboard(dashboard, row))
                    return fail(row.route);
                if (!waitFor(
                        [&] { return dashboard.bodyScreenId() == row.screenId && screens::hasLoaded(row); }, 20000))
                    return fail(row.route);
                pump(100);
                reportLayers(row.route);
                continue;
            }
            // A page opened without the arguments it needs goes back by itself.
            const QString dashboardRoute = QStringLiteral("/dashboard");
            Navigator::instance().push(row.route);
            if (!waitFor(
                    [&] {
                        const QString now = Navigator::instance().currentRoute();
                        return stackIdle() && (now == row.route || now == dashboardRoute);
                    },
                    20000))
                return fail(row.route);
            // A page without a patient or visit to show may load for ever: it is left after a while.
            if (!waitFor(
                    [&] { return Navigator::instance().currentRoute() != row.route || screens::hasLoaded(row); }, 5000)
                && layers_)
                std::fprintf(stderr, "screen_walk: %s still loading\n", qPrintable(row.route));
            pump(100);
            if (Navigator::instance().currentRoute() == row.route) {
                reportLayers(row.route);
                Navigator::instance().back();
            }
            if (!waitFor([&] { return Navigator::instance().currentRoute() == dashboardRoute && stackIdle(); }, 20000))
                return fail(row.route);
        }
        // The splash leads back to the dashboard by itself, which is built anew.
        Navigator::instance().replaceAll(AppPages::initialRoute);
        if (!waitFor([this] { return Navigator::instance().currentRoute() == QStringLiteral("/dashboard"); }, 30000)
            || !waitFor([this] { return dashboardReady(); }, 30000))
            return fail(AppPages::initialRoute);
        quietNotices();
        layers_ = false;
        return true;
    }

    // Lets what was left go (deferred deletions, disposals on the next turns), and waits out the stillness after
    // which the application gives back what left screens kept.
    void settle()
    {
        pump(static_cast<int>(MemoryRelease::quietTime.count()) + 500);
        for (int i = 0; i < 5; ++i) {
            pump(100);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    int liveControllers() const
    {
        int count = 0;
        for (const screens::Screen& row : screens::table()) {
            if (row.controller && ControllerRegistry::instance().isLive(QString::fromLatin1(row.controller.name())))
                ++count;
        }
        return count;
    }

    int items() const { return countItems(window_.contentItem()); }

private:
    bool stackIdle() const
    {
        if (!stack_)
            stack_ = findStack(window_.contentItem());
        return stack_ && !stack_->property("busy").toBool();
    }

    static QQuickItem* findStack(QQuickItem* item)
    {
        if (item->objectName() == QStringLiteral("pageStack"))
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = findStack(child))
                return found;
        }
        return nullptr;
    }

    void reportLayers(const QString& route) const
    {
        if (!layers_)
            return;
        Layers layers;
        collectLayers(window_.contentItem(), layers);
        std::fprintf(stderr, "screen_walk: layers %s count=%d pixels=%lld %s\n", qPrintable(route), layers.count,
            static_cast<long long>(layers.pixels), qPrintable(layers.types.join(QStringLiteral(", "))));
    }

    static bool fail(const QString& route)
    {
        std::fprintf(stderr, "screen_walk: %s did not open\n", qPrintable(route));
        return false;
    }

    QQuickWindow& window_;
    bool layers_ = false;
    mutable QQuickItem* stack_ = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    int rounds = 10;
    QString server = QStringLiteral(MIVORA_CLINIC_SERVER);
    QString library = QStringLiteral(MIVORA_APP_LIBRARY);
    QString cache;
    QString beside;
    bool layers = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--layers") {
            layers = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        ++i;
        if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[i]));
        else if (option == "--server")
            server = QString::fromLocal8Bit(argv[i]);
        else if (option == "--app")
            library = QString::fromLocal8Bit(argv[i]);
        else if (option == "--cache")
            cache = QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
        else if (option == "--beside")
            beside = QString::number(std::atol(argv[i]));
    }

    // A home of its own: the stores and caches of the walk never reach the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (cache.isEmpty() ? home.path() + QStringLiteral("/.cache") : cache).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    qunsetenv("XDG_DOCUMENTS_DIR");

    QGuiApplication::setApplicationName(QStringLiteral("Mivora"));
    QGuiApplication application(argc, argv);

    Server stand_in;
    if (!stand_in.start(server)) {
        std::fprintf(stderr, "screen_walk: the server did not start\n");
        return 1;
    }
    const auto token = signIn(stand_in.base());
    if (!token || !writeStores(home.path() + QStringLiteral("/Documents"), *token)) {
        std::fprintf(stderr, "screen_walk: the demo sign-in failed\n");
        return 1;
    }
    qputenv("MIVORA_API_BASE", stand_in.base().toUtf8());
    qputenv("MIVORA_MEDIA_BASE", stand_in.base().toUtf8());

    const QFileInfo app(library);
    mivora::engine::StartupRecord startup;
    startup.dataFolder = app.absolutePath();
    startup.assetFolder = app.absolutePath() + QStringLiteral("/assets");
    startup.appLibraryPath = app.absoluteFilePath();
    QQuickWindow window;
    window.setTitle(QStringLiteral("MIVORA"));
    window.resize(1280, 720);
    auto engine = std::make_unique<mivora::engine::Engine>(startup, &window);
    RegisterNativePlugins(*engine);
    QObject::connect(engine.get(), &mivora::engine::Engine::readyToShow, &window, &QWindow::show);
    if (!engine->run()) {
        std::fprintf(stderr, "screen_walk: %s\n", qPrintable(engine->errorString()));
        return 1;
    }

    Walk walk(window, layers);
    if (!waitFor([&walk] { return walk.dashboardReady(); }, 60000)) {
        std::fprintf(stderr, "screen_walk: the dashboard did not open\n");
        return 1;
    }
    Walk::quietNotices();
    walk.settle();
    printMemory(0, beside);
    std::fprintf(stderr, "screen_walk: signed in controllers=%d items=%d\n", walk.liveControllers(), walk.items());

    for (int n = 1; n <= rounds; ++n) {
        if (!walk.round())
            return 1;
        walk.settle();
        printMemory(n, beside);
        std::fprintf(
            stderr, "screen_walk: round=%d controllers=%d items=%d\n", n, walk.liveControllers(), walk.items());
    }
    engine.reset();
    return 0;
}
