// Hostile requests: injection through models, field names and values, path traversal, runaway patterns,
// malformed and oversized bodies. Each gets a 4xx with the envelope, and the server keeps serving.

#include "clinic_fixture.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <functional>

namespace server_test {
namespace {

// Sends the bytes exactly as given (no client-side path clean-up) and returns the status of the reply.
int rawStatus(quint16 port, const QByteArray& request, QByteArray* body = nullptr)
{
    // Two results are not HTTP statuses: -1 when no connection was made within 5 seconds, and 0
    // when what came back does not begin with "HTTP/1.1 ", which includes a connection closed
    // without a word. `body` is written only once a whole reply has arrived, so after any other
    // outcome it holds what the caller put there.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return -1;
    socket.write(request);
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    // A reply may arrive in several pieces, so the bytes are gathered and looked at afresh in each
    // round. The time limit ends the wait for a server that keeps the connection open without
    // completing its reply.
    while (timer.elapsed() < 10000) {
        // A wait that merely times out goes round again while the connection stands; the loop is
        // left here only when nothing came and the other side is gone.
        if (!socket.waitForReadyRead(500) && socket.state() != QAbstractSocket::ConnectedState)
            break;
        reply += socket.readAll();
        const qsizetype headerEnd = reply.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            continue;
        // The requests do not ask for the connection to be closed, so the end of a reply is found
        // from its length and not by waiting for a close. Lower-casing makes the header's spelling
        // irrelevant and keeps the byte positions, so an index found in the copy is valid in
        // `reply`.
        const qsizetype lengthAt = reply.toLower().indexOf("content-length:");
        // 15 is the length of "content-length:". For "Content-Length: 42" the part from there to
        // the line's end is " 42", which trims to 42. Without the header the length is taken as 0
        // and the reply counts as complete after its headers.
        const qsizetype length = lengthAt < 0
            ? 0
            : reply.mid(lengthAt + 15, reply.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toLongLong();
        // The 4 is the blank line's own "\r\n\r\n". With headers ending at 100 and a length of 42,
        // the reply is complete at 146 bytes.
        if (reply.size() >= headerEnd + 4 + length) {
            if (body)
                *body = reply.mid(headerEnd + 4, length);
            break;
        }
    }
    if (!reply.startsWith("HTTP/1.1 "))
        return 0;
    // "HTTP/1.1 " takes 9 characters, so the three after it are the status: "HTTP/1.1 404 Not
    // Found" gives 404.
    return reply.mid(9, 3).toInt();
}

// The tests share one server and one clinic, since the set-up below runs once for the suite and
// not before each test. Records left by one test are seen by the next, so the tests compare counts
// taken before and after instead of expecting fixed totals.
class SafetyTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        // This static method hides the one of the base class, which therefore has to be called by
        // name, and first: the inserts below need the clinic it prepares.
        ClinicTest::SetUpTestSuite();
        // The subject for the search patterns: 20000 equal letters give a backtracking pattern a
        // great many ways to divide the text before it can give up.
        insert("GeneralNote", {{"noteTitle", "long"}, {"noteBody", std::string(20000, 'a')}});
        // The title holds both kinds of quote, a statement and a comment mark, so storing it
        // already tests the write. The injection test later looks for exactly this text.
        insert("GeneralNote", {{"noteTitle", "O'Brien \"quoted\" ; DROP TABLE GeneralNote; --"}, {"noteBody", "x"}});
    }

