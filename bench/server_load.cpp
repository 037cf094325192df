// Load on a running clinic_server: list reads at 1, 8 and 32 concurrent clients (requests/s, p50, p99), and
// the sign-in latency while a search that runs out of its 2 s budget is in flight. The server is started with
// the demo clinic in a temporary data folder; every request goes over HTTP/1.1 keep-alive on loopback.
// With --password-load another member's list read and desk write instead, idle and while many requests that
// hash a password are sent over and over (32 sign-ins, 32 password changes, 16 registrations carrying a patient's
// password), in interleaved rounds.
// With --writes-at the cost of one write instead: for each patient count the demo clinic is seeded that large
// and a patient is added one request at a time, by the generic insert and by the registration (median, min and
// max per write, and the ratio of the medians to the first count's).
// With --lists the client's own list reads (patients by name, the register's first page, today's OPD by token, a
// patient's visits newest first, and the check-in's lookup of the day's highest token) and a desk write on a clinic of
// 50,000 patients against one of 300, both servers running, in interleaved pairs (medians and their ratio), then the
// list reads at 1, 8 and 32 clients on each.
// --data-dir keeps the two seeded clinics there for the next run.
//
//   server_load [--server PATH] [--seconds 3] [--writes-at 300,50000 [--writes 200]]
//   server_load --lists [--samples 21] [--seconds 3] [--data-dir DIR]
//   server_load --password-load [--rounds 5] [--samples 15] [--server-arg ARG]...

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// One keep-alive connection with blocking reads and writes.
class Connection {
public:
    // Opens the connection at once, so a Connection that exists is ready for post(). A failed
    // socket() leaves -1 in fd_, which connect() then rejects, so both failures end in the same
    // exception.
    explicit Connection(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        // Only a server on this machine can be reached. Port and address go in network byte order,
        // hence htons and htonl.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect");
        // Turns off Nagle's algorithm, so the last small piece of a request leaves at once instead
        // of waiting for an acknowledgement, a wait that would be counted in the measured
        // latencies.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Connection() { ::close(fd_); }
    // Not copyable: two copies would close the same descriptor, and each would hold its own idea
    // of the bytes already read.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends one POST and returns the status and body of its reply.
    std::pair<int, std::string> post(const std::string& operation, const std::string& body, const std::string& token)
    {
        // Content-Length tells the server where the body ends, as the connection stays open
        // afterwards. HTTP/1.1 keeps connections alive by default, so no header asks for it.
        std::string request = "POST /tarnWell/_api/" + operation + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            + "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        // An empty token sends no Authorization header, which is how the sign-in requests go out.
        if (!token.empty())
            request += "Authorization: Bearer " + token + "\r\n";
        request += "\r\n" + body;
        // send() may take only part of the request, so the loop goes on from the first unsent
        // byte. MSG_NOSIGNAL turns a connection closed by the server into an error return; without
        // it SIGPIPE would end the whole process.
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send failed");
            sent += static_cast<std::size_t>(n);
        }
        // The reply may arrive in pieces of any size, so bytes are gathered in buffer_ until the
        // blank line that ends the head is there.
        std::size_t headEnd;
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            fill();
        const std::string head = buffer_.substr(0, headEnd);
        // Header names may come in any case, so the search runs on a lowered copy. Lowering keeps
        // the length, so a position found in the copy also holds in `head`.
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::size_t at = lower.find("content-length:");
        // 15 is the length of "content-length:", and stoul skips the space after it. A reply
        // without this header is taken to have no body.
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
        // The 4 is the blank line "\r\n\r\n" itself. With a head of 120 bytes and a body of 50,
        // reading goes on until the buffer holds 174.
        while (buffer_.size() < headEnd + 4 + length)
            fill();
        // In "HTTP/1.1 200 OK" the status starts at offset 9, after the eight characters of the
        // version and a space.
        const int status = std::stoi(head.substr(9, 3));
        std::string replyBody = buffer_.substr(headEnd + 4, length);
        // Takes just this reply out of the buffer, so that the next post() starts at the head of
        // its own reply.
        buffer_.erase(0, headEnd + 4 + length);
        return {status, replyBody};
    }

private:
    // Waits for the next bytes and appends up to 64 KiB of them. There is no timeout: a server
    // that keeps silent holds the caller here. A return of 0 means that the other side closed; it
    // throws as an error does, since the loops in post() would otherwise spin for ever.
    void fill()
    {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            throw std::runtime_error("connection closed");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }

    int fd_ = -1;
    // Bytes received but not yet handed out; they outlive a single post().
    std::string buffer_;
};

