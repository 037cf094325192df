// Uploads through "common/media/<folder>" (our multipart parser) and downloads from the media address.

#include "clinic_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>

#include <sys/stat.h>

#include <memory>
#include <set>

namespace server_test {
namespace {

// Uploads images through the multipart endpoint, reads them back from their media address and
// looks into the data folder to see which files stay on disk. The bodies come from jpeg, whose
// content depends only on the size, so a download can be compared byte for byte. The MediaTest
// cases use the server that their suite starts, while each MediaSpaceTest case builds a
// SmallQuota, a server of its own with room for 1 MiB, because it fills that room. There diskBytes
// and mediaFile go around HTTP and check the files themselves, and records are what tie a file to
// a patient and keep it.
QByteArray jpeg(qsizetype size)
{
    // The length is given because the literal holds zero bytes; without it the array would end
    // after the fourth byte. A size below 11 still yields these 11 bytes.
    QByteArray bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    // The pattern repeats every 251 bytes, which does not fit into powers of two: a lost or
    // doubled piece of 4096 bytes shifts it by 80 and shows in a comparison.
    for (qsizetype i = bytes.size(); i < size; ++i)
        bytes.append(static_cast<char>(i * 31 % 251));
    return bytes;
}

class MediaTest : public ClinicTest {
protected:
    // The test framework runs this once before the suite's first test, so the tests below share
    // one server process with these options. The memory test measures that process.
    static void SetUpTestSuite() { startServer(ServerProcess::Options{}.keepingLittleFreed()); }
};

TEST_F(MediaTest, UploadedImagesComeBackFromTheirMediaAddress)
{
    struct Case {
        const char* folder;
        QByteArray bytes;
        const char* extension;
        const char* type;
    };
    // Each body starts with its format's signature, and upload is passed neither a type nor a file
    // name here. The lengths 8 and 16 are spelled out because the WebP head contains zero bytes.
    const std::vector<Case> cases = {
        {"profilePicture", jpeg(40000), ".jpg", "image/jpeg"},
        {"documents", QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(500, '\x01'), ".png", "image/png"},
        {"documents", QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) + QByteArray(300, '\x02'), ".webp", "image/webp"},
    };
    for (const auto& c : cases) {
        const HttpReply uploaded = client().upload(c.folder, c.bytes, token());
        // Stops here on a refusal, since the reply's data would then not be a file name to go on
        // with.
        ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
        EXPECT_EQ(uploaded.message(), "File Uploaded Successfully");
        const std::string name = uploaded.data().get<std::string>();
        // 32 characters and the extension: 36 in all for .jpg and .png, 37 for .webp.
        EXPECT_EQ(name.size(), 32 + std::string(c.extension).size());
        EXPECT_EQ(name.substr(32), c.extension);

        // No token is passed: the clinic, the folder and the name are enough to read the file.
        const HttpReply downloaded = client().get(
            QStringLiteral("tarnWell/_media/%1/%2/%3")
                .arg(QString::fromLatin1(kClinicDb), QString::fromLatin1(c.folder), QString::fromStdString(name)));
        EXPECT_EQ(downloaded.status, 200);
        EXPECT_EQ(downloaded.body, c.bytes);
        EXPECT_EQ(downloaded.contentType, c.type);
    }
}

// A media address is all it takes to read a file, so its name tells nothing: 128 random bits, not the time, the
// server's identifier part or a counter that a record's "_id" or another name would give away.
TEST_F(MediaTest, MediaNamesCannotBeWorkedOutFromOtherNamesOrIds)
{
    // An ordinary record made just before the uploads, whose id the names are compared with.
    const std::string id = insertId("GeneralNote", {{"noteTitle", "Beside the uploads"}});
    std::set<std::string> names, prefixes;
    for (int i = 0; i < 20; ++i) {
        // The same bytes go up twenty times, so a name worked out from the content would repeat
        // and fail the count below.
        const std::string name = client().upload("documents", jpeg(200), token()).data().get<std::string>();
        ASSERT_EQ(name.size(), 36u) << name;
        // The first character that is no lower-case hex digit is the dot at 32, so the 128 bits
        // fill the whole name before it.
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 32u) << name;
        // In an id of 24 hex digits the first 8 are the time and the next 10 the part that stays
        // the same for one process, hence the cut at 8.
        EXPECT_EQ(name.find(id.substr(8, 10)), std::string::npos) << name << " holds the process part of " << id;
        names.insert(name);
        // The first 8 digits are where such an id holds its seconds. Names built the same way
        // would share them across uploads made in quick succession.
        prefixes.insert(name.substr(0, 8));
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(prefixes.size(), 20u); // no shared time part
}

// A file is sent in pieces as the client takes them: sixty clients that ask for a 5 MiB file and read nothing
// hold little of the server's memory, and one that reads late still gets the whole file.
TEST_F(MediaTest, FilesAreSentInPiecesAsTheClientReads)
{
    // 5 MiB is still accepted as a file; the refused case further down is 1 KiB larger.
    QByteArray bytes = jpeg(5 * 1024 * 1024);
    const HttpReply uploaded = client().upload("documents", bytes, token());
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
    // Written with its leading slash for the raw request line below; client().get is given it
    // without the slash.
    const QByteArray path = "/tarnWell/_media/" + QByteArray(kClinicDb) + "/documents/"
        + QByteArray::fromStdString(uploaded.data().get<std::string>());
    const HttpReply whole = client().get(QString::fromLatin1(path.mid(1)));
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, bytes);

