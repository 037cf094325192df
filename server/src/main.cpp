// clinic_server: the stand-in of the clinic's REST server. See server/README.md.

#include "base/api_error.h"
#include "demo_seed.h"
#include "http/http_front.h"
#include "server_context.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Index 0 is the end the event loop watches, index 1 the end the signal handler writes to. It has
// to be global, since a signal handler is passed nothing but the signal's number; quitOnSignals
// fills it before it installs the handler.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls are allowed. QCoreApplication::quit
// is not one, so the handler just wakes the event loop with a byte and the loop does the quitting.
void onTerminate(int)
{
    const char byte = 1;
    // The result has no use here: a handler has no way to report a failed write, and
    // [[maybe_unused]] keeps the compiler quiet about it.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the databases close cleanly.
void quitOnSignals(QCoreApplication& app)
{
    // Without the pair the handlers are not installed, so both signals keep the action they had
    // before, by default ending the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    // The notifier is a child of app and is deleted with it. It fires from the running event loop,
    // so a signal that arrives before app.exec() leaves its byte waiting in the socket and is
    // acted on once the loop starts.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    // The empty braces zero the structure, so no flags are set. The handlers go in last, when the
    // socket and its notifier are ready for the first byte.
    struct sigaction action { };
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// GCC names an AddressSanitizer build with __SANITIZE_ADDRESS__, Clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define MIVORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIVORA_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(MIVORA_ADDRESS_SANITIZER)
// Built with the sanitizers: MIVORA_SERVER_LEAK_ONCE makes the server lose one block (on a thread that ends, so
// no stack still points at it), for showing that the test suite's check of its servers sees a leak report.
void leakOnceWhenAsked()
{
    if (!qEnvironmentVariableIsSet("MIVORA_SERVER_LEAK_ONCE"))
        return;
    // The thread is joined at once, so the block is already lost when this returns. The pointer is
    // volatile and the block is written to, which keeps the compiler from dropping the allocation
    // as unused.
    std::thread([] {
        char* volatile block = new char[4096];
        block[0] = 1;
    }).join();
}
#endif

// Splits at the first colon, and both sides must have text: "91:9876543210" gives "91" and
// "9876543210", while "91:", ":98" and "91" are refused. On refusal left and right stay as they
// were.
bool splitPair(const QString& text, QString& left, QString& right)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // indexOf gives -1 when there is no colon and 0 when the left side is empty, so one comparison
    // covers both. A second colon is not refused: it stays in the right part.
    if (colon <= 0 || colon == text.size() - 1)
        return false;
    left = text.left(colon);
    right = text.mid(colon + 1);
    return true;
}

// The seeded owner's password, kept off the command line: the first line of `file` when given, otherwise
// MIVORA_SEED_OWNER_PASSWORD.
std::optional<std::string> seedOwnerPassword(const QString& file)
{
    QByteArray password;
    if (!file.isEmpty()) {
        QFile input(file);
        // A file that cannot be opened yields no password at all. The environment variable is not
        // tried in its place, so a wrong path shows up as an error.
        if (!input.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Reads at most 1024 bytes, the line's end included.
        password = input.readLine(1024);
        // The file is opened without text translation, so a line may end in "\r\n"; both
        // characters go. Spaces at the end are kept as part of the password.
        while (password.endsWith('\n') || password.endsWith('\r'))
            password.chop(1);
    } else {
        password = qgetenv("MIVORA_SEED_OWNER_PASSWORD");
    }
    // An empty first line and an unset variable both count as no password, which makes main refuse
    // to seed the clinic.
    if (password.isEmpty())
        return std::nullopt;
    return password.toStdString();
}

} // namespace

int main(int argc, char* argv[])
{
#if defined(__GLIBC__)
    // Large passing buffers (a sort's keys, a page's reply) are mapped and given back when freed: the allocator
    // would otherwise raise this bound to the largest freed so far and keep their memory in the workers' heaps.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    // Printable documents are drawn with Qt Gui; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Reads QT_QPA_PLATFORM while it is constructed, so the variable has to be set above this
    // line. The parser, the signal notifier and the event loop further down need the application
    // object.
    QGuiApplication app(argc, argv);
    // The name becomes part of the default data folder, as QStandardPaths builds
    // AppLocalDataLocation from it; a different name would make a start without --data look in
    // another folder.
    QCoreApplication::setApplicationName(QStringLiteral("clinic_server"));
#if defined(MIVORA_ADDRESS_SANITIZER)
    leakOnceWhenAsked();
#endif

    // Defaults are given as text in the options themselves, so a value left out goes through the
    // same parsing and range checks below as one the user typed.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in of the clinic's REST server"));
    parser.addHelpOption();
    const QCommandLineOption dataOption(
        QStringLiteral("data"), QStringLiteral("Data folder."), QStringLiteral("folder"));
    const QCommandLineOption hostOption(QStringLiteral("host"),
        QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("address"),
        QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port; 0 picks a free one (default 8470)."), QStringLiteral("port"), QStringLiteral("8470"));
    const QCommandLineOption controlsOption(
        QStringLiteral("test-controls"), QStringLiteral("Enable tarnWell/_test/control and the request log."));
    const QCommandLineOption seedClinicOption(QStringLiteral("seed-clinic"),
        QStringLiteral("Create a clinic with this database name if absent."), QStringLiteral("dbName"));
    const QCommandLineOption seedMasterOption(QStringLiteral("seed-master"),
        QStringLiteral("Master contact of the seeded clinic."), QStringLiteral("countryCode:contact"),
        QStringLiteral("91:9876543210"));
    const QCommandLineOption seedOwnerOption(QStringLiteral("seed-owner"),
        QStringLiteral("Owner's contact of the seeded clinic; the password comes from MIVORA_SEED_OWNER_PASSWORD "
                       "or --seed-owner-password-file."),
        QStringLiteral("contact"));
    const QCommandLineOption seedPasswordFileOption(QStringLiteral("seed-owner-password-file"),
        QStringLiteral("File whose first line is the seeded owner's password."), QStringLiteral("file"));
    const QCommandLineOption tokenDaysOption(QStringLiteral("token-days"),
        QStringLiteral("Lifetime of sign-in tokens in days (default 30)."), QStringLiteral("days"),
        QStringLiteral("30"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
        QStringLiteral("Seed the demo clinic (once per data folder) and sign in with the build's demo account."));
    const QCommandLineOption mediaQuotaOption(QStringLiteral("media-quota-mb"),
        QStringLiteral("Uploaded files a clinic may keep, in MiB (default 1024)."), QStringLiteral("MiB"),
        QStringLiteral("1024"));
    const QCommandLineOption demoPatientsOption(QStringLiteral("demo-patients"),
        QStringLiteral("Patients of a newly seeded demo clinic, each with its visits (100 to 200000; default 320)."),
        QStringLiteral("count"), QString::number(mivora::server::kDemoPatients));
    const QCommandLineOption requestSecondsOption(QStringLiteral("request-seconds"),
        QStringLiteral("Time a request's head and body may take to arrive, in seconds (default 60)."),
        QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption connectionsOption(QStringLiteral("connections-per-address"),
        QStringLiteral("Open connections of one client address (default 128)."), QStringLiteral("count"),
        QStringLiteral("128"));
    const QCommandLineOption documentWorkersOption(QStringLiteral("document-workers"),
        QStringLiteral("Workers drawing documents at once (default a quarter of the workers)."),
        QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption hashingWorkersOption(QStringLiteral("hashing-workers"),
        QStringLiteral("Workers hashing or checking passwords at once (default a quarter of the workers)."),
        QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption totalConnectionsOption(QStringLiteral("connections"),
        QStringLiteral("Open connections of the server (default 1024)."), QStringLiteral("count"),
        QStringLiteral("1024"));
    const QCommandLineOption idleSecondsOption(QStringLiteral("idle-seconds-near-bound"),
        QStringLiteral("Seconds a connection with no request under way is kept once three quarters of the "
                       "connections are open (default 5)."),
        QStringLiteral("seconds"), QStringLiteral("5"));
    const QCommandLineOption memberUsesOption(QStringLiteral("password-uses-per-member"),
        QStringLiteral("Successful sign-ins and password changes of one member a minute (default 30)."),
        QStringLiteral("count"), QStringLiteral("30"));
    const QCommandLineOption addressUsesOption(QStringLiteral("password-uses-per-address"),
        QStringLiteral("Successful sign-ins and password changes from one client address a minute (default 120)."),
        QStringLiteral("count"), QStringLiteral("120"));
    const QCommandLineOption memberRepliesOption(QStringLiteral("key-replies-per-member"),
        QStringLiteral("Answers kept for one member's request keys (default 1000)."), QStringLiteral("count"),
        QStringLiteral("1000"));
    const QCommandLineOption memberReplyBytesOption(QStringLiteral("key-reply-kib-per-member"),
        QStringLiteral("What one member's kept answers may take, in KiB (default 4096)."), QStringLiteral("KiB"),
        QStringLiteral("4096"));
    const QCommandLineOption clinicRepliesOption(QStringLiteral("key-replies-per-clinic"),
        QStringLiteral("Answers kept for one clinic's request keys (default 10000)."), QStringLiteral("count"),
        QStringLiteral("10000"));
    const QCommandLineOption clinicReplyBytesOption(QStringLiteral("key-reply-kib-per-clinic"),
        QStringLiteral("What one clinic's kept answers may take, in KiB (default 65536)."), QStringLiteral("KiB"),
        QStringLiteral("65536"));
    parser.addOptions({dataOption, hostOption, portOption, controlsOption, seedClinicOption, seedMasterOption,
        seedOwnerOption, seedPasswordFileOption, tokenDaysOption, demoOption, demoPatientsOption, mediaQuotaOption,
        requestSecondsOption, connectionsOption, documentWorkersOption, hashingWorkersOption, totalConnectionsOption,
        idleSecondsOption, memberUsesOption, addressUsesOption, memberRepliesOption, memberReplyBytesOption,
        clinicRepliesOption, clinicReplyBytesOption});
    // Ends the process here for --help and for an unknown option, before a data folder is made or
    // a database opened.
    parser.process(app);

    mivora::server::ServerOptions options;
    options.dataFolder = parser.isSet(dataOption)
        ? parser.value(dataOption)
        : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Only a literal address is understood. A host name such as "localhost" gives a null address,
    // which the check below refuses.
    options.host = QHostAddress(parser.value(hostOption));
    bool portOk = false;
    // Parsed as unsigned, so "-1" fails in portOk. The upper bound has to be checked before the
    // cast to quint16 further down, which would turn 65536 into 0, the value that asks for a free
    // port.
    const uint port = parser.value(portOption).toUInt(&portOk);
    bool daysOk = false;
    const int days = parser.value(tokenDaysOption).toInt(&daysOk);
    bool quotaOk = false;
    const int quotaMiB = parser.value(mediaQuotaOption).toInt(&quotaOk);
    bool patientsOk = false;
    const int demoPatients = parser.value(demoPatientsOption).toInt(&patientsOk);
    if (options.host.isNull() || !portOk || port > 65535 || !daysOk || days < 1 || days > 3650 || !patientsOk
        || demoPatients < 100 || demoPatients > 200000 || !quotaOk || quotaMiB < 1 || quotaMiB > 1024 * 1024) {
        std::fprintf(
            stderr, "clinic_server: invalid --host, --port, --token-days, --demo-patients or --media-quota-mb\n");
        return 2;
    }
    // Widened before multiplying: the largest quota allowed, 1048576 MiB, is 2^40 bytes and would
    // overflow an int. The default of 1024 MiB gives 1073741824 bytes.
    options.mediaQuotaBytes = static_cast<qint64>(quotaMiB) * 1024 * 1024;

    // The limits of connections, workers and kept answers: whole numbers in their ranges.
    bool limitsOk = true;
    // Reads one option and records in limitsOk whether it is a whole number from lowest to
    // highest. The value is returned even when it is bad, so the options must not be used until
    // limitsOk has been tested after the last call.
    auto whole = [&](const QCommandLineOption& option, int lowest, int highest) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        limitsOk = limitsOk && ok && value >= lowest && value <= highest;
        return value;
    };
    options.requestSeconds = whole(requestSecondsOption, 1, 3600);
    options.connectionsPerAddress = whole(connectionsOption, 1, 1024);
    // 0 is allowed here and for the hashing workers, unlike the other limits: it is the default,
    // which the help describes as a quarter of the workers.
    options.documentWorkers = whole(documentWorkersOption, 0, 64);
    options.hashingWorkers = whole(hashingWorkersOption, 0, 64);
    options.connections = whole(totalConnectionsOption, 1, 65536);
    options.idleSecondsNearBound = whole(idleSecondsOption, 1, 60);
    options.passwordUsesPerMember = whole(memberUsesOption, 1, 1000000);
    options.passwordUsesPerAddress = whole(addressUsesOption, 1, 1000000);
    options.keptReplies.memberReplies = whole(memberRepliesOption, 1, 1000000);
    // The option counts KiB and the field bytes: 4096 becomes 4194304.
    options.keptReplies.memberBytes = static_cast<std::int64_t>(whole(memberReplyBytesOption, 1, 1 << 20)) * 1024;
    options.keptReplies.clinicReplies = whole(clinicRepliesOption, 1, 10000000);
    // The top of this range, 1 << 22 KiB, is 2^32 bytes, so the product needs the 64-bit type.
    options.keptReplies.clinicBytes = static_cast<std::int64_t>(whole(clinicReplyBytesOption, 1, 1 << 22)) * 1024;
    if (!limitsOk) {
        std::fprintf(stderr,
            "clinic_server: invalid --request-seconds, --connections-per-address, --document-workers, "
            "--hashing-workers, --connections, --idle-seconds-near-bound, --password-uses-per-member, "
            "--password-uses-per-address, --key-replies-per-member, --key-reply-kib-per-member, "
            "--key-replies-per-clinic or --key-reply-kib-per-clinic\n");
        return 2;
    }
    options.port = static_cast<quint16>(port);
    // 30 days become 2592000 seconds.
    options.tokenLifetimeSeconds = static_cast<std::int64_t>(days) * 24 * 3600;
    options.testControls = parser.isSet(controlsOption);
    // mkpath also succeeds when the folder already exists, so a restart with the same data passes.
    if (options.dataFolder.isEmpty() || !QDir().mkpath(options.dataFolder)) {
        std::fprintf(stderr, "clinic_server: cannot use the data folder\n");
        return 2;
    }

    try {
        // Declared before the registry and the front, so it is destroyed after them: the front
        // holds references to both. Being inside the try block, a failure to start is printed and
        // gives exit code 1.
        mivora::server::ServerContext server(options);

        // Seeding comes before listen, so no request can meet a clinic that is only half set up.
        if (parser.isSet(seedClinicOption)) {
            mivora::server::ClinicRegistry::NewClinic clinic;
            clinic.dbName = parser.value(seedClinicOption).toStdString();
            QString countryCode, contact;
            const QString ownerContact = parser.value(seedOwnerOption);
            const auto ownerPassword = seedOwnerPassword(parser.value(seedPasswordFileOption));
            // These are checked even when the clinic already exists, so a start script that passes
            // --seed-clinic has to supply the owner's contact and password every time.
            if (!splitPair(parser.value(seedMasterOption), countryCode, contact) || ownerContact.isEmpty()
                || ownerContact.contains(QLatin1Char(':')) || !ownerPassword) {
                std::fprintf(stderr,
                    "clinic_server: --seed-clinic needs --seed-owner CONTACT and the owner's password in "
                    "MIVORA_SEED_OWNER_PASSWORD or --seed-owner-password-file\n");
                return 2;
            }
            clinic.countryCode = countryCode.toStdString();
            clinic.regContact = contact.toStdString();
            clinic.ownerContact = ownerContact.toStdString();
            clinic.ownerPassword = *ownerPassword;
            clinic.ownerName = "Owner";
            clinic.business = {{"businessName", clinic.dbName}};
            // An existing clinic is left untouched, so starting again with another password or
            // contact changes nothing in it.
            if (!server.clinics().exists(clinic.dbName))
                server.clinics().createClinic(clinic);
        }

        // Independent of --seed-clinic; one start may do both. The patient count was range-checked
        // above even if --demo is absent.
        if (parser.isSet(demoOption)) {
            const auto demo = mivora::server::seedDemoClinic(
                server.clinics(), {"91", MIVORA_DEMO_CONTACT, MIVORA_DEMO_USER, MIVORA_DEMO_PASSWORD}, demoPatients);
            std::printf("demo clinic %s (%s) in %s; sign in with country code 91, clinic contact %s, user %s and the "
                        "build's demo password\n",
                demo.dbName.c_str(), demo.created ? "seeded" : "already there", qPrintable(options.dataFolder),
                MIVORA_DEMO_CONTACT, MIVORA_DEMO_USER);
        }

        mivora::server::OperationRegistry operations;
        mivora::server::registerAllOperations(operations);
        mivora::server::HttpFront front(server, operations);
        // Failing to listen, for instance on a port already in use, exits with 1, while bad
        // arguments exit with 2.
        if (!front.listen(options.host, options.port)) {
            std::fprintf(stderr, "clinic_server: cannot listen: %s\n", qPrintable(front.errorString()));
            return 1;
        }
        // Before the line that says it listens: whoever waits for that line may end the server at once.
        quitOnSignals(app);
        // Prints the port actually bound, which matters with --port 0, where the system picks it.
        std::printf(
            "listening on %s:%u\n", qPrintable(options.host.toString()), static_cast<unsigned>(front.serverPort()));
        // Output to a pipe or file is buffered, so without the flush a program waiting for this
        // line would not see it while the server runs.
        std::fflush(stdout);
        const int code = app.exec();
        // A quit by signal gives 0 from the loop, and then the exit code held by the test controls
        // decides. Any other code from the loop wins.
        return code != 0 ? code : server.controls().exitCode();
    } catch (const mivora::server::ApiError& error) {
        std::fprintf(stderr, "clinic_server: %s\n", error.message().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clinic_server: %s\n", error.what());
    }
    // Reached only after one of the handlers above has printed its error; every path through the
    // try block returns by itself.
    return 1;
}