// The value at fraction `p` of the sorted order, without interpolation. The vector comes by value
// because it is sorted here and the caller's order must stay. Of 21 values p = 0.5 takes index 10,
// the middle one; of 4 values it takes index 2, the upper of the two middle ones. No values give
// 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The cap keeps p = 1 inside the vector, where the product equals the size. For 50 values p =
    // 0.99 gives 49.5, cut to index 49, so the p99 of a small sample is simply its maximum.
    const std::size_t at
        = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

// Milliseconds with their fraction. Clock is the steady clock, so a change of the system time
// during a run does not bend a figure.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The "data" of the answer to a request that must succeed; a refused one is reported by its operation, body and
// answer.
Json dataOf(Connection& connection, const std::string& operation, const std::string& body, const std::string& token)
{
    const auto [status, reply] = connection.post(operation, body, token);
    // With exceptions turned off, a reply that is not JSON parses to a discarded value;
    // is_object() is false for it, so it is reported below together with its text.
    const Json answer = Json::parse(reply, nullptr, false);
    if (status != 200 || !answer.is_object() || !answer.contains("data"))
        throw std::runtime_error(operation + " " + body.substr(0, 300) + " answered " + std::to_string(status) + ": "
            + reply.substr(0, 300));
    return answer["data"];
}

// The "_id" of the record a read found.
std::string idOf(const Json& record, const std::string& operation)
{
    // The order of the tests matters: "_id" is looked up only once the value is known to be an
    // object, so a null from a read that found nothing ends in the exception. `operation` serves
    // only as the text of the message.
    if (!record.is_object() || !record.contains("_id") || !record["_id"].is_string())
        throw std::runtime_error(operation + " found no record");
    return record["_id"].get<std::string>();
}

// The token is the "data" string of the sign-in's answer. The connection used for it closes on
// return; the token is then passed to requests on other connections.
std::string signIn(int port)
{
    Connection connection(port);
    const Json body = {{"countryCode", "91"}, {"regContact", MIVORA_DEMO_CONTACT}, {"loginUserName", MIVORA_DEMO_USER},
        {"loginPassword", MIVORA_DEMO_PASSWORD}};
    return dataOf(connection, "entry/signIn", body.dump(), {}).get<std::string>();
}

// Each client is a thread with its own connection that sends the next request only after the last
// was answered, so at most `clients` requests are in flight. A slower server therefore receives
// fewer requests rather than a growing queue.
void listReads(int port, const std::string& token, int clients, double seconds)
{
    // Sized before the threads start and not resized while they run. Each thread appends only to
    // the vector at its own index, so no lock is needed.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<int> failures{0};
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Connection connection(port);
            // Spreads the clients over 16 pages. Client 0 starts with 1 + 1 % 16 = page 2, goes on
            // to page 16, then to page 1. Client 16 starts on page 2 again, so with 32 clients
            // pairs of them begin on the same page.
            int page = 1 + c;
            while (Clock::now() < end) {
                const Json body
                    = {{"useModel", "MemberInfo"}, {"useMessage", "Patient Info"}, {"useWhere", {{"status", 1}}},
                        {"useSort", "memberName"}, {"useLimit", 20}, {"usePage", 1 + page++ % 16}};
                // Building the JSON stays outside the measured time; turning it into text with
                // dump() falls inside.
                const Clock::time_point sent = Clock::now();
                const auto [status, reply] = connection.post("common/getAll", body.dump(), token);
                // A reply with another status than 200 is counted as failed, but its latency still
                // enters the figures.
                latencies[static_cast<std::size_t>(c)].push_back(msSince(sent));
                if (status != 200)
                    ++failures;
            }
        });
    }
    // After the joins nothing writes to `latencies` any more, so it can be read without a lock.
    for (auto& thread : threads)
        thread.join();
    std::vector<double> all;
    for (const auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    // Measured to the real end rather than to `end`: a request begun just before `end` still runs
    // to its answer and is counted, so its time has to be counted too.
    const double elapsed = msSince(start) / 1000.0;
    std::printf("list reads, %2d clients: %8.0f requests/s  p50 %7.2f ms  p99 %7.2f ms  (%zu requests, %d failed)\n",
        clients, static_cast<double>(all.size()) / elapsed, percentile(all, 0.50), percentile(all, 0.99), all.size(),
        failures.load());
}

