// The audio player plays sounds from inside the data folder only.

#include "../time_scale.h"
#include "plugin_test_support.h"

#include <mivora/plugins/audio_player.h>

#include <QDataStream>
#include <QDir>
#include <QFile>

namespace mivora::testing {
namespace {

// A tenth of a second of silence as 8 kHz 16-bit mono PCM.
void writeWave(const QString& path)
{
    // The ASSERT ends only this helper when the file can't be opened; SetUp goes on, with the
    // failure already recorded.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const quint32 samples = 800;
    QDataStream out(&file);
    // QDataStream writes big-endian unless told otherwise, while RIFF sizes and samples are
    // little-endian. The four-letter tags go out with writeRawData, which adds no length prefix.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // This size counts everything after itself: 36 header bytes plus 800 samples of 2 bytes make
    // 1636, in a file of 1644 bytes.
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // A 16-byte format block: PCM, one channel, 8000 frames a second, 8000 * 2 = 16000 bytes a
    // second, 2 bytes a frame, 16 bits a sample. These numbers must stay consistent with each
    // other and with the qint16 samples below.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(0);
}

// Gives each test one playable sound inside the data folder and an equally valid one in a second
// temporary folder, so a refusal can't be put down to a missing or broken file.
class AudioPlayerTest : public PluginTest {
protected:
    QTemporaryDir outside;

    void SetUp() override
    {
        ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("assets/tunes")));
        writeWave(data.filePath(QStringLiteral("assets/tunes/notify.wav")));
        writeWave(outside.filePath(QStringLiteral("secret.wav")));
        // The link's own path lies inside the data folder but its target does not, so a check of
        // the path text alone would let it through.
        ASSERT_TRUE(QFile::link(
            outside.filePath(QStringLiteral("secret.wav")), data.filePath(QStringLiteral("assets/tunes/link.wav"))));
        RegisterAudioPlayerPlugin(&registrar);
    }
    // Qt reads a sound on a thread of its own; a process that ends during that read leaves its objects behind.
    void TearDown() override { QTest::qWait(scaledWait(500)); }
    // Takes a QVariant rather than a QString so that a test can also send an asset of the wrong
    // type.
    ChannelResult play(const QVariant& asset)
    {
        return call(QStringLiteral("mivora/audio_player"), QStringLiteral("play"), {{QStringLiteral("asset"), asset}});
    }
};

// The multimedia backend is not loaded with the plugin: its library comes with the first sound. (First in the
// file: once loaded it stays for the rest of the process.)
TEST_F(AudioPlayerTest, TheSoundLibraryLoadsOnTheFirstPlayAndThatPlayStarts)
{
    constexpr char soundLibrary[] = "libmivora_plugin_audio_player_sound.so";
    ASSERT_FALSE(libraryLoaded(soundLibrary)) << "loaded with the plugin";
    EXPECT_TRUE(call(QStringLiteral("mivora/audio_player"), QStringLiteral("stop")).ok());
    // A missing file is turned down before the sound library is needed, and a stop with nothing
    // playing succeeds without it too. Both must come before the first real play, or the check
    // below would prove nothing.
    EXPECT_EQ(play(QStringLiteral("assets/tunes/missing.wav")).error().code, ChannelErrorCode::InvalidArgument);
    EXPECT_FALSE(libraryLoaded(soundLibrary)) << "loaded before a sound was played";

    const ChannelResult first = play(QStringLiteral("assets/tunes/notify.wav"));
    EXPECT_TRUE(first.ok()) << first.error().message.toStdString();
    EXPECT_TRUE(libraryLoaded(soundLibrary));
    EXPECT_TRUE(play(QStringLiteral("assets/tunes/notify.wav")).ok());
    EXPECT_TRUE(call(QStringLiteral("mivora/audio_player"), QStringLiteral("stop")).ok());
}

TEST_F(AudioPlayerTest, PlaysAssetsInsideTheDataFolderAndRefusesPathsOutOfIt)
{
    const QString secret = outside.filePath(QStringLiteral("secret.wav"));
    // Climbs out with leading ".." steps: from /tmp/a to /tmp/b/secret.wav it is
    // "../b/secret.wav".
    const QString escape = QDir(data.path()).relativeFilePath(secret);
    struct Case {
        QString asset;
        std::optional<ChannelErrorCode> error;
    };
    // A path that leads out of the folder is Refused, however it is spelled; one that stays inside
    // but names no file, a folder or nothing is InvalidArgument. Dots that come back inside are
    // allowed.
    const Case cases[] = {
        {QStringLiteral("assets/tunes/notify.wav"), std::nullopt},
        {data.filePath(QStringLiteral("assets/tunes/notify.wav")), std::nullopt},
        {QStringLiteral("assets/tunes/../tunes/notify.wav"), std::nullopt},
        {escape, ChannelErrorCode::Refused},
        {secret, ChannelErrorCode::Refused},
        {QStringLiteral("assets/../") + escape, ChannelErrorCode::Refused},
        {QStringLiteral("assets/tunes/link.wav"), ChannelErrorCode::Refused},
        {QStringLiteral("/etc/passwd"), ChannelErrorCode::Refused},
        {QStringLiteral("assets/tunes/missing.wav"), ChannelErrorCode::InvalidArgument},
        {QStringLiteral("assets/tunes"), ChannelErrorCode::InvalidArgument},
        {QString(), ChannelErrorCode::InvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asset.toStdString());
        const ChannelResult result = play(c.asset);
        if (c.error)
            EXPECT_EQ(result.error().code, *c.error) << result.error().message.toStdString();
        else
            EXPECT_TRUE(result.ok()) << result.error().message.toStdString();
    }
    EXPECT_EQ(play(3).error().code, ChannelErrorCode::InvalidArgument);
    EXPECT_TRUE(call(QStringLiteral("mivora/audio_player"), QStringLiteral("stop")).ok());
}

} // namespace
} // namespace mivora::testing
