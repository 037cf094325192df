// The plugins' Windows roads behind their channels, under Wine: the notification sound through the Win32 sound
// API, and PDFs handed to the program the system registers for them (here a fake viewer that notes its
// arguments), through the shell's "open" and "print" verbs.

#include <mivora/channels.h>
#include <mivora/plugin_registrar.h>
#include <mivora/plugins/audio_player.h>
#include <mivora/plugins/printing.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>

#include <windows.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

using mivora::engine::ChannelErrorCode;
using mivora::engine::ChannelResult;
using mivora::engine::Channels;

// An absolute Unix path gets Wine's Z: drive, which maps to the Unix root, and then backslashes:
// "/tmp/v.exe" becomes "Z:\tmp\v.exe". A path with no leading slash keeps its start and only has
// its separators changed.
QString WindowsPath(const QString& unixPath)
{
    return QDir::toNativeSeparators(unixPath.startsWith(QLatin1Char('/')) ? QStringLiteral("Z:") + unixPath : unixPath);
}

// An unset variable reads the same as an empty one: both give an empty string.
QString Environment(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Waits for the reply while keeping this thread's event loop turning, so work queued to the thread
// still runs; blocking on the future would stop it. After 20 seconds the caller gets a NoReply
// failure instead of a hang.
ChannelResult Call(Channels& channels, const QString& channel, const QString& method, const QVariantMap& args)
{
    QFuture<ChannelResult> future = channels.call(channel, method, args);
    const QDeadlineTimer deadline(20000);
    while (!future.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // processEvents returns as soon as nothing is pending, so this short sleep keeps the loop
        // from spinning.
        QThread::msleep(5);
    }
    // Asks the future, not the deadline: a reply that arrives in the last pass still counts.
    if (!future.isFinished())
        return ChannelResult::failure(ChannelErrorCode::NoReply, QStringLiteral("timed out"));
    return future.result();
}

// Registers (or removes) the fake viewer as the program for ".pdf" files, with its "open" and "print" verbs.
class PdfAssociation {
public:
    // With present false the constructor only clears the keys, which leaves the system with no
    // program for PDF files.
    explicit PdfAssociation(bool present)
    {
        // Both cases start from the same state, even if an earlier run ended before its destructor
        // could clear the keys.
        Remove();
        if (!present)
            return;
        const std::wstring viewer = WindowsPath(Environment("MIVORA_FAKE_VIEWER")).toStdWString();
        // The extension key names a class, and the shell finds the verbs' commands under that
        // class. Each command passes the verb first and the quoted document second, so the viewer
        // sees "open" as argv[1] and the path, spaces included, as argv[2].
        Set(L".pdf", L"MivoraTestPdf");
        for (const wchar_t* verb : {L"open", L"print"})
            Set(std::wstring(L"MivoraTestPdf\\shell\\") + verb + L"\\command",
                L"\"" + viewer + L"\" " + verb + L" \"%1\"");
    }
    ~PdfAssociation() { Remove(); }
    // A copy's destructor would delete the keys while the original still relied on them.
    PdfAssociation(const PdfAssociation&) = delete;
    PdfAssociation& operator=(const PdfAssociation&) = delete;

private:
    // Writes the key's default value, since the value name is null. The size is in bytes and
    // counts the terminating null: "MivoraTestPdf" has 13 characters, so 14 * 2 = 28 bytes.
    static void Set(const std::wstring& key, const std::wstring& value)
    {
        ::RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    // Deleting a key that isn't there just returns an error, which is ignored, so this may run
    // with nothing registered or twice in a row.
    static void Remove()
    {
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"MivoraTestPdf");
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L".pdf");
    }
};