// Adds patients whose long addresses are costly to match, starts a search over them on a thread of
// its own, and meanwhile times sign-ins and small list reads on another connection. The figures
// show how far one slow request holds up the others.
void signInDuringSearch(int port, const std::string& token)
{
    Connection setup(port);
    const std::string categoryId
        = idOf(dataOf(setup, "common/getOne", R"({"useModel":"PatientCategory"})", token), "a patient category");
    // Each address is 3,000 times "a", then "cd". The pattern below wants its "d" straight after
    // the run of "a", but a "c" stands between: a backtracking matcher tries a great many ways to
    // split the run among the five a* before it gives up on a starting position. Changing either
    // string can make the search cheap.
    for (int i = 0; i < 100; ++i) {
        const Json body = {{"useModel", "MemberInfo"},
            {"useData",
                {{"memberName", "Load " + std::to_string(i)}, {"patientCategory", categoryId},
                    {"memberAddress", std::string(3000, 'a') + "cd"}}}};
        setup.post("common/insertOne", body.dump(), token);
    }
    Json any = Json::array();
    for (int i = 0; i < 100; ++i)
        any.push_back(Json::parse(R"({"memberAddress": {"$regex": "a*a*a*a*a*d"}})"));
    Json search = Json::object();
    search["useModel"] = "MemberInfo";
    search["useWhere"]["$or"] = any;

    // Only this flag is read while the search thread runs, so only it is atomic. searchMs and
    // searchStatus are plain and may be read only after the join.
    std::atomic<bool> searching{true};
    double searchMs = 0;
    int searchStatus = 0;
    std::thread slow([&] {
        Connection connection(port);
        const Clock::time_point sent = Clock::now();
        searchStatus = connection.post("common/getAll", search.dump(), token).first;
        searchMs = msSince(sent);
        searching = false;
    });
    // A head start, so that the search is already under way when the first sign-in is timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> signIns, reads;
    // A connection of its own: post() waits for its reply, so requests sharing the search's
    // connection could not overtake it.
    Connection other(port);
    const Json credentials = {{"countryCode", "91"}, {"regContact", MIVORA_DEMO_CONTACT},
        {"loginUserName", MIVORA_DEMO_USER}, {"loginPassword", MIVORA_DEMO_PASSWORD}};
    // At most five pairs. The flag is looked at only before a pair, so the last pair may end after
    // the search has. A search that is over within the head start leaves both vectors empty.
    while (searching && signIns.size() < 5) {
        Clock::time_point sent = Clock::now();
        other.post("entry/signIn", credentials.dump(), {});
        signIns.push_back(msSince(sent));
        sent = Clock::now();
        other.post("common/getAll", R"({"useModel":"PatientCategory"})", token);
        reads.push_back(msSince(sent));
    }
    slow.join();
    // max_element of an empty range returns its end, which must not be dereferenced, hence the
    // tests for empty vectors. Zeros with a count of (0) mean that nothing was measured.
    std::printf("search of %d ms (status %d); while it ran: sign-in p50 %.1f ms, max %.1f ms (%zu); list read p50 "
                "%.1f ms, max %.1f ms\n",
        static_cast<int>(searchMs), searchStatus, percentile(signIns, 0.5),
        signIns.empty() ? 0.0 : *std::max_element(signIns.begin(), signIns.end()), signIns.size(),
        percentile(reads, 0.5), reads.empty() ? 0.0 : *std::max_element(reads.begin(), reads.end()));
}

// Latencies in milliseconds, one per write and in the order sent; the same index in both vectors
// comes from the same turn of the loop.
struct WriteCost {
    std::vector<double> insertMs;
    std::vector<double> registerMs;
};

// Alternates one generic insert with one registration, so both are measured while the clinic grows
// at the same pace. The writes themselves add patients: 200 of each turn a clinic of 300 into one
// of about 700, so a large `writes` blurs a small count.
WriteCost writeCost(int port, const std::string& token, int writes)
{
    Connection connection(port);
    const std::string categoryId
        = idOf(dataOf(connection, "common/getOne", R"({"useModel":"PatientCategory"})", token), "a patient category");
    WriteCost out;
    for (int i = 0; i < writes; ++i) {
        // The contact numbers of the inserts and of the registrations start 100 million apart, so
        // they do not meet within a run. The LL is needed because the numbers do not fit a 32-bit
        // int.
        const Json insert = {{"useModel", "MemberInfo"},
            {"useData",
                {{"memberName", "Written " + std::to_string(i)}, {"patientCategory", categoryId},
                    {"memberContact", std::to_string(9700000000LL + i)}}}};
        Clock::time_point sent = Clock::now();
        auto [status, reply] = connection.post("common/insertOne", insert.dump(), token);
        out.insertMs.push_back(msSince(sent));
        // Any refusal ends the measurement, as a refused write would be timed as if it had been
        // done.
        if (status != 200)
            throw std::runtime_error("insert failed: " + reply);
        const Json registration = {{"memberName", "Registered " + std::to_string(i)}, {"patientCategory", categoryId},
            {"memberContact", std::to_string(9600000000LL + i)}, {"registrationType", "NEW"},
            {"giveAppointment", false}};
        sent = Clock::now();
        std::tie(status, reply) = connection.post("custom/saveNewMember", registration.dump(), token);
        out.registerMs.push_back(msSince(sent));
        if (status != 200)
            throw std::runtime_error("registration failed: " + reply);
    }
    return out;
}