    // Measured after one upload and one full download, so what the server keeps from those is
    // already counted and the difference comes from the waiting readers.
    const qint64 before = residentKiB(server().pid());
    ASSERT_GT(before, 0);
    // Sockets cannot be copied or moved, so the list holds pointers. It also keeps the connections
    // open until it is cleared.
    std::vector<std::unique_ptr<QTcpSocket>> readers;
    for (int i = 0; i < 60; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        socket->connectToHost(QStringLiteral("127.0.0.1"), server().port());
        ASSERT_TRUE(socket->waitForConnected(5000));
        // A bare request ended by its empty line. Waiting for the bytes to be written sends it
        // without an event loop, and no reader reads its reply yet.
        socket->write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        ASSERT_TRUE(socket->waitForBytesWritten(5000));
        readers.push_back(std::move(socket));
    }
    QThread::msleep(2500); // every request answered as far as the readers let it
    const qint64 after = residentKiB(server().pid());
    // Sixty whole copies would take 300 MiB. The bound of 40 MiB leaves each reader about 680 KiB,
    // with kKeptFreedMiB added on top; the factor 1024 turns MiB into the KiB that were measured.
    EXPECT_LT(after - before, (40 + kKeptFreedMiB) * 1024) << "KiB before " << before << ", after " << after;

    // A reader that takes its reply late gets all of it: the head, then the file.
    QTcpSocket& late = *readers.front();
    QByteArray received;
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    // Reads for at most 20 seconds. A wait of 200 ms that brings nothing just goes round again, so
    // a slow server is not taken for a finished one.
    while (QDateTime::currentMSecsSinceEpoch() - started < 20000) {
        if (late.waitForReadyRead(200))
            received += late.readAll();
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        // The 4 is the length of the empty line's bytes after the head. Counting the body ends the
        // loop at the last byte, without waiting for the server to close the connection.
        if (headEnd > 0 && received.size() - headEnd - 4 >= bytes.size())
            break;
    }
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    ASSERT_GT(headEnd, 0);
    const QByteArray head = received.left(headEnd);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << head.toStdString();
    const QByteArray length = "Content-Length: " + QByteArray::number(bytes.size());
    EXPECT_TRUE(head.contains(length)) << head.toStdString();
    // The rest must equal the file exactly, so bytes too many fail as well as bytes missing.
    EXPECT_TRUE(received.mid(headEnd + 4) == bytes);
    // Drops all the connections at once, those of the other 59 readers with their replies unread.
    readers.clear();
    // The server goes on answering.
    EXPECT_EQ(call("common/getAll", {{"useModel", "PaymentMethod"}}).status, 200);
}

