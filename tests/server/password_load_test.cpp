// Password hashing takes a bounded share of the workers: while many sign-ins, password changes and registrations
// carrying a patient's password are hashed, other members' reads and desk writes keep the pace of an idle server.
// Successful sign-ins and password changes are counted per member and per client address.

#include "server_harness.h"

#include "../time_scale.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server_test {
namespace {

// Checks that ordinary requests stay quick while passwords are hashed, and that password uses are
// counted and bounded. RawConnection sends HTTP over a blocking socket, so a request can come from
// a chosen loopback address and from a plain thread; Load keeps one such connection per thread
// busy in the background. The suite's server has one hashing worker and very high password rates,
// and its test compares medians taken idle with medians taken while a Load runs. The rate test
// starts a server of its own with small bounds, since each step's status there depends on the uses
// counted before it.
struct RawReply {
    int status = 0; // 0: no reply
    // Status line and headers in the case the server sent them, without the closing blank line. It
    // is filled before the body is read, so it can hold text while the status is still 0.
    std::string head;
    // Discarded, not an exception, when the body does not parse; null when no full reply came.
    Json json;

    // value() throws on anything but an object, so a missing reply or an unparsable body gives an
    // empty message here.
    std::string message() const { return json.is_object() ? json.value("message", std::string()) : std::string(); }
};

// A blocking keep-alive connection from a chosen loopback address, usable from a thread of its own.
class RawConnection {
public:
    // A failure is only recorded in connected_; post() on such a connection sends nothing and
    // returns status 0.
    RawConnection(quint16 port, const char* from = "127.0.0.1")
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port lets the system choose a free source port, so many connections can share
        // one source address.
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A request waits behind the hashing still owed to the connections of the case before (their clients gone,
        // their requests still run), which a slower build stretches.
        timeval timeout{scaledWait(30000) / 1000, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Sends small segments at once instead of holding them for an acknowledgement, which would
        // add delay unrelated to the server.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // bind() must come before connect(), which would otherwise pick the source address itself.
        // The && skips the connect when the address cannot be bound.
        connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0
            && ::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // Ends the connection; a request waiting for its reply on another thread ends with no reply.
    void shutdown() { ::shutdown(fd_, SHUT_RDWR); }

    // Sends one request and blocks until its whole reply is read. Each early return leaves the
    // status at 0, and part of a reply may then remain in buffer_, so the connection should not be
    // used again. Two threads must not post on one connection, since they would share buffer_.
    RawReply post(const std::string& operation, const Json& body, const std::string& token = {})
    {
        const std::string text = body.dump();
        std::string request = "POST /tarnWell/_api/" + operation + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            + "Content-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) + "\r\n";
        if (!token.empty())
            request += "Authorization: Bearer " + token + "\r\n";
        request += "\r\n" + text;
        RawReply out;
        // send() may take only part of the text, so the loop goes on from the first byte not yet
        // sent.
        for (std::size_t sent = 0; connected_ && sent < request.size();) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE would end the whole test process.
            const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return out;
            sent += static_cast<std::size_t>(n);
        }
        std::size_t end;
        // The headers may arrive in several pieces, so the search is repeated after each read
        // until the blank line is there.
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill())
                return out;
        }
        out.head = buffer_.substr(0, end);
        std::string lower = out.head;
        // Header names are matched without regard to case. Lowering keeps the length, so a
        // position found in the lowered copy fits out.head too. The unsigned char parameter keeps
        // bytes above 127 from reaching tolower() as negative values.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::size_t at = lower.find("content-length:");
        // "content-length:" has 15 characters, and stoul() skips the space after it and stops at
        // the line end: "Content-Length: 42" gives 42. Without the header the body counts as
        // empty.
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(out.head.substr(at + 15));
        // The 4 is the blank line's "\r\n\r\n". With 120 bytes of head and a length of 30, reading
        // goes on until 154 bytes are there.
        while (buffer_.size() < end + 4 + length) {
            if (!fill())
                return out;
        }
        // In "HTTP/1.1 200 OK" the code starts at index 9. It is set only after the body is
        // complete, so a status other than 0 means a whole reply.
        out.status = std::stoi(out.head.substr(9, 3));
        out.json = Json::parse(buffer_.substr(end + 4, length), nullptr, false);
        // Removes just this reply, so the next post() on the kept connection starts at its own
        // status line.
        buffer_.erase(0, end + 4 + length);
        return out;
    }

private:
    // Appends what one recv() delivers. False covers a closed connection, an error and the receive
    // timeout alike; callers treat them all as no reply.
    bool fill()
    {
        char chunk[16384];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

// Clients that each send one request after another, every one on a connection of its own, until the load ends.
class Load {
public:
    // The clients start sending while the constructor is still adding others. Each thread holds a
    // reference to its connection, which stays valid as the vector grows because the object lives
    // behind a unique_ptr.
    Load(quint16 port, int clients, const std::string& operation, std::function<Json(int)> body,
        const std::string& token = {})
    {
        for (int c = 0; c < clients; ++c) {
            connections_.push_back(std::make_unique<RawConnection>(port));
            // The operation, body function and token are copied into each thread, so they need not
            // outlive the constructor call; this and the connection are used in place and must
            // outlive the thread.
            threads_.emplace_back([=, this, &connection = *connections_.back()](std::stop_token stop) {
                for (int i = 0; !stop.stop_requested(); ++i) {
                    const auto sent = std::chrono::steady_clock::now();
                    // The number differs for each request of the load while a client sends fewer
                    // than 100000: the fourth request of client 2 gets 200003.
                    const RawReply reply = connection.post(operation, body(c * 100000 + i), token);
                    if (reply.status == 200) {
                        ++answered_;
                    } else if (!stop.stop_requested()) {
                        // Replies cut off by finish() are not counted, because the stop is
                        // requested before the connections are shut down.
                        ++failed_;
                        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - sent);
                        const std::lock_guard<std::mutex> lock(refusalMutex_);
                        lastRefusal_ = std::to_string(reply.status) + " " + reply.json.dump() + " after "
                            + std::to_string(waited.count()) + " ms";
                    }
                    // Without a reply the connection is of no more use, so this client ends. After
                    // a refusal with a status it goes on sending.
                    if (reply.status == 0)
                        return;
                }
            });
        }
    }
    // Also ends the threads when a failed assertion leaves the test early. A second finish() finds
    // both vectors empty and does nothing.
    ~Load() { finish(); }

    // The order matters: the stop request comes first so that the cut replies do not count as
    // failures, then the shutdown wakes threads blocked in recv().
    void finish()
    {
        for (auto& thread : threads_)
            thread.request_stop();
        for (const auto& connection : connections_)
            connection->shutdown();
        // Destroying the jthreads joins them, so the connections they use are released only
        // afterwards.
        threads_.clear();
        connections_.clear();
    }
    // Whether a request of the load was answered within `ms`.
    bool answeredWithin(int ms) const
    {
        // Polls every 10 ms and returns as soon as one reply with status 200 has come; refusals do
        // not count as answers.
        for (int waited = 0; answered_ == 0 && waited < ms; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return answered_ > 0;
    }
    int failed() const { return failed_; }
    std::string lastRefusal() const
    {
        const std::lock_guard<std::mutex> lock(refusalMutex_);
        return lastRefusal_;
    }

private:
    std::atomic<int> answered_{0};
    std::atomic<int> failed_{0};
    // Guards lastRefusal_, which the client threads write while the test may read it; mutable so
    // that the const reader can lock it.
    mutable std::mutex refusalMutex_;
    std::string lastRefusal_;
    std::vector<std::unique_ptr<RawConnection>> connections_;
    // Declared after connections_ so that it is destroyed first, which joins the threads before
    // their connections go.
    std::vector<std::jthread> threads_;
};

// Takes a copy because it sorts. For 15 values it returns index 7, the eighth smallest, so a few
// slow outliers do not move it; for an even count it is the upper of the middle two.
qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

Json credentials(const char* user, const char* password)
{
    return {{"countryCode", kCountryCode}, {"regContact", kMasterContact}, {"loginUserName", user},
        {"loginPassword", password}};
}

// A member whose level allows nothing.
const char* const kVisitor = "9500000099";
const char* const kVisitorPassword = "visitor@99";

// The server, client and tokens are static because they are made once for the suite; pace() and
// the loads rely on them being set up.
class PasswordLoadTest : public testing::Test {
protected:
    // A server whose hashing share is one worker and whose rates do not stop the load.
    static void SetUpTestSuite()
    {
        // All load clients share one source address, and the sign-ins one member too, so ordinary
        // bounds would soon refuse them; a million uses keeps refusals out of the measurement.
        server_ = std::make_unique<ServerProcess>(ServerProcess::Options{true, true,
            {QStringLiteral("--hashing-workers"), QStringLiteral("1"), QStringLiteral("--password-uses-per-member"),
                QStringLiteral("1000000"), QStringLiteral("--password-uses-per-address"), QStringLiteral("1000000")},
            {}});
        client_ = std::make_unique<HttpClient>(server_->baseUrl());
        owner_ = client_->signIn(kOwnerContact, kOwnerPassword);
        // The level is stored first because the staff member below refers to it by its id.
        const Json level
            = client_
                  ->api("common/insertOne",
                      {{"useModel", "AccessLevel"},
                          {"useData",
                              {{"accessName", "No Rights"}, {"pageControls", {{"home", false}}},
                                  {"activityControls",
                                      {{"add_data", false}, {"edit_data", false}, {"delete_data", false}}}}}},
                      owner_)
                  .data();
        client_->api("common/insertOne",
            {{"useModel", "AdminStaff"},
                {"useData",
                    {{"staffName", "Visitor"}, {"staffContact", kVisitor}, {"staffPassword", kVisitorPassword},
                        {"accessLevel", level.value("_id", std::string())}}}},
            owner_);
        visitor_ = client_->signIn(kVisitor, kVisitorPassword);
        category_ = client_->api("common/getOne", {{"useModel", "PatientCategory"}}, owner_)
                        .data()
                        .value("_id", std::string());
    }
    static void TearDownTestSuite()
    {
        // The client goes first, while the server it is connected to still runs.
        client_.reset();
        server_.reset();
    }

    // The owner's medians of a list read and of a desk write (a note added).
    struct Pace {
        qint64 readMs;
        qint64 writeMs;
    };
    // Reads and writes take turns, one request at a time, so both medians cover the same stretch
    // of time. Passing 15 gives 15 samples of each.
    static Pace pace(int times)
    {
        std::vector<qint64> reads;
        std::vector<qint64> writes;
        for (int i = 0; i < times; ++i) {
            const HttpReply read = client_->api("common/getAll", {{"useModel", "PatientCategory"}}, owner_);
            EXPECT_EQ(read.status, 200) << read.body.toStdString();
            reads.push_back(read.elapsedMs);
            const HttpReply write = client_->api("common/insertOne",
                {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "Desk " + std::to_string(++notes_)}}}},
                owner_);
            EXPECT_EQ(write.status, 200) << write.body.toStdString();
            writes.push_back(write.elapsedMs);
        }
        return {median(reads), median(writes)};
    }

    static inline std::unique_ptr<ServerProcess> server_;
    static inline std::unique_ptr<HttpClient> client_;
    static inline std::string owner_;
    static inline std::string visitor_;
    static inline std::string category_;
    static inline int notes_ = 0;
};