// A clinic_server on a free port with the demo clinic of `patients` patients; its port, or 0.
int startServer(
    QProcess& process, const QString& server, const QString& folder, int patients, const QStringList& extra = {})
{
    // A copy of this process's environment with one variable added, so the change reaches only the
    // child. It has to be set before start().
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QStringLiteral("MIVORA_SERVER_SECRET"), QStringLiteral("load-only-signing-key-0123456789abcdef"));
    process.setProcessEnvironment(environment);
    // Port 0 lets the system pick a free port, so several servers can run side by side; the number
    // is then read from the line the server prints.
    const QStringList arguments{QStringLiteral("--data"), folder, QStringLiteral("--port"), QStringLiteral("0"),
        QStringLiteral("--demo"), QStringLiteral("--demo-patients"), QString::number(patients)};
    process.start(server, arguments + extra);
    QByteArray output;
    // The wait may last ten minutes, because a large clinic takes long to seed. It ends early when
    // the process exits or could not be started, and the caller then gets 0.
    const Clock::time_point started = Clock::now();
    while (msSince(started) < 600000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(500);
        output += process.readAllStandardOutput();
        const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                               .match(QString::fromUtf8(output));
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return 0;
}

// The median with the smallest and largest value, as in "1.20 ms (0.90-3.40)". front() and back()
// need at least one value; the callers keep to this because main() raises the numbers of writes
// and samples to at least 1.
std::string spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.2f ms (%.2f-%.2f)", percentile(values, 0.5), values.front(), values.back());
    return text;
}

// Runs one count after the other, each with a new folder and a server of its own, so no clinic
// carries writes from the one before. The first count is the baseline of every ratio, so its own
// line shows 1.00x.
int writesAt(const QString& server, const std::vector<int>& counts, int writes)
{
    std::vector<WriteCost> costs;
    for (const int patients : counts) {
        // The folder is declared before the process, so it is destroyed after it: the directory is
        // removed only once the server using it is gone.
        QTemporaryDir folder;
        QProcess process;
        const Clock::time_point seeding = Clock::now();
        const int port = startServer(process, server, folder.path(), patients);
        if (port == 0) {
            std::fprintf(stderr, "server_load: the server did not start\n");
            return 1;
        }
        const double seedSeconds = msSince(seeding) / 1000.0;
        try {
            const std::string token = signIn(port);
            costs.push_back(writeCost(port, token, writes));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "server_load: %s\n", error.what());
            process.terminate();
            process.waitForFinished(5000);
            return 1;
        }
        // Waiting for the exit keeps the old server from running beside the next one and
        // disturbing its figures.
        process.terminate();
        process.waitForFinished(30000);
        const WriteCost& cost = costs.back();
        // A ratio of medians: 0.60 ms here against 0.50 ms at the first count prints as 1.20x.
        const double insertRatio = percentile(cost.insertMs, 0.5) / percentile(costs.front().insertMs, 0.5);
        const double registerRatio = percentile(cost.registerMs, 0.5) / percentile(costs.front().registerMs, 0.5);
        std::printf("write cost at %6d patients (seeded in %.0f s), %d writes each: insert %s, %.2fx; "
                    "registration %s, %.2fx\n",
            patients, seedSeconds, writes, spread(cost.insertMs).c_str(), insertRatio, spread(cost.registerMs).c_str(),
            registerRatio);
        std::fflush(stdout);
    }
    return 0;
}