TEST_F(MediaTest, RefusedUploads)
{
    struct Case {
        const char* name;
        std::string folder;
        QByteArray bytes;
        int status;
        const char* message;
    };
    // Two limits answer 413 with different messages: 5 MiB and 1 KiB passes as a request but not
    // as a file, while 7 MiB is refused as a request. The folder path hides its slashes as %2F and
    // still has to count as an unknown folder.
    const std::vector<Case> cases = {
        {"unknown folder", "avatars", jpeg(100), 400, "ValidationError: Invalid Media Folder"},
        {"folder path", "documents%2F..%2F..", jpeg(100), 400, "ValidationError: Invalid Media Folder"},
        {"file over the limit", "documents", jpeg(5 * 1024 * 1024 + 1024), 413, "LimitError: File Too Large"},
        {"body over the limit", "documents", jpeg(7 * 1024 * 1024), 413, "LimitError: Request Too Large"},
        {"not an image", "documents", QByteArray("<html><script>alert(1)</script></html>"), 400,
            "ValidationError: Unsupported File Type"},
        {"empty file", "documents", QByteArray(), 400, "ValidationError: Empty File"},
    };
    for (const auto& c : cases) {
        const HttpReply reply = client().upload(c.folder, c.bytes, token());
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.message(), c.message) << c.name;
    }
    // The folder and the bytes are good, so only the missing token can cause the 401.
    EXPECT_EQ(client().upload("documents", jpeg(100), "").status, 401);
}