class WindowsRoads : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        record_ = QDir(folder_.path()).filePath(QStringLiteral("viewer.txt"));
        // The viewer is a separate process and learns the record's path from the environment it
        // inherits, so this must be set before a call can start it.
        qputenv("MIVORA_FAKE_VIEWER_RECORD", QDir::toNativeSeparators(record_).toLocal8Bit());
        // Documents are staged in a temporary folder of this test's own, so a run never meets an earlier one's.
        for (const char* name : {"TMP", "TEMP"}) {
            savedTemp_.emplace_back(
                name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
            qputenv(name, QDir::toNativeSeparators(folder_.path()).toLocal8Bit());
        }
        // Registered only after the temporary folder is redirected, so the plugins find this
        // test's folder whenever they look it up.
        registrar_ = std::make_unique<mivora::engine::PluginRegistrar>(channels_, Environment("MIVORA_DATA_FOLDER"));
        RegisterAudioPlayerPlugin(registrar_.get());
        RegisterPrintingPlugin(registrar_.get());
    }

    void TearDown() override
    {
        for (const auto& [name, value] : savedTemp_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

    // What the fake viewer noted, once it has run (it runs as a program of its own).
    QStringList ViewerRecord(int lines)
    {
        const QDeadlineTimer deadline(20000);
        QStringList noted;
        do {
            QFile in(record_);
            if (in.open(QIODevice::ReadOnly))
                noted = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (noted.size() >= lines)
                break;
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return noted;
    }

    // The first five bytes, "%PDF-", are what the viewer reads back and notes.
    static QByteArray Pdf()
    {
        return QByteArrayLiteral("%PDF-1.4\n%\xe2\xe3\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n");
    }

    // Declared first, so it is destroyed last: the folder goes only after the channels and the
    // registrar.
    QTemporaryDir folder_;
    QString record_;
    // An empty optional marks a variable that was unset, which TearDown removes again instead of
    // leaving it empty. The names are string literals, so keeping the pointers is fine.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> savedTemp_;
    Channels channels_;
    // Declared after channels_, from which it is built, so it is destroyed before them.
    std::unique_ptr<mivora::engine::PluginRegistrar> registrar_;
};

TEST_F(WindowsRoads, TheNotificationSoundPlaysThroughTheSystemAndBadAssetsAreRefused)
{
    const ChannelResult played = Call(channels_, QStringLiteral("mivora/audio_player"), QStringLiteral("play"),
        {{QStringLiteral("asset"), QStringLiteral("assets/tunes/notify.wav")}});
    EXPECT_TRUE(played.ok()) << played.error().message.toStdString();
    EXPECT_TRUE(Call(channels_, QStringLiteral("mivora/audio_player"), QStringLiteral("stop"), {}).ok());

    // A missing file and a folder are invalid arguments, while a path that climbs out with ".." is
    // refused outright.
    const struct {
        const char* asset;
        ChannelErrorCode code;
    } refused[] = {
        {"assets/tunes/missing.wav", ChannelErrorCode::InvalidArgument},
        {"../outside.wav", ChannelErrorCode::Refused},
        {"assets", ChannelErrorCode::InvalidArgument},
    };
    for (const auto& row : refused) {
        const ChannelResult result = Call(channels_, QStringLiteral("mivora/audio_player"), QStringLiteral("play"),
            {{QStringLiteral("asset"), QString::fromUtf8(row.asset)}});
        ASSERT_FALSE(result.ok()) << row.asset;
        EXPECT_EQ(result.error().code, row.code) << row.asset;
    }
}

TEST_F(WindowsRoads, APdfIsOpenedAndPrintedByTheProgramTheSystemHasForIt)
{
    PdfAssociation association(true);
    const ChannelResult opened = Call(channels_, QStringLiteral("mivora/printing"), QStringLiteral("open"),
        {{QStringLiteral("pdf"), Pdf()}, {QStringLiteral("jobName"), QStringLiteral("Bill #12.pdf")}});
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    const QString staged = opened.map().value(QStringLiteral("path")).toString();
    EXPECT_EQ(opened.map().value(QStringLiteral("destination")).toString(), QStringLiteral("viewer"));
    // The job name becomes the file name without its "#", and ".pdf" is not added twice.
    EXPECT_EQ(QFileInfo(staged).fileName(), QStringLiteral("Bill 12.pdf"));

    // One run notes three lines: the verb, the path and the document's first bytes.
    const QStringList afterOpen = ViewerRecord(3);
    ASSERT_EQ(afterOpen.size(), 3) << afterOpen.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(afterOpen[0], QStringLiteral("open"));
    EXPECT_EQ(QFileInfo(afterOpen[1]).fileName(), QStringLiteral("Bill 12.pdf"));
    EXPECT_EQ(afterOpen[2], QStringLiteral("starts %PDF-"));

    // A file the user has is printed from a copy of its own, which a second job never overwrites.
    const QString mine = QDir(folder_.path()).filePath(QStringLiteral("slip.pdf"));
    {
        QFile out(mine);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Pdf());
    }
    const ChannelResult printed = Call(channels_, QStringLiteral("mivora/printing"), QStringLiteral("print"),
        {{QStringLiteral("path"), mine}, {QStringLiteral("jobName"), QStringLiteral("Bill #12.pdf")}});
    ASSERT_TRUE(printed.ok()) << printed.error().message.toStdString();
    EXPECT_EQ(printed.map().value(QStringLiteral("destination")).toString(), QStringLiteral("system"));
    // The record still holds the first run's three lines, so the print job's are at 3 to 5. The
    // first "Bill 12.pdf" is still staged, hence the " (2)".
    const QStringList afterPrint = ViewerRecord(6);
    ASSERT_EQ(afterPrint.size(), 6);
    EXPECT_EQ(afterPrint[3], QStringLiteral("print"));
    EXPECT_EQ(QFileInfo(afterPrint[4]).fileName(), QStringLiteral("Bill 12 (2).pdf"));
    EXPECT_EQ(afterPrint[5], QStringLiteral("starts %PDF-"));
    EXPECT_TRUE(QFile::exists(mine));

    // The staged copies are the program's own: they go with its channels, the user's file stays.
    const QString stagedPrint = printed.map().value(QStringLiteral("path")).toString();
    // Without these checks, the later ones for missing files would also pass if the copies had
    // never existed.
    ASSERT_TRUE(QFile::exists(staged));
    ASSERT_TRUE(QFile::exists(stagedPrint));
    channels_.unregisterHandler(QStringLiteral("mivora/printing"));
    EXPECT_FALSE(QFile::exists(staged));
    EXPECT_FALSE(QFile::exists(stagedPrint));
    EXPECT_TRUE(QFile::exists(mine));
}

TEST_F(WindowsRoads, WithoutAProgramForPdfsOrWithoutAPdfTheCallFails)
{
    PdfAssociation association(false);
    const ChannelResult unhandled
        = Call(channels_, QStringLiteral("mivora/printing"), QStringLiteral("print"), {{QStringLiteral("pdf"), Pdf()}});
    ASSERT_FALSE(unhandled.ok());
    // Told apart from other failures: the page says that no program for PDF files was found.
    EXPECT_EQ(unhandled.error().code, ChannelErrorCode::Unsupported);
    EXPECT_EQ(unhandled.error().message, QStringLiteral("no program for PDF files was found"));
    const ChannelResult unopened
        = Call(channels_, QStringLiteral("mivora/printing"), QStringLiteral("open"), {{QStringLiteral("pdf"), Pdf()}});
    ASSERT_FALSE(unopened.ok());
    EXPECT_EQ(unopened.error().code, ChannelErrorCode::Unsupported);

    // Registers the viewer, so the failure below comes from the content and not from a missing
    // program.
    PdfAssociation present(true);
    const ChannelResult notPdf = Call(channels_, QStringLiteral("mivora/printing"), QStringLiteral("open"),
        {{QStringLiteral("pdf"), QByteArrayLiteral("<html></html>")}});
    ASSERT_FALSE(notPdf.ok());
    EXPECT_EQ(notPdf.error().code, ChannelErrorCode::InvalidArgument);
    EXPECT_TRUE(ViewerRecord(0).isEmpty()) << "the viewer was not started";

    // Only the key is required, whatever its value.
    const ChannelResult printers = Call(channels_, QStringLiteral("mivora/printing"), QStringLiteral("printers"), {});
    ASSERT_TRUE(printers.ok());
    EXPECT_TRUE(printers.map().contains(QStringLiteral("default")));
}

} // namespace

int main(int argc, char** argv)
{
    // Call pumps this application's event loop, so it must exist before the tests run.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