// Clients that each send one request after another on a connection of their own until stopped.
class PasswordLoad {
public:
    // The threads start here and run until the object is destroyed, so its scope is the duration
    // of the load. Each thread copies the operation, the body maker and the token, but reaches the
    // flag and the counters through `this`. `body` is called from several threads at once and must
    // not change shared state.
    PasswordLoad(int port, int clients, std::string operation, std::function<Json(int)> body, std::string token)
    {
        for (int c = 0; c < clients; ++c) {
            threads_.emplace_back([=, this] {
                // An exception that left the thread function would end the whole program. Here a
                // broken connection just ends this one client, and the others go on.
                try {
                    Connection connection(port);
                    for (int i = 0; !stop_; ++i) {
                        // Numbers are unique across clients as long as each sends fewer than a
                        // million requests: request 5 of client 3 gets 3000005. With 32 clients
                        // the largest is 31,999,999, which fits an int.
                        const int status = connection.post(operation, body(c * 1000000 + i).dump(), token).first;
                        // The condition picks one of the two atomic counters, and that one is
                        // incremented.
                        ++(status == 200 ? answered_ : refused_);
                    }
                } catch (const std::exception&) {
                }
            });
        }
    }
    // A thread sees the flag only between two requests, so this waits until the replies still in
    // flight have come. After it no load is left on the server.
    ~PasswordLoad()
    {
        stop_ = true;
        for (auto& thread : threads_)
            thread.join();
    }
    int answered() const { return answered_; }
    int refused() const { return refused_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::atomic<int> refused_{0};
    std::vector<std::thread> threads_;
};

// Medians of another member's list read and desk write (a note).
std::pair<double, double> deskPace(Connection& desk, const std::string& token, int times, int& notes)
{
    // Alternates a read and a write on one connection, so both meet the same conditions. The pages
    // cycle through 1 to 8.
    std::vector<double> reads, writes;
    for (int i = 0; i < times; ++i) {
        const Json read = {{"useModel", "MemberInfo"}, {"useWhere", {{"status", 1}}}, {"useSort", "memberName"},
            {"useLimit", 20}, {"usePage", 1 + i % 8}};
        Clock::time_point sent = Clock::now();
        desk.post("common/getAll", read.dump(), token);
        reads.push_back(msSince(sent));
        // `notes` belongs to the caller and goes on counting over all calls, so that every note of
        // a run has a title of its own.
        const Json note
            = {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "Desk note " + std::to_string(++notes)}}}};
        sent = Clock::now();
        desk.post("common/insertOne", note.dump(), token);
        writes.push_back(msSince(sent));
    }
    return {percentile(reads, 0.5), percentile(writes, 0.5)};
}

// A member whose level allows nothing, made by the owner; the credentials of its sign-in.
Json memberWithoutRights(Connection& desk, const std::string& owner)
{
    Json pages = Json::object();
    for (const char* screen : {"home", "registerEnquiry", "clinicOpd", "clinicPayment", "clinicPharmacy", "cabin",
             "clinicPrint", "opdRegister", "patientEnquiry", "materiaMedicaView", "generalNotes", "master",
             "chronicSeries", "medicinePatient", "packPayments", "loginControls"})
        pages[screen] = false;
    const Json level = {{"useModel", "AccessLevel"},
        {"useData",
            {{"accessName", "No Rights"}, {"pageControls", pages},
                {"activityControls", {{"add_data", false}, {"edit_data", false}, {"delete_data", false}}}}}};
    // The level has to exist first, because the member refers to it by its "_id".
    const std::string levelId = idOf(dataOf(desk, "common/insertOne", level.dump(), owner), "the new level");
    const Json visitor = {{"useModel", "AdminStaff"},
        {"useData",
            {{"staffName", "Visitor"}, {"staffContact", "9500000099"}, {"staffPassword", "visitor@99"},
                {"accessLevel", levelId}}}};
    desk.post("common/insertOne", visitor.dump(), owner);
    // The sign-in name is the contact number stored above, and the password is the same too; the
    // values must be changed together.
    return {{"countryCode", "91"}, {"regContact", MIVORA_DEMO_CONTACT}, {"loginUserName", "9500000099"},
        {"loginPassword", "visitor@99"}};
}