TEST_F(MediaTest, MultipartBodiesAreParsedStrictly)
{
    const QString path = QStringLiteral("tarnWell/_api/common/media/documents");
    // A small body that passes as an image, so a refusal below comes from the form around it.
    const QByteArray image = jpeg(64);
    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray body;
        int status;
        const char* message;
    };
    // A body of the image and `others` more parts, its image part's head `headBytes` long (at least).
    auto parts = [&](const QByteArray& boundary, int others, qsizetype headBytes) -> QByteArray {
        // These two lines take 57 bytes, so a head of 8192 bytes gets 8135 letters of padding. At
        // least one letter is added, which makes the shortest head 58 bytes. The empty line that
        // ends the head is not counted.
        QByteArray head = "Content-Disposition: form-data; name=\"mediaFile\"\r\nX-Pad: ";
        head += QByteArray(std::max<qsizetype>(1, headBytes - head.size()), 'p');
        QByteArray body = "--" + boundary + "\r\n" + head + "\r\n\r\n" + image;
        // The image is a part too: 15 others make sixteen parts, 16 make seventeen.
        for (int i = 0; i < others; ++i)
            body += "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nn";
        return body + "\r\n--" + boundary + "--\r\n";
    };
    // 70 characters is the longest boundary the multipart standard allows; one more "z" makes the
    // refused case.
    const QByteArray longest(70, 'z');
    // The number of parts, the head's length and the boundary's length are each tried at the last
    // accepted value and one past it. The hand-written bodies cover the rest: a form that breaks
    // off before its closing boundary is refused as malformed, not stored as a shorter file, and a
    // part under another name does not count as the upload.
    const std::vector<Case> cases = {
        {"sixteen parts", "multipart/form-data; boundary=p16", parts("p16", 15, 0), 200, "File Uploaded Successfully"},
        {"seventeen parts", "multipart/form-data; boundary=p17", parts("p17", 16, 0), 400,
            "ValidationError: Too Many Parts"},
        {"a part head of 8 KiB", "multipart/form-data; boundary=h8", parts("h8", 0, 8 * 1024), 200,
            "File Uploaded Successfully"},
        {"a part head past 8 KiB", "multipart/form-data; boundary=h9", parts("h9", 0, 8 * 1024 + 1), 400,
            "ValidationError: Malformed Multipart Body"},
        {"a boundary of 70 characters", "multipart/form-data; boundary=" + longest, parts(longest, 0, 0), 200,
            "File Uploaded Successfully"},
        {"a boundary of 71 characters", "multipart/form-data; boundary=" + longest + "z", parts(longest + "z", 0, 0),
            400, "ValidationError: Multipart Form Required"},
        {"client file name ignored", "multipart/form-data; boundary=\"b1\"",
            "--b1\r\nContent-Disposition: form-data; name=\"mediaFile\"; filename=\"../../evil.php\"\r\n"
            "Content-Type: image/jpeg\r\n\r\n"
                + image + "\r\n--b1--\r\n",
            200, "File Uploaded Successfully"},
        {"other part name", "multipart/form-data; boundary=b2",
            "--b2\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\n" + image + "\r\n--b2--\r\n", 400,
            "ValidationError: No File Uploaded"},
        {"no closing boundary", "multipart/form-data; boundary=b3",
            "--b3\r\nContent-Disposition: form-data; name=\"mediaFile\"\r\n\r\n" + image, 400,
            "ValidationError: Malformed Multipart Body"},
        {"no header end", "multipart/form-data; boundary=b4", "--b4\r\nContent-Disposition: form-data", 400,
            "ValidationError: Malformed Multipart Body"},
        {"not multipart", "application/json", "{}", 400, "ValidationError: Multipart Form Required"},
        {"bad boundary", "multipart/form-data; boundary=\"a\\\"b\"", "--x", 400,
            "ValidationError: Multipart Form Required"},
    };
    for (const auto& c : cases) {
        // Sent as it is, with the content type of the case, so a broken form reaches the server
        // unrepaired.
        const HttpReply reply = client().raw(path, "POST", c.body, c.contentType, token());
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.message(), c.message) << c.name;
        // Nothing of the client's "../../evil.php" may survive: the stored name has no slash, and
        // its ending follows the bytes.
        if (reply.status == 200) {
            const std::string name = reply.data().get<std::string>();
            EXPECT_EQ(name.find('/'), std::string::npos);
            EXPECT_EQ(name.substr(32), ".jpg");
        }
    }
}

// What the clinic's files take on disk: the allocated blocks of every file in its two media folders.
qint64 diskBytes(const QString& dataFolder)
{
    // Adds up both folders, because the quota is one for the whole clinic.
    qint64 total = 0;
    for (const char* sub : {"documents", "profilePicture"}) {
        const QDir folder(dataFolder + QStringLiteral("/media/") + QString::fromLatin1(kClinicDb) + QLatin1Char('/')
            + QString::fromLatin1(sub));
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
            // The word struct is needed, since stat is also the name of the function called below.
            struct stat info { };
            // The block count is in units of 512 bytes whatever the disk's own block size: a file
            // of 100 bytes on 4 KiB blocks counts 8 units, 4096 bytes. A file that cannot be
            // examined adds nothing.
            if (::stat(QFile::encodeName(file.filePath()).constData(), &info) == 0)
                total += static_cast<qint64>(info.st_blocks) * 512;
        }
    }
    return total;
}

// The place on disk of a name that an upload returned, for checking whether the file is there or
// changing its age without the server taking part.
QString mediaFile(const ServerProcess& server, const char* folder, const std::string& name)
{
    return server.dataFolder() + QStringLiteral("/media/") + QString::fromLatin1(kClinicDb) + QLatin1Char('/')
        + QString::fromLatin1(folder) + QLatin1Char('/') + QString::fromStdString(name);
}

// A server with a media quota of 1 MiB and its owner signed in.
struct SmallQuota {
    // The members are set up in the order they are declared: the client needs the running server's
    // address and the token needs the client, so they must stay in this order.
    ServerProcess server{{true, true, {QStringLiteral("--media-quota-mb"), QStringLiteral("1")}, {}}};
    HttpClient client{server.baseUrl()};
    std::string token = client.signIn(kOwnerContact, kOwnerPassword);

