// The link launcher opens only web, telephone and mail links; the desktop's handlers are replaced by a recorder,
// so nothing is really opened.

#include "plugin_test_support.h"

#include <mivora/plugins/url_launcher.h>

#include <QDesktopServices>
#include <QUrl>

namespace mivora::testing {
namespace {

class OpenedLinks : public QObject {
    Q_OBJECT
public:
    QList<QUrl> links;
public slots:
    void open(const QUrl& url) { links << url; }
};

class UrlLauncherTest : public PluginTest {
protected:
    OpenedLinks opened;
    const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("tel"),
        QStringLiteral("mailto"), QStringLiteral("file"), QStringLiteral("javascript"), QStringLiteral("ftp"),
        QStringLiteral("data"), QStringLiteral("sms")};

    void SetUp() override
    {
        RegisterUrlLauncherPlugin(&registrar);
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &opened, "open");
    }
    void TearDown() override
    {
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    ChannelResult launch(const QVariant& url)
    {
        return call(QStringLiteral("mivora/url_launcher"), QStringLiteral("launch"), {{QStringLiteral("url"), url}});
    }
};

TEST_F(UrlLauncherTest, OpensWebTelephoneAndMailLinksAndRefusesEverythingElse)
{
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/download?os=linux", true},
        {"http://127.0.0.1:8080/tarnWell/", true},
        {"HTTPS://Example.COM/", true},
        {"https://wa.me/919876543210?text=Hello%20there", true},
        {"tel:+919876543210", true},
        {"tel:+91%2098765%2043210", true},
        {"mailto:desk@clinic.example?subject=Slip", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/file", false},
        {"data:text/html,<b>hi</b>", false},
        {"sms:+919876543210", false},
        {"example.com/page", false},
        {"//example.com/page", false},
        {"", false},
        {" https://example.com", false},
        {"https://", false},
        {"https:///path-only", false},
        {"https://user:secret@example.com/", false},
        {"tel:", false},
        {"tel:call-me", false},
        {"tel://+919876543210", false},
        {"mailto:", false},
        {"mailto:nobody", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        opened.links.clear();
        const ChannelResult result = launch(QString::fromUtf8(c.url));
        if (c.opened) {
            EXPECT_TRUE(result.ok()) << result.error().message.toStdString();
            ASSERT_EQ(opened.links.size(), 1);
        } else {
            EXPECT_EQ(result.error().code, ChannelErrorCode::Refused);
            EXPECT_TRUE(opened.links.isEmpty());
        }
    }
}

TEST_F(UrlLauncherTest, ALinkThatIsNotTextIsAnInvalidArgument)
{
    EXPECT_EQ(launch(42).error().code, ChannelErrorCode::InvalidArgument);
    EXPECT_EQ(launch(QUrl(QStringLiteral("https://example.com"))).error().code, ChannelErrorCode::InvalidArgument);
    EXPECT_TRUE(opened.links.isEmpty());
}

} // namespace
} // namespace mivora::testing

#include "url_launcher_test.moc"