// Each kind of load on a server of its own, so that the rates of one do not reach the next.
int passwordLoad(const QString& server, int rounds, int samples, const QStringList& serverArguments)
{
    enum class Load { SignIns, PasswordChanges, Registrations };
    for (const Load kind : {Load::SignIns, Load::PasswordChanges, Load::Registrations}) {
        QTemporaryDir folder;
        QProcess process;
        const int port = startServer(process, server, folder.path(), 320, serverArguments);
        if (port == 0) {
            std::fprintf(stderr, "server_load: the server did not start\n");
            return 1;
        }
        int code = 0;
        try {
            // The owner's token is used for the desk's own requests in every kind; the token of
            // the load is chosen separately below.
            const std::string owner = signIn(port);
            Connection desk(port);
            const Json credentials = memberWithoutRights(desk, owner);
            const std::string category
                = idOf(dataOf(desk, "common/getOne", R"({"useModel":"PatientCategory"})", owner), "a patient category");
            const char* what = kind == Load::SignIns ? "32 sign-ins"
                : kind == Load::PasswordChanges      ? "32 password changes"
                                                     : "16 registrations with a patient password";
            const int clients = kind == Load::Registrations ? 16 : 32;
            const char* operation = kind == Load::SignIns ? "entry/signIn"
                : kind == Load::PasswordChanges           ? "entry/changePassword"
                                                          : "custom/saveNewMember";
            // Stays empty for the sign-ins, which then carry no Authorization header. Password
            // changes act as the member without rights, registrations as the owner.
            std::string token;
            if (kind == Load::PasswordChanges)
                token = dataOf(desk, "entry/signIn", credentials.dump(), {}).get<std::string>();
            else if (kind == Load::Registrations)
                token = owner;
            // Captures by reference and is called from the load's threads, so the captured values
            // must outlive each PasswordLoad and stay unchanged while it runs. Only the
            // registrations use the number.
            const auto body = [&](int i) {
                if (kind == Load::SignIns)
                    return credentials;
                // The new password is the one the member already has, so the change can be
                // repeated any number of times and the credentials stay valid.
                if (kind == Load::PasswordChanges)
                    return Json{{"useNewPassword", credentials["loginPassword"]}};
                return Json{{"memberName", "Portal " + std::to_string(i)}, {"patientCategory", category},
                    {"registrationType", "NEW"}, {"regNo", ""}, {"giveAppointment", false},
                    {"memberPassword", "portal-secret-" + std::to_string(i)}};
            };
            int notes = 0;
            // A warm-up of ten reads and ten writes whose result is dropped, so the first idle
            // round does not pay for a cold start.
            deskPace(desk, owner, 10, notes);
            std::vector<double> idleReads, idleWrites, loadedReads, loadedWrites;
            int answered = 0, refused = 0;
            // Idle and loaded figures are taken in turn, so slow drift, such as the growing number
            // of notes, touches both sides alike.
            for (int round = 0; round < rounds; ++round) {
                const auto [idleRead, idleWrite] = deskPace(desk, owner, samples, notes);
                idleReads.push_back(idleRead);
                idleWrites.push_back(idleWrite);
                // Lives until the end of this round. Its destructor joins the threads, so the next
                // idle measurement starts without load; an exception on the way also joins them
                // before the server is stopped.
                PasswordLoad load(port, clients, operation, body, token);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const auto [loadedRead, loadedWrite] = deskPace(desk, owner, samples, notes);
                loadedReads.push_back(loadedRead);
                loadedWrites.push_back(loadedWrite);
                // Read while the clients are still sending, so replies that arrive during the
                // destructor are not in the totals.
                answered += load.answered();
                refused += load.refused();
            }
            // Medians over the rounds of values that are medians already, so a single disturbed
            // round has little weight.
            const double read0 = percentile(idleReads, 0.5), read1 = percentile(loadedReads, 0.5);
            const double write0 = percentile(idleWrites, 0.5), write1 = percentile(loadedWrites, 0.5);
            std::printf("%-42s read %6.2f -> %8.2f ms (%6.1fx)  write %6.2f -> %8.2f ms (%6.1fx)  load: %d answered, "
                        "%d refused\n",
                what, read0, read1, read1 / read0, write0, write1, write1 / write0, answered, refused);
            std::fflush(stdout);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "server_load: %s\n", error.what());
            code = 1;
        }
        process.terminate();
        process.waitForFinished(5000);
        if (code != 0)
            return code;
    }
    return 0;
}

// The client's list reads of one clinic: a patient with checked-out visits and today's day fill in the bodies.
std::vector<std::pair<std::string, Json>> clientReads(Connection& connection, const std::string& token)
{
    // Starting from a checked-out visit guarantees that the patient chosen has at least one visit
    // for the timeline read to find.
    const Json visit = dataOf(connection, "common/getOne",
        R"({"useModel":"Appointment","useWhere":{"appStatus":"CHECKOUT","status":1}})", token);
    if (!visit.is_object())
        throw std::runtime_error("common/getOne found no checked-out visit");
    // The visit may hold its patient as a whole record or as a bare id; both lead to the id.
    const std::string patient = visit["patient"].is_object() ? visit["patient"]["_id"].get<std::string>()
                                                             : visit["patient"].get<std::string>();
    // The local date as yyyy-MM-dd. It is fixed here, so a run that passes midnight goes on asking
    // for the day it began on.
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    // Both clinics get the same reads in the same order, which lets listsAt() pair them by index.
    // The names are more than labels: "(one)" in a name selects the operation there.
    return {
        {"patients by name",
            {{"useModel", "MemberInfo"}, {"useMessage", "Patient Info"}, {"useWhere", {{"status", 1}}},
                {"useSort", "memberName"}, {"useLimit", 20}, {"usePage", 1}}},
        {"register's first page",
            {{"useModel", "MemberInfo"}, {"useMessage", "Patient Info"},
                {"useWhere", {{"$and", Json::array({{{"status", 1}}})}}}, {"useLimit", 20}, {"usePage", 1}}},
        {"today's OPD by token",
            {{"useModel", "Appointment"}, {"useSort", "checkInNumber"}, {"useMessage", "Appointment Info"},
                {"useWhere",
                    {{"$and",
                        Json::array({{{"$and",
                                         Json::array({{{"appointDate", {{"$gte", today}}}},
                                             {{"appointDate", {{"$lte", today}}}}})}},
                            {{"$or",
                                Json::array({{{"appStatus", "PENDING"}}, {{"appStatus", "CHECKIN"}},
                                    {{"appStatus", "CABIN"}}})}},
                            {{"status", 1}}})}}},
                {"useLimit", 1000}, {"usePage", 1}}},
        {"a patient's visits",
            {{"useModel", "Appointment"}, {"useSort", {{"appointDate", -1}}}, {"useMessage", "Timeline Info"},
                {"useWhere",
                    {{"$and", Json::array({{{"patient", patient}}, {{"appStatus", "CHECKOUT"}}, {{"status", 1}}})}}},
                {"useLimit", 2000}, {"usePage", 1}}},
        {"day's highest token (one)",
            {{"useModel", "Appointment"},
                {"useWhere", {{"$and", Json::array({{{"appointDate", today}}, {{"status", 1}}})}}},
                {"useSort", {{"checkInNumber", -1}}}}},
    };
}