    static std::size_t noteCount()
    {
        return call("common/getAll", {{"useModel", "GeneralNote"}}).data()["totalDocs"].get<std::size_t>();
    }
};

TEST_F(SafetyTest, QueryInjectionIsRefusedOrMatchedLiterally)
{
    // Compared again at the end: a statement that got through and removed or emptied the table
    // would show there, even if each single reply looked right.
    const std::size_t notes = noteCount();
    struct Case {
        const char* name;
        Json body;
        const char* message; // empty: 200 with no rows
    };
    // The message tells which check refused the request. "$.noteTitle" begins with a dollar sign
    // and so counts as an unknown operator, while a name with a quote or semicolon is an invalid
    // field. A model that is not text counts as missing, not as invalid. The object {"a": 1} has
    // no operator in it, so it is compared as a plain value and matches no title.
    const std::vector<Case> cases = {
        {"$where", {{"useModel", "GeneralNote"}, {"useWhere", {{"$where", "this.noteTitle.length > 0"}}}},
            "ValidationError: Unsupported Operator $where"},
        {"$expr", {{"useModel", "GeneralNote"}, {"useWhere", {{"$expr", {{"$gt", {"$noteTitle", ""}}}}}}},
            "ValidationError: Unsupported Operator $expr"},
        {"operator inside a field", {{"useModel", "GeneralNote"}, {"useWhere", {{"noteTitle", {{"$function", "x"}}}}}},
            "ValidationError: Unsupported Operator $function"},
        {"quote in a field name", {{"useModel", "GeneralNote"}, {"useWhere", {{"noteTitle\" OR 1=1 --", "x"}}}},
            "ValidationError: Invalid Field Name"},
        {"statement in a field name", {{"useModel", "GeneralNote"}, {"useWhere", {{"a;DROP TABLE GeneralNote", 1}}}},
            "ValidationError: Invalid Field Name"},
        {"json path in a field name", {{"useModel", "GeneralNote"}, {"useWhere", {{"$.noteTitle", 1}}}},
            "ValidationError: Unsupported Operator $.noteTitle"},
        {"quote in a sort field", {{"useModel", "GeneralNote"}, {"useSort", "noteTitle'; --"}},
            "ValidationError: Invalid Field Name"},
        {"model with a statement", {{"useModel", "GeneralNote; DROP TABLE AdminStaff"}},
            "ValidationError: Invalid Model"},
        {"internal table as model", {{"useModel", "sqlite_master"}}, "ValidationError: Invalid Model"},
        {"model of another type", {{"useModel", {{"$ne", ""}}}}, "ValidationError: Model Required"},
        {"statement in a value", {{"useModel", "GeneralNote"}, {"useWhere", {{"noteTitle", "x' OR '1'='1"}}}}, ""},
        {"operator object as equality", {{"useModel", "GeneralNote"}, {"useWhere", {{"noteTitle", {{"a", 1}}}}}}, ""},
        {"where of another type", {{"useModel", "GeneralNote"}, {"useWhere", "1=1"}}, "ValidationError: Invalid Query"},
        {"or of another type", {{"useModel", "GeneralNote"}, {"useWhere", {{"$or", "x"}}}},
            "ValidationError: Invalid Query"},
    };
    for (const auto& c : cases) {
        const HttpReply reply = call("common/getAll", c.body);
        // The comparison goes through std::string because two char pointers would be compared by
        // address, not by text.
        if (std::string(c.message).empty()) {
            EXPECT_EQ(reply.status, 200) << c.name;
            EXPECT_EQ(reply.data()["docs"].size(), 0u) << c.name;
        } else {
            EXPECT_EQ(reply.status, 400) << c.name;
            EXPECT_EQ(reply.message(), c.message) << c.name;
        }
    }
    // The counterpart to the refusals: the same kind of text is legitimate as a value and must
    // find the one note stored with it in the set-up. This fails if quotes are stripped or escaped
    // differently on writing and on searching.
    const HttpReply literal = call("common/getAll",
        {{"useModel", "GeneralNote"},
            {"useWhere", {{"noteTitle", "O'Brien \"quoted\" ; DROP TABLE GeneralNote; --"}}}});
    EXPECT_EQ(literal.data()["docs"].size(), 1u);
    EXPECT_EQ(noteCount(), notes);
}

TEST_F(SafetyTest, RunawayPatternsAreRefusedOrCut)
{
    struct Case {
        std::string pattern;
        const char* message;
    };
    // Repeats inside repeats are the main danger: "((a+))+b" can divide four letters "aaaa" in 8
    // ways, and each further letter doubles that. "(a|aa)+$" does the same through overlapping
    // alternatives. A back reference, a leading directive that sets the match limit and a
    // recursion are refused under the same message. The last two entries do not compile: an
    // unclosed group and a range that runs backwards.
    const std::vector<Case> refused = {
        {"(a+)+$", "ValidationError: Search Pattern Too Complex"},
        {"(a*)*b", "ValidationError: Search Pattern Too Complex"},
        {"(a|aa)+$", "ValidationError: Search Pattern Too Complex"},
        {"((a+))+b", "ValidationError: Search Pattern Too Complex"},
        {"(?:a+){2,}b", "ValidationError: Search Pattern Too Complex"},
        {"(a)\\1", "ValidationError: Search Pattern Too Complex"},
        {"(*LIMIT_MATCH=999999999)a", "ValidationError: Search Pattern Too Complex"},
        {"(?R)", "ValidationError: Search Pattern Too Complex"},
        {std::string(300, 'a'), "ValidationError: Search Pattern Too Long"},
        {"(", "ValidationError: Invalid Search Pattern"},
        {"[z-a]", "ValidationError: Invalid Search Pattern"},
    };
    for (const auto& c : refused) {
        // Started anew for each pattern, so that one slow pattern is named by its own failure and
        // is not hidden in a total.
        QElapsedTimer timer;
        timer.start();
        const HttpReply reply = call("common/getAll",
            {{"useModel", "GeneralNote"}, {"useWhere", {{"noteBody", {{"$regex", c.pattern}, {"$options", "i"}}}}}});
        EXPECT_EQ(reply.status, 400) << c.pattern;
        EXPECT_EQ(reply.message(), c.message) << c.pattern;
        // The time matters as much as the status: a refusal that came only after the pattern had
        // been run against the long note could still be a 400, but a late one.
        EXPECT_LT(timer.elapsed(), 2000) << c.pattern;
    }
    // Patterns that pass the checks but would backtrack a long time stop at the match limit.
    for (const char* pattern : {"a*a*a*a*a*a*a*a*b", "(ab|a)c", "\\w*\\d*\\w*\\d*\\w*x"}) {
        // These have no repeat inside a repeat, yet eight "a*" in a row can share out just four
        // letters in 330 ways, and the stored note has 20000.
        QElapsedTimer timer;
        timer.start();
        const HttpReply reply
            = call("common/getAll", {{"useModel", "GeneralNote"}, {"useWhere", {{"noteBody", {{"$regex", pattern}}}}}});
        // Both ends are right, since it depends on the regex engine whether it finds a quick
        // answer or reaches the limit first. Any other reply fails, and the pattern and body are
        // printed with it.
        EXPECT_TRUE(reply.status == 200 || reply.message() == "LimitError: Search Too Complex")
            << pattern << reply.body.toStdString();
        EXPECT_LT(timer.elapsed(), 5000) << pattern;
    }
    // Option letters are checked apart from the pattern: "x" is harmless here, so the refusal can
    // come only from "z".
    EXPECT_EQ(call("common/getAll",
                  {{"useModel", "GeneralNote"}, {"useWhere", {{"noteBody", {{"$regex", "x"}, {"$options", "z"}}}}}})
                  .message(),
        "ValidationError: Unsupported Search Option");
    // A pattern that exhausts the stack ends the process instead of giving an error reply, hence
    // the look at the process itself.
    EXPECT_TRUE(server().running());
}

TEST_F(SafetyTest, MalformedAndOversizedBodiesGetTheEnvelope)
{
    const QString getAll = QStringLiteral("tarnWell/_api/common/getAll");
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        const char* message;
    };
    // The expected messages also fix an order of checks. The 5000 opening brackets are never
    // closed, yet the answer is about nesting and not about invalid JSON, so depth has to be
    // judged before the text is found incomplete. A list and a number are valid JSON and fail only
    // because the body must be an object. Both large bodies get the same 413, whether they hold
    // JSON or just spaces.
    const std::vector<Case> cases = {
        {"not JSON", "{", 400, "ValidationError: Invalid JSON Body"},
        {"a list", "[]", 400, "ValidationError: Request Body Must Be An Object"},
        {"a number", "42", 400, "ValidationError: Request Body Must Be An Object"},
        {"invalid UTF-8", "{\"useModel\":\"\xff\xfe\"}", 400, "ValidationError: Invalid JSON Body"},
        {"deep nesting", QByteArray(5000, '['), 400, "ValidationError: Request Nested Too Deeply"},
        {"deep where",
            QByteArray("{\"useModel\":\"GeneralNote\",\"useWhere\":") + QByteArray(40, '{').replace("{", "{\"$and\":[{")
                + "}" + QByteArray(40, '}').replace("}", "}]}") + "}",
            400, "ValidationError: Request Nested Too Deeply"},
        {"two megabytes",
            QByteArray("{\"useModel\":\"GeneralNote\",\"x\":\"") + QByteArray(2 * 1024 * 1024, 'x') + "\"}", 413,
            "LimitError: Request Too Large"},
        {"nine megabytes", QByteArray(9 * 1024 * 1024, ' '), 413, "LimitError: Request Too Large"},
    };
    for (const auto& c : cases) {
        // The owner's token goes along so that the body is what gets refused, not a missing
        // sign-in.
        const HttpReply reply = client().raw(getAll, "POST", c.body, "application/json", token());
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.message(), c.message) << c.name;
    }
    struct Wrong {
        const char* name;
        QString path;
        QByteArray method;
        int status;
        const char* message;
    };
    // A known path with the wrong method is 405, an unknown path 404. The operations differ in
    // their method: updateOne takes PUT, getAll takes POST.
    const std::vector<Wrong> wrong = {
        {"GET on an operation", getAll, "GET", 405, "MethodError: Method Not Allowed"},
        {"PUT on a POST operation", getAll, "PUT", 405, "MethodError: Method Not Allowed"},
        {"POST on updateOne", QStringLiteral("tarnWell/_api/common/updateOne"), "POST", 405,
            "MethodError: Method Not Allowed"},
        {"unknown operation", QStringLiteral("tarnWell/_api/common/dropAll"), "POST", 404,
            "NotFoundError: Operation Not Found"},
        {"unknown route", QStringLiteral("admin"), "GET", 404, "NotFoundError: Not Found"},
    };
    for (const auto& w : wrong) {
        // "{}" is a well-formed body, so no fault in it can stand in for the expected refusal of
        // the path or method.
        const HttpReply reply = client().raw(w.path, w.method, "{}", "application/json", token());
        EXPECT_EQ(reply.status, w.status) << w.name;
        EXPECT_EQ(reply.message(), w.message) << w.name;
    }
    const std::vector<Json> badBodies = {
        {{"useModel", "GeneralNote"}, {"useData", "x"}},
        {{"useModel", "GeneralNote"}, {"useData", Json::array()}},
        {{"useModel", 5}, {"useData", Json::object()}},
    };
    for (const auto& body : badBodies)
        EXPECT_EQ(call("common/insertOne", body).status, 400) << body.dump();
    EXPECT_EQ(call("common/getMultipleAll", {{"useData", Json::array({1, 2})}}).status, 400);
    // Each of the 21 entries would be a valid query by itself; it is their number that is refused.
    EXPECT_EQ(
        call("common/getMultipleAll", {{"useData", Json(std::vector<Json>(21, {{"useModel", "GeneralNote"}}))}}).status,
        400);
    EXPECT_EQ(call("common/typeData", {{"useModel", "GeneralNote"}, {"textId", "a b"}}).status, 400);
    EXPECT_TRUE(server().running());
}