// For each kind of load the pace is taken idle, the load is started, and the pace is taken again
// once a first answer shows that hashing has begun.
TEST_F(PasswordLoadTest, ReadsAndDeskWritesKeepTheirPaceWhilePasswordsAreHashed)
{
    // Stops before any load is started if the setup left the visitor without a token.
    ASSERT_FALSE(visitor_.empty());
    struct Case {
        const char* what;
        int clients;
        std::string operation;
        std::function<Json(int)> body;
        // Called when its case starts, not when the table is built, because a token made that
        // early may no longer be valid by its turn.
        std::function<std::string()> token;
    };
    // A lambda can capture local variables but not a static member, so the registration body gets
    // this copy.
    const std::string category = category_;
    const std::vector<Case> cases{
        {"sign-ins of a member with no rights", 32, "entry/signIn",
            [](int) { return credentials(kVisitor, kVisitorPassword); }, [] { return std::string(); }},
        // A sign-in of its own: the sign-ins before pushed the first out of the member's newest twenty.
        {"password changes of that member", 32, "entry/changePassword",
            [](int) {
                // The new password equals the old one, so the sign-in for this case and any later
                // one still succeed.
                return Json{{"useNewPassword", kVisitorPassword}};
            },
            [] { return client_->signIn(kVisitor, kVisitorPassword); }},
        {"registrations with a patient's password", 16, "custom/saveNewMember",
            [category](int i) {
                // The running number gives each registration its own name and password.
                return Json{{"memberName", "Portal " + std::to_string(i)}, {"patientCategory", category},
                    {"registrationType", "NEW"}, {"regNo", ""}, {"giveAppointment", false},
                    {"memberPassword", "portal-secret-" + std::to_string(i)}};
            },
            [] { return owner_; }},
    };
    // Generous for a loaded machine; a worker held by hashing costs seconds.
    constexpr qint64 kSlackMs = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pace(3); // warm
        // Measured anew for each case, so records added by earlier cases weigh on both sides of
        // the comparison.
        const Pace idle = pace(15);
        Load load(server_->port(), c.clients, c.operation, c.body, c.token());
        // Hashing is under way, the rest of the load waiting for it.
        ASSERT_TRUE(load.answeredWithin(scaledWait(20000))) << "the load was not answered; " << load.failed()
                                                            << " replies were not 200, the last " << load.lastRefusal();
        const Pace loaded = pace(15);
        // Joins the client threads, so failed() below is final.
        load.finish();
        EXPECT_EQ(load.failed(), 0);
        // With an idle median of 10 ms the loaded one may reach 2 * 10 + 40 = 60 ms. The fixed
        // part keeps tiny idle times from making the bound too tight.
        EXPECT_LE(loaded.readMs, 2 * idle.readMs + kSlackMs) << "idle read " << idle.readMs << " ms";
        EXPECT_LE(loaded.writeMs, 2 * idle.writeMs + kSlackMs) << "idle write " << idle.writeMs << " ms";
    }
}