    // A refused upload marks the test as failed and returns an empty name, but the test goes on.
    std::string upload(const char* folder, qsizetype size)
    {
        const HttpReply reply = client.upload(folder, jpeg(size), token);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.status == 200 ? reply.data().get<std::string>() : std::string();
    }
    HttpReply call(const std::string& operation, const Json& body)
    {
        // Updates go out as PUT, the reads and inserts as POST.
        return client.api(operation, body, token, operation == "common/updateOne" ? "PUT" : "POST");
    }
    std::string patient()
    {
        static int n = 0;
        // Asks for a category without a condition and takes the one returned, so the new server
        // must already have one.
        const std::string category
            = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        return call("common/insertOne",
            {{"useModel", "MemberInfo"},
                {"useData", {{"memberName", "Quota " + std::to_string(++n)}, {"patientCategory", category}}}})
            .data()["_id"]
            .get<std::string>();
    }
    // Makes the media record that names a file. Any text goes in as the file's name, which the
    // deletion test uses for names that were never uploaded.
    std::string record(const std::string& patientId, const std::string& file)
    {
        return call("common/insertOne",
            {{"useModel", "MemberMedia"},
                {"useData", {{"memberId", patientId}, {"entryType", "Before"}, {"profileImage", file}}}})
            .data()["_id"]
            .get<std::string>();
    }
};

// The quota counts what files take on disk: tiny files count as the blocks they fill, not as their bytes.
TEST(MediaSpaceTest, TheQuotaCountsWhatFilesTakeOnDisk)
{
    SmallQuota clinic;
    int stored = 0;
    HttpReply last;
    // With 4 KiB blocks 256 files fill the quota; counted by their bytes it would take more than
    // ten thousand. The stop at 2000 ends the loop if no refusal comes, and the message check then
    // fails on the last accepted reply.
    for (; stored < 2000; ++stored) {
        last = clinic.client.upload("documents", jpeg(100), clinic.token);
        if (last.status != 200)
            break;
    }
    EXPECT_EQ(last.message(), "LimitError: Media Quota Reached");
    EXPECT_LT(stored, 1024 * 1024 / 512); // 100 bytes a file would have let ten thousand in
    EXPECT_LE(diskBytes(clinic.server.dataFolder()), 1024 * 1024);
}

// A deleted media record's file is removed with the last live record that names it, and its room is free again.
TEST(MediaSpaceTest, ADeletedRecordsFileLeavesTheDiskAndTheQuota)
{
    SmallQuota clinic;
    const std::string patient = clinic.patient();
    std::vector<std::string> files, records;
    // Three files of 300 KiB take 900 of the 1024 KiB, so a fourth does not fit until one is gone.
    for (int i = 0; i < 3; ++i) {
        files.push_back(clinic.upload("documents", 300 * 1024));
        records.push_back(clinic.record(patient, files.back()));
    }
    const std::string twice = clinic.record(patient, files[1]); // a second record of the second file
    EXPECT_EQ(
        clinic.client.upload("documents", jpeg(300 * 1024), clinic.token).message(), "LimitError: Media Quota Reached");
    // A deletion is an update that carries "isDelete" and no data. The assertion leaves only this
    // lambda, so the test goes on after a failure.
    auto remove = [&](const std::string& id) {
        ASSERT_EQ(
            clinic.call("common/updateOne", {{"useModel", "MemberMedia"}, {"useUpdateWhere", id}, {"isDelete", true}})
                .status,
            200);
    };
    remove(records[1]);
    EXPECT_TRUE(QFileInfo::exists(mediaFile(clinic.server, "documents", files[1]))); // still named
    remove(twice);
    EXPECT_FALSE(QFileInfo::exists(mediaFile(clinic.server, "documents", files[1])));
    // The first file has its own live record and must not go along with the second.
    EXPECT_TRUE(QFileInfo::exists(mediaFile(clinic.server, "documents", files[0])));
    // Two files of 300 KiB are left, so the upload refused before now fits.
    EXPECT_EQ(clinic.client.upload("documents", jpeg(300 * 1024), clinic.token).status, 200);
    // A record naming something else than an uploaded file removes nothing when it is deleted.
    for (const char* name : {"../../../registry.sqlite", "../../../clinics/testclinic.sqlite", "documents"}) {
        // From the documents folder three steps up lead to the data folder, so these names would
        // reach the server's own databases if they were followed as paths. The last one names the
        // folder itself.
        remove(clinic.record(patient, name));
    }
    EXPECT_TRUE(QFileInfo::exists(clinic.server.dataFolder() + QStringLiteral("/clinics/testclinic.sqlite")));
    EXPECT_TRUE(QFileInfo::exists(clinic.server.dataFolder() + QStringLiteral("/registry.sqlite")));
    EXPECT_TRUE(QDir(clinic.server.dataFolder() + QStringLiteral("/media/testclinic/documents")).exists());
}