TEST_F(SafetyTest, MediaPathsStayInsideTheMediaFolder)
{
    // The paths try plain dots, percent-encoded dots and slashes, and climbs that start at
    // different depths. Others stay inside the folder but ask for something that is not a media
    // file: an unknown clinic or kind of folder, a name that is only an extension, a database
    // extension, or a folder without a file name.
    const std::vector<QByteArray> paths = {
        "/tarnWell/_media/testclinic/profilePicture/../../../server.key",
        "/tarnWell/_media/testclinic/profilePicture/..%2f..%2f..%2fserver.key",
        "/tarnWell/_media/testclinic/profilePicture/%2e%2e/%2e%2e/registry.sqlite",
        "/tarnWell/_media/../clinics/testclinic.sqlite",
        "/tarnWell/_media/testclinic/../../registry.sqlite",
        "/tarnWell/_media/testclinic/clinics/x.jpg",
        "/tarnWell/_media/../../../../etc/passwd",
        "/tarnWell/_media/testclinic/documents/.jpg",
        "/tarnWell/_media/testclinic/documents/a.jpg/../../b.jpg",
        "/tarnWell/_media/nosuchclinic/documents/a.jpg",
        "/tarnWell/_media/testclinic/documents/a.sqlite",
        "/tarnWell/_media/testclinic/documents",
    };
    for (const auto& path : paths) {
        // Declared inside the loop because rawStatus leaves it alone when no whole reply came;
        // text from the previous path would otherwise be checked again.
        QByteArray body;
        const int status = rawStatus(server().port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", &body);
        EXPECT_EQ(status, 404) << path.toStdString();
        // Looks past the status: a 404 that still carried stored password hashes, which name their
        // method, would fail here.
        EXPECT_FALSE(body.contains("pbkdf2")) << path.toStdString();
    }
    // An unparseable request line is answered by closing the connection, not by a crash.
    EXPECT_LE(rawStatus(server().port(), "BOGUS\r\n\r\n"), 400);
    // A connection closed without a reply gives 0 above, which a dead server could also cause. The
    // process check and the ordinary call after it tell the two apart.
    EXPECT_TRUE(server().running());
    EXPECT_EQ(call("common/getSoftwareVersion", Json::object()).status, 200);
}

// A date whose UTC moment lies outside four-digit years ("0001-01-01T00:30+01:00" is in year 0) is refused on
// every road that takes a day or a date-time, and the server keeps serving.
TEST_F(SafetyTest, DatesOutsideFourDigitYearsAreRefusedOnEveryRoad)
{
    const std::string category
        = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
    const std::string cash = call("common/getOne", {{"useModel", "PaymentMethod"}}).data()["_id"].get<std::string>();
    const std::string doctor = insertId("AdminStaff",
        {{"staffName", "Dr. Edge"}, {"staffContact", "9000000077"}, {"staffPassword", "edge@4321"},
            {"accessLevel", cabinLevelId()}});
    // One road below is sent as the doctor and needs a token of this member; the others use the
    // suite's own.
    const std::string doctorToken = client().signIn("9000000077", "edge@4321");
    const std::string patient = insertId("MemberInfo",
        {{"memberName", "Edge Of Time"}, {"patientCategory", category}, {"cabin", doctor}, {"regNo", "E-1"}});
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    // Checked out today, so that the two payment roads have a finished visit to refer to. The
    // pending one below is for the road that moves a visit.
    const std::string visit = insertId("Appointment",
        {{"patient", patient}, {"patientCategory", category}, {"cabin", doctor}, {"appointDate", today},
            {"appStatus", "CHECKOUT"}});
    const std::string booked = insertId("Appointment",
        {{"patient", patient}, {"patientCategory", category}, {"cabin", doctor},
            {"appointDate", QDate::currentDate().addDays(3).toString(Qt::ISODate).toStdString()},
            {"appStatus", "PENDING"}});

    // `body` is a function because each road is sent once for every date. The lambdas hold
    // references to the ids above, so the list must not outlive this test's scope.
    struct Road {
        const char* name;
        std::string operation;
        std::function<Json(const std::string&)> body;
        bool asDoctor = false;
    };
    // Apart from the date each body is meant to be acceptable, so that the date is what gets
    // refused. When an operation gains a required field, it must be added here too, or the road
    // may be refused for that instead.
    const std::vector<Road> roads{
        {"check-in", "custom/patientCheckIn",
            [&](const std::string& date) {
                return Json{{"memberId", patient}, {"patientCategory", category}, {"useDayLimit", 0},
                    {"patientCabin", doctor}, {"appointDate", date}, {"appointTime", "09:00"}, {"checkIn", "09:00"},
                    {"appStatus", "CHECKIN"}};
            }},
        {"registration", "custom/saveNewMember",
            [&](const std::string& date) {
                return Json{{"memberName", "Year Zero"}, {"patientCategory", category}, {"cabin", doctor},
                    {"registrationType", "NEW"}, {"regNo", ""}, {"patientType", "ACUTE"}, {"appointDate", date},
                    {"appointTime", "09:00"}, {"checkIn", "09:00"}};
            }},
        {"registration without a visit", "custom/saveNewMember",
            [&](const std::string& date) {
                // No visit is to be made here, yet the date is still sent and still has to be
                // refused.
                return Json{{"memberName", "Year Zero"}, {"patientCategory", category}, {"cabin", doctor},
                    {"registrationType", "NEW"}, {"giveAppointment", false}, {"appointDate", date}};
            }},
        {"case booking", "custom/giveCaseApp",
            [&](const std::string& date) {
                return Json{{"memberId", patient}, {"patientCategory", category}, {"patientCabin", doctor},
                    {"appointDate", date}, {"appointTime", "09:00"}, {"caseAdvanceAmt", 0}};
            }},
        {"repeat", "custom/repeatPrescription",
            [&](const std::string& date) {
                return Json{{"repeatApp",
                    {{"patient", patient}, {"patientCategory", category}, {"cabin", doctor}, {"appointDate", date},
                        {"vialDays", 7}}}};
            }},
        {"payment's case booking", "custom/prescriptionPayment",
            [&](const std::string& date) {
                // Here the date sits one level down, in an object of its own, as it does for the
                // next visit and the repeat; a check of top-level fields alone would miss it.
                return Json{{"appointId", visit}, {"patient", patient},
                    {"caseApp", {{"appointDate", date}, {"appointTime", "09:00"}}}};
            }},
        {"payment's next visit", "custom/prescriptionPayment",
            [&](const std::string& date) {
                return Json{{"appointId", visit}, {"patient", patient},
                    {"futureApp", {{"appointDate", date}, {"appointTime", "09:00"}}}};
            }},
        {"visit without appointment", "custom/savePrescription",
            [&](const std::string& date) {
                return Json{{"patient", patient}, {"nowEntryType", "Direct"}, {"appointId", ""},
                    {"appData",
                        {{"patient", patient}, {"patientCategory", category}, {"cabin", doctor},
                            {"appointDate", date}}}};
            },
            true},
        {"generic visit", "common/insertOne",
            [&](const std::string& date) {
                return Json{{"useModel", "Appointment"},
                    {"useData",
                        {{"patient", patient}, {"patientCategory", category}, {"cabin", doctor}, {"appointDate", date},
                            {"appStatus", "PENDING"}}}};
            }},
        {"visit moved", "common/updateOne",
            [&](const std::string& date) {
                // The one road that changes an existing record, so its date passes through the
                // update and not the insert.
                return Json{
                    {"useModel", "Appointment"}, {"useUpdateWhere", booked}, {"useData", {{"appointDate", date}}}};
            }},
        {"patient's registration day", "common/insertOne",
            [&](const std::string& date) {
                return Json{{"useModel", "MemberInfo"},
                    {"useData",
                        {{"memberName", "Year Zero"}, {"patientCategory", category}, {"memberEntryDate", date}}}};
            }},
        {"ledger entry", "common/insertOne",
            [&](const std::string& date) {
                return Json{{"useModel", "MemberTransaction"},
                    {"useData",
                        {{"memberId", patient}, {"transAmount", 10}, {"transType", "Credit"},
                            {"transPaymentMethod", cash}, {"transDescription", "x"}, {"transDate", date}}}};
            }},
    };
    // Taken after the records above were made, so these are part of both totals.
    const std::size_t patients = call("common/getAll", {{"useModel", "MemberInfo"}}).data()["totalDocs"];
    const std::size_t visits = call("common/getAll", {{"useModel", "Appointment"}}).data()["totalDocs"];
    // The second date is 23:59 on 31 December of year 0 in UTC, and the third is 00:30 on 1
    // January 10000. All three look like four-digit years as written; only the shift to UTC takes
    // them out of range.
    for (const char* date : {"0001-01-01T00:30+01:00", "0001-01-01T00:00:00.000+00:01", "9999-12-31T23:30-01:00"}) {
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(road.name) + " on " + date);
            // updateOne has to be sent with PUT, or it would be answered with 405 before the date
            // was looked at.
            const HttpReply reply = client().api(road.operation, road.body(date), road.asDoctor ? doctorToken : token(),
                road.operation == "common/updateOne" ? "PUT" : "POST");
            EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
            // rfind with position 0 tests for a beginning. Just the start is compared because the
            // roads name different fields after "Invalid".
            EXPECT_EQ(reply.message().rfind("ValidationError: Invalid ", 0), 0u) << reply.body.toStdString();
            // An assertion and not an expectation: once the server is gone, every remaining road
            // would fail too and bury the one that ended it.
            ASSERT_TRUE(server().running());
        }
    }
    // A registration creates a patient and a visit together, so both totals are compared: a
    // refusal must not leave one half behind.
    EXPECT_EQ(call("common/getAll", {{"useModel", "MemberInfo"}}).data()["totalDocs"], patients);
    EXPECT_EQ(call("common/getAll", {{"useModel", "Appointment"}}).data()["totalDocs"], visits);
    EXPECT_EQ(call("common/getSoftwareVersion", Json::object()).status, 200);
}

} // namespace
} // namespace server_test
