// The update page's download address: built from the host setting with "https" and the file's path, and refused
// for anything but a plain host, or for a loopback host in a release build.

#include "app_update_controller.h"
#include "build_settings.h"

#include <gtest/gtest.h>

#include <QString>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(DownloadAddress, IsBuiltFromTheHostAndRefusesWhatIsNoPlainHost)
{
    struct Case {
        QString host;
        QString debug; // the address in a debug build; empty: refused
        QString release; // the same in a release build
    };
    const QString file = u"/win/mivora_pc.exe"_s;
    const std::vector<Case> cases = {
        {u"downloads.mivora.in"_s, u"https://downloads.mivora.in"_s + file, u"https://downloads.mivora.in"_s + file},
        {u"Downloads.Mivora.IN:8443"_s, u"https://downloads.mivora.in:8443"_s + file,
            u"https://downloads.mivora.in:8443"_s + file},
        {u"203.0.113.7"_s, u"https://203.0.113.7"_s + file, u"https://203.0.113.7"_s + file},
        {u"[2001:db8::7]:443"_s, u"https://[2001:db8::7]:443"_s + file, u"https://[2001:db8::7]:443"_s + file},
        // Loopback: the stand-in server on a developer's machine, never in a release.
        {u"127.0.0.1:8470"_s, u"https://127.0.0.1:8470"_s + file, {}},
        {u"127.8.9.10"_s, u"https://127.8.9.10"_s + file, {}},
        {u"localhost"_s, u"https://localhost"_s + file, {}},
        {u"app.localhost"_s, u"https://app.localhost"_s + file, {}},
        {u"0.0.0.0"_s, u"https://0.0.0.0"_s + file, {}},
        {u"[::1]"_s, u"https://[::1]"_s + file, {}},
        {u"[0:0:0:0:0:0:0:1]:8443"_s, u"https://[::1]:8443"_s + file, {}},
        {u"[::ffff:127.0.0.1]"_s, u"https://[::ffff:127.0.0.1]"_s + file, {}},
        // Not a plain host: refused in every build.
        {u"http://downloads.mivora.in"_s, {}, {}},
        {u"https://downloads.mivora.in"_s, {}, {}},
        {u"downloads.mivora.in/win"_s, {}, {}},
        {u"downloads.mivora.in?x=1"_s, {}, {}},
        {u"user@downloads.mivora.in"_s, {}, {}},
        {u"downloads.mivora.in:0"_s, {}, {}},
        {u"downloads.mivora.in:70000"_s, {}, {}},
        {u"127.1"_s, {}, {}},
        {u"2130706433"_s, {}, {}},
        {u"300.1.1.1"_s, {}, {}},
        {u"[zz::1]"_s, {}, {}},
        {u"-bad-.in"_s, {}, {}},
        {u" downloads.mivora.in"_s, {}, {}},
        {QString(), {}, {}},
        {QString(64, u'a') + u".in"_s, {}, {}},
        {QString(63, u'a') + u".in"_s, u"https://"_s + QString(63, u'a') + u".in"_s + file,
            u"https://"_s + QString(63, u'a') + u".in"_s + file},
        {QString(QString(62, u'a') + u'.').repeated(4) + u"in"_s, {}, {}}, // 254 characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(project_constants::windowsStoreInfo(c.host, false).toString().toStdString(), c.debug.toStdString())
            << c.host.toStdString();
        EXPECT_EQ(project_constants::windowsStoreInfo(c.host, true).toString().toStdString(), c.release.toStdString())
            << c.host.toStdString();
    }
}

TEST(DownloadAddress, TheUpdatePageUsesTheBuildsHost)
{
    const QString expected = project_constants::windowsStoreInfo(
        QString::fromUtf8(build_settings::downloadHost), build_settings::releaseBuild)
                                 .toString();
    ASSERT_FALSE(expected.isEmpty()) << "the configure step lets no refused host through";
    EXPECT_EQ(AppUpdateController::downloadAddress(), expected);
    EXPECT_TRUE(expected.startsWith(u"https://"_s + QString::fromUtf8(build_settings::downloadHost).toLower()));
    EXPECT_TRUE(expected.endsWith(u"/win/mivora_pc.exe"_s));
}

} // namespace
