// Uploads through "common/media/<folder>" (our multipart parser) and downloads from the media address.

#include "clinic_fixture.h"

namespace server_test {
namespace {

QByteArray jpeg(qsizetype size)
{
    QByteArray bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    for (qsizetype i = bytes.size(); i < size; ++i)
        bytes.append(static_cast<char>(i * 31 % 251));
    return bytes;
}

class MediaTest : public ClinicTest { };

TEST_F(MediaTest, UploadedImagesComeBackFromTheirMediaAddress)
{
    struct Case {
        const char* folder;
        QByteArray bytes;
        const char* extension;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"profilePicture", jpeg(40000), ".jpg", "image/jpeg"},
        {"documents", QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(500, '\x01'), ".png", "image/png"},
        {"documents", QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) + QByteArray(300, '\x02'), ".webp", "image/webp"},
    };
    for (const auto& c : cases) {
        const HttpReply uploaded = client().upload(c.folder, c.bytes, token());
        ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
        EXPECT_EQ(uploaded.message(), "File Uploaded Successfully");
        const std::string name = uploaded.data().get<std::string>();
        EXPECT_EQ(name.size(), 24 + std::string(c.extension).size());
        EXPECT_EQ(name.substr(24), c.extension);

        const HttpReply downloaded = client().get(
            QStringLiteral("tarnWell/_media/%1/%2/%3")
                .arg(QString::fromLatin1(kClinicDb), QString::fromLatin1(c.folder), QString::fromStdString(name)));
        EXPECT_EQ(downloaded.status, 200);
        EXPECT_EQ(downloaded.body, c.bytes);
        EXPECT_EQ(downloaded.contentType, c.type);
    }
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
    EXPECT_EQ(client().upload("documents", jpeg(100), "").status, 401);
}

TEST_F(MediaTest, MultipartBodiesAreParsedStrictly)
{
    const QString path = QStringLiteral("tarnWell/_api/common/media/documents");
    const QByteArray image = jpeg(64);
    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray body;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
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
        const HttpReply reply = client().raw(path, "POST", c.body, c.contentType, token());
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.message(), c.message) << c.name;
        if (reply.status == 200) {
            const std::string name = reply.data().get<std::string>();
            EXPECT_EQ(name.find('/'), std::string::npos);
            EXPECT_EQ(name.substr(24), ".jpg");
        }
    }
}

} // namespace
} // namespace server_test