// Files no record names (uploads whose form was never saved) make room when the quota is reached, once they are
// an hour old; files that records name, a deleted patient's picture among them, and young uploads stay.
TEST(MediaSpaceTest, FilesNoRecordNamesMakeRoomOnceTheyAreOld)
{
    // The four uploads below take 950 KiB, so another 300 KiB only fits once one of the large
    // files is gone.
    SmallQuota clinic;
    const std::string patient = clinic.patient();
    const std::string named = clinic.upload("documents", 300 * 1024);
    clinic.record(patient, named);
    const std::string unused = clinic.upload("documents", 300 * 1024);
    // No record names this one either; it differs from `unused` only in keeping its fresh file
    // time.
    const std::string young = clinic.upload("documents", 300 * 1024);
    const std::string picture = clinic.upload("profilePicture", 50 * 1024);
    const std::string gone = clinic.patient();
    // The picture is attached first and its patient deleted after. Unlike a deleted media record,
    // a deleted patient goes on holding the file.
    ASSERT_EQ(clinic
                  .call("common/updateOne",
                      {{"useModel", "MemberInfo"}, {"useUpdateWhere", gone}, {"useData", {{"profileImage", picture}}}})
                  .status,
        200);
    ASSERT_EQ(
        clinic.call("common/updateOne", {{"useModel", "MemberInfo"}, {"useUpdateWhere", gone}, {"isDelete", true}})
            .status,
        200);
    // Two hours back, well past the one hour that an unnamed file is kept.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
    for (const auto& [folder, name] : std::vector<std::pair<const char*, std::string>>{
             {"documents", named}, {"documents", unused}, {"profilePicture", picture}}) {
        QFile file(mediaFile(clinic.server, folder, name));
        // The file time can only be set on an open file, and opening it for reading and writing
        // leaves its content as it was.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // This upload reaches the quota, and the clearing happens within the same request: it succeeds
    // at once, with no second try.
    const HttpReply more = clinic.client.upload("documents", jpeg(300 * 1024), clinic.token);
    EXPECT_EQ(more.status, 200) << more.body.toStdString();
    // Only this file is both old and unnamed. The three checked next each miss one condition: one
    // has a live record, one is too young, and one is named by the deleted patient.
    EXPECT_FALSE(QFileInfo::exists(mediaFile(clinic.server, "documents", unused)));
    EXPECT_TRUE(QFileInfo::exists(mediaFile(clinic.server, "documents", named)));
    EXPECT_TRUE(QFileInfo::exists(mediaFile(clinic.server, "documents", young)));
    EXPECT_TRUE(QFileInfo::exists(mediaFile(clinic.server, "profilePicture", picture)));
    // 300 KiB went and 300 KiB came, so the total is back at about 950 KiB.
    EXPECT_LE(diskBytes(clinic.server.dataFolder()), 1024 * 1024);
}

} // namespace
} // namespace server_test