// Throws on any status but 200, so a refused request cannot slip into the medians as a fast one.
double timed(Connection& connection, const std::string& operation, const Json& body, const std::string& token)
{
    const Clock::time_point sent = Clock::now();
    const auto [status, reply] = connection.post(operation, body.dump(), token);
    if (status != 200)
        throw std::runtime_error(
            operation + " " + body.dump().substr(0, 300) + " answered " + std::to_string(status) + ": " + reply);
    return msSince(sent);
}

// A patient added at the desk (the generic insert).
Json deskWrite(const std::string& category, int i)
{
    // The contact number grows with `i`, so the patients added within one run differ.
    return {{"useModel", "MemberInfo"},
        {"useData",
            {{"memberName", "Desk " + std::to_string(i)}, {"patientCategory", category},
                {"memberContact", std::to_string(9400000000LL + i)}}}};
}

// Keeps both servers up for the whole run and sends every request to the large clinic and then at
// once to the small one. What disturbs the machine for a while thus falls on both, and the ratio
// of the medians stays meaningful.
int listsAt(const QString& server, const QString& dataDir, int samples, double seconds)
{
    QTemporaryDir temporary;
    // Without a data folder the clinics go into the temporary one and vanish with it. Otherwise
    // they stay in clinic-50000 and clinic-300 under the given folder.
    const QString root = dataDir.isEmpty() ? temporary.path() : dataDir;
    struct Clinic {
        int patients;
        QProcess process;
        int port = 0;
        std::string token;
    };
    // Index 0 is the large clinic and index 1 the small one; the printed columns and the ratio
    // rely on this order. A QProcess cannot be copied, so the loops take each Clinic by reference.
    Clinic clinics[2];
    clinics[0].patients = 50000;
    clinics[1].patients = 300;
    for (Clinic& clinic : clinics) {
        const Clock::time_point seeding = Clock::now();
        clinic.port = startServer(
            clinic.process, server, root + QStringLiteral("/clinic-%1").arg(clinic.patients), clinic.patients);
        if (clinic.port == 0) {
            std::fprintf(stderr, "server_load: the server did not start\n");
            return 1;
        }
        std::printf("clinic of %d patients ready in %.1f s\n", clinic.patients, msSince(seeding) / 1000.0);
        std::fflush(stdout);
    }
    int code = 0;
    try {
        std::vector<std::pair<std::string, Json>> reads[2];
        std::string categories[2];
        // A Connection can be neither default-constructed nor moved, so the array holds pointers
        // that are filled once the ports are known.
        std::unique_ptr<Connection> connections[2];
        for (int c = 0; c < 2; ++c) {
            clinics[c].token = signIn(clinics[c].port);
            connections[c] = std::make_unique<Connection>(clinics[c].port);
            reads[c] = clientReads(*connections[c], clinics[c].token);
            categories[c]
                = idOf(dataOf(*connections[c], "common/getOne", R"({"useModel":"PatientCategory"})", clinics[c].token),
                    "a patient category");
        }
        const std::size_t kinds = reads[0].size();
        // [kind][clinic]; the last kind is the desk write.
        std::vector<std::array<std::vector<double>, 2>> times(kinds + 1);
        // The first two passes are sent but not recorded: 21 samples make 23 passes. Their desk
        // writes still add patients, 23 to each clinic in that case.
        const int warmUps = 2;
        for (int i = 0; i < samples + warmUps; ++i) {
            for (std::size_t k = 0; k <= kinds; ++k) {
                for (int c = 0; c < 2; ++c) {
                    // A read named "(one)" is the check-in's common/getOne.
                    const bool one = k < kinds && reads[c][k].first.find("(one)") != std::string::npos;
                    // k == kinds stands for the desk write, which has no entry in `reads`; the
                    // test on k has to come before any use of reads[c][k].
                    const double ms = k < kinds
                        ? timed(*connections[c], one ? "common/getOne" : "common/getAll", reads[c][k].second,
                            clinics[c].token)
                        : timed(*connections[c], "common/insertOne", deskWrite(categories[c], i), clinics[c].token);
                    if (i >= warmUps)
                        times[k][static_cast<std::size_t>(c)].push_back(ms);
                }
            }
        }
        std::printf("%d interleaved pairs, medians (min-max):\n", samples);
        for (std::size_t k = 0; k <= kinds; ++k) {
            const std::string what = k < kinds ? reads[0][k].first : "desk write (patient insert)";
            // Large over small: 3.00 ms against 2.00 ms gives 1.50x, and a figure near 1 means
            // that the size of the clinic hardly matters for this request.
            const double big = percentile(times[k][0], 0.5), small = percentile(times[k][1], 0.5);
            std::printf("  %-28s 50,000: %-28s 300: %-28s %5.2fx\n", what.c_str(), spread(times[k][0]).c_str(),
                spread(times[k][1]).c_str(), big / small);
        }
        std::fflush(stdout);
        // Comes after the pairs, so that the concurrent load does not touch the paired latencies.
        // The two clinics are loaded one after the other.
        for (Clinic& clinic : clinics) {
            std::printf("clinic of %d patients:\n", clinic.patients);
            for (const int clients : {1, 8, 32})
                listReads(clinic.port, clinic.token, clients, seconds);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "server_load: %s\n", error.what());
        code = 1;
    }
    // Reached after a failure as well, since the handler only records the code. The connections
    // above are closed by then, as they belong to the try block.
    for (Clinic& clinic : clinics) {
        clinic.process.terminate();
        clinic.process.waitForFinished(30000);
    }
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    // No event loop is run; the server processes are driven through the blocking waitFor calls of
    // QProcess.
    QCoreApplication app(argc, argv);
    QString server = QStringLiteral(MIVORA_CLINIC_SERVER);
    double seconds = 3;
    std::vector<int> writeCounts;
    int writes = 200;
    bool passwords = false;
    bool lists = false;
    int listSamples = 21;
    QString dataDir;
    int rounds = 5;
    int samples = 15;
    QStringList serverArguments;
    // A first pass just for the two switches that take no value, so they are found anywhere, even
    // as the last argument, which the pair loop below does not reach.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--password-load")
            passwords = true;
        if (std::string(argv[i]) == "--lists")
            lists = true;
    }
    // Reads the arguments as pairs of option and value. An option at the very end without a value
    // is ignored, and an unknown one is skipped together with the word after it.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--password-load" || option == "--lists") {
            // A switch takes one place, not two: stepping back makes the += 2 a step of one. In
            // "--lists --samples 5" i goes from 1 to 0 and then to 2, where "--samples" is read
            // with its 5.
            --i;
            continue;
        }
        // --samples sets the counts of both modes that use one; their defaults differ, 21 for the
        // lists and 15 for the password load.
        if (option == "--server")
            server = QString::fromLocal8Bit(argv[i + 1]);
        else if (option == "--seconds")
            seconds = std::stod(argv[i + 1]);
        else if (option == "--rounds")
            rounds = std::max(1, std::stoi(argv[i + 1]));
        else if (option == "--samples")
            samples = listSamples = std::max(1, std::stoi(argv[i + 1]));
        else if (option == "--data-dir")
            dataDir = QString::fromLocal8Bit(argv[i + 1]);
        else if (option == "--server-arg")
            serverArguments << QString::fromLocal8Bit(argv[i + 1]);
        else if (option == "--writes")
            writes = std::max(1, std::stoi(argv[i + 1]));
        else if (option == "--writes-at") {
            // "300,50000" becomes 300 and 50000 in this order, and the first is the baseline of
            // the ratios. A part that is not a number becomes 0.
            for (const QString& count : QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(',')))
                writeCounts.push_back(count.toInt());
        }
    }
    // One mode per run: --writes-at goes before --lists, and that before --password-load. With
    // none of them the run below follows.
    if (!writeCounts.empty())
        return writesAt(server, writeCounts, writes);
    if (lists)
        return listsAt(server, dataDir, listSamples, seconds);
    if (passwords)
        return passwordLoad(server, rounds, samples, serverArguments);
    QTemporaryDir folder;
    QProcess process;
    // 320 patients are 16 pages of 20, as many pages as listReads() cycles through.
    const int port = startServer(process, server, folder.path(), 320);
    if (port == 0) {
        std::fprintf(stderr, "server_load: the server did not start\n");
        return 1;
    }
    int code = 0;
    try {
        const std::string token = signIn(port);
        for (const int clients : {1, 8, 32})
            listReads(port, token, clients, seconds);
        // Comes last because it adds 100 patients with long addresses, which would change what the
        // list reads have to go through.
        signInDuringSearch(port, token);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "server_load: %s\n", error.what());
        code = 1;
    }
    process.terminate();
    process.waitForFinished(5000);
    return code;
}