// Each successful sign-in and password change counts for its member and for its client address; past either
// bound the next is refused as too many attempts, before the password is looked at, while other members and
// addresses go on and open sign-ins keep working.
TEST(PasswordUsesTest, SignInsAndPasswordChangesAreRatedPerMemberAndAddress)
{
    // A server of its own, with 3 uses per member and 5 per address, so that no other test's
    // sign-ins enter the counts.
    ServerProcess server({true, true,
        {QStringLiteral("--password-uses-per-member"), QStringLiteral("3"),
            QStringLiteral("--password-uses-per-address"), QStringLiteral("5")},
        {}});
    HttpClient owner(server.baseUrl());
    const std::string ownerToken = owner.signIn(kOwnerContact, kOwnerPassword);
    const std::string level
        = owner.api("common/getOne", {{"useModel", "AccessLevel"}, {"useWhere", {{"status", 2}}}}, ownerToken)
              .data()
              .value("_id", std::string());
    for (const char* contact : {"9500000001", "9500000002", "9500000003"}) {
        const HttpReply added = owner.api("common/insertOne",
            {{"useModel", "AdminStaff"},
                {"useData",
                    {{"staffName", std::string("Member ") + contact}, {"staffContact", contact},
                        {"staffPassword", "member@123"}, {"accessLevel", level}}}},
            ownerToken);
        ASSERT_EQ(added.status, 200) << added.body.toStdString();
    }

    // Each member's token from the latest successful sign-in, used by the change steps.
    std::map<std::string, std::string> tokens;
    struct Step {
        const char* what;
        const char* member;
        const char* from;
        bool change; // a password change with the member's token, else a sign-in
        const char* password;
        int status;
    };
    const std::vector<Step> steps{
        {"first sign-in", "9500000001", "127.0.0.2", false, "member@123", 200},
        {"second", "9500000001", "127.0.0.2", false, "member@123", 200},
        {"a change is a use too", "9500000001", "127.0.0.2", true, "member@456", 200},
        {"the member's fourth use", "9500000001", "127.0.0.3", false, "member@456", 429},
        {"even with a wrong password", "9500000001", "127.0.0.3", false, "wrong-one", 429},
        {"the member's change past the bound", "9500000001", "127.0.0.3", true, "member@789", 429},
        {"another member, same address", "9500000002", "127.0.0.2", false, "member@123", 200},
        {"the address's fifth use", "9500000002", "127.0.0.2", false, "member@123", 200},
        {"the address's sixth use", "9500000003", "127.0.0.2", false, "member@123", 429},
        {"a change from that address", "9500000002", "127.0.0.2", true, "member@456", 429},
        {"the same member from another address", "9500000003", "127.0.0.4", false, "member@123", 200},
        {"a failed sign-in is no use", "9500000003", "127.0.0.4", false, "wrong-one", 400},
        {"a change from there", "9500000003", "127.0.0.4", true, "member@456", 200},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The source address is fixed when the socket is bound, so each step opens a connection of
        // its own.
        RawConnection connection(server.port(), step.from);
        // Stops here when the machine does not let the address be bound, rather than reporting a
        // wrong status.
        ASSERT_TRUE(connection.connected()) << "no loopback address " << step.from;
        const RawReply reply = step.change
            ? connection.post("entry/changePassword", {{"useNewPassword", step.password}}, tokens[step.member])
            : connection.post("entry/signIn", credentials(step.member, step.password));
        EXPECT_EQ(reply.status, step.status) << reply.json.dump();
        // A password change leaves the stored token as it is; the first member's token is used
        // again after its change.
        if (reply.status == 200 && !step.change)
            tokens[step.member] = reply.json["data"].get<std::string>();
        if (step.status == 429) {
            EXPECT_EQ(reply.message(), "LimitError: Too Many Attempts");
            // The search respects case, so the header must be spelled just so in the reply.
            EXPECT_NE(reply.head.find("Retry-After: "), std::string::npos) << reply.head;
        }
    }
    // The refused password change changed nothing, and open sign-ins keep working.
    RawConnection check(server.port(), "127.0.0.5");
    EXPECT_EQ(check.post("common/getAll", {{"useModel", "PatientCategory"}}, tokens["9500000001"]).status, 200);
    EXPECT_EQ(check.post("entry/signIn", credentials("9500000002", "member@123")).status, 200);
}

} // namespace
} // namespace server_test
