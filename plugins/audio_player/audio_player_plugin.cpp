/*
 * Answers the "play" and "stop" calls of the audio channel with one shared AudioPlayer. A "play"
 * takes the asset name from the arguments, has assetFile turn it into a checked absolute path and
 * passes that to the platform's player: PlaySoundW on Windows, elsewhere a SoundOutput from a
 * separately loaded library. Whichever step fails answers the reply itself, and the steps after it
 * are skipped.
 */
#include "mivora/plugins/audio_player.h"

#include <QDir>
#include <QFileInfo>

#if defined(Q_OS_WIN)
#include <windows.h>
// after windows.h
#include <mmsystem.h>
#else
#include "sound_output.h"

#include <mivora/library_loader.h>

#include <memory>
#endif

namespace mivora::plugins::audio_player {
namespace {

using engine::Reply;

const QString channelName = QStringLiteral("mivora/audio_player");

// The added slash keeps out siblings that share the prefix: with root "/app/data",
// "/app/data/a.wav" is inside but "/app/data2/a.wav" is not. The root itself does not count as
// inside either.
bool isInside(const QString& root, const QString& path)
{
    return path.startsWith(root + QLatin1Char('/'));
}

// The asset's file when it lies inside the folder, else the reply has been answered.
std::optional<QString> assetFile(const QString& folder, const QString& asset, const Reply& reply)
{
    // Resolved first, because the second check compares it with a path whose links are resolved
    // too. A folder that does not exist gives an empty path.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty()) {
        reply.failure(ChannelErrorCode::Failed, QStringLiteral("the data folder does not exist"));
        return std::nullopt;
    }
    if (asset.isEmpty()) {
        reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("no asset named"));
        return std::nullopt;
    }
    // First as written, then with every link resolved: neither may leave the folder.
    const QString written = QDir::cleanPath(QDir(root).absoluteFilePath(asset));
    // With root "/app/data", the asset "x/../../b.wav" cleans to "/app/b.wav" and is refused. An
    // absolute asset ignores the root and must pass the same test. The file system has not been
    // asked about the asset yet, so an outside path is refused whether or not it exists.
    if (!isInside(root, written)) {
        reply.failure(ChannelErrorCode::Refused, QStringLiteral("the asset lies outside the data folder"));
        return std::nullopt;
    }
    const QString resolved = QFileInfo(written).canonicalFilePath();
    if (resolved.isEmpty()) {
        reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("no such asset: %1").arg(asset));
        return std::nullopt;
    }
    // Catches a link inside the folder that points out of it, which the check on the written path
    // lets through.
    if (!isInside(root, resolved)) {
        reply.failure(ChannelErrorCode::Refused, QStringLiteral("the asset lies outside the data folder"));
        return std::nullopt;
    }
    if (!QFileInfo(resolved).isFile()) {
        reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("not a file: %1").arg(asset));
        return std::nullopt;
    }
    // Tests the name of the resolved file, so a link "a.wav" to "b.mp3" is turned down while
    // "A.WAV" passes. The content is not looked at.
    if (!resolved.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("not a WAV sound: %1").arg(asset));
        return std::nullopt;
    }
    return resolved;
}

#if defined(Q_OS_WIN)

// The Win32 sound API plays the file on its own thread; a new sound replaces the one playing.
class AudioPlayer : public QObject {
public:
    explicit AudioPlayer(QString dataFolder)
        : dataFolder_(std::move(dataFolder))
    {
    }

    void play(const QVariantMap& args, const Reply& reply)
    {
        const auto asset = textArgument(args, QStringLiteral("asset"), reply);
        if (!asset)
            return;
        // The helper has already answered the reply when it returns nothing, so the caller just
        // leaves; a second answer here would be wrong.
        const auto file = assetFile(dataFolder_, *asset, reply);
        if (!file)
            return;
        const std::wstring path = QDir::toNativeSeparators(*file).toStdWString();
        // SND_ASYNC returns once the sound has started, and SND_NODEFAULT makes a file that cannot
        // be found fail instead of playing the system's default sound.
        if (!::PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT)) {
            reply.failure(ChannelErrorCode::Failed, QStringLiteral("cannot play %1").arg(*asset));
            return;
        }
        reply.success();
    }

    // A null sound name stops what plays. The result is not looked at, so a "stop" with nothing
    // playing succeeds too.
    void stop(const Reply& reply)
    {
        ::PlaySoundW(nullptr, nullptr, 0);
        reply.success();
    }

private:
    QString dataFolder_;
};

#else

// Plays through the SoundOutput library. Success means that the file was handed over: an error
// found while it loads comes after the reply and shows only as a warning from that library.
class AudioPlayer : public QObject {
public:
    explicit AudioPlayer(QString dataFolder)
        : dataFolder_(std::move(dataFolder))
    {
    }

    void play(const QVariantMap& args, const Reply& reply)
    {
        const auto asset = textArgument(args, QStringLiteral("asset"), reply);
        if (!asset)
            return;
        const auto file = assetFile(dataFolder_, *asset, reply);
        if (!file)
            return;
        SoundOutput* output = soundOutput();
        if (!output) {
            reply.failure(ChannelErrorCode::Failed, QStringLiteral("no sound output: %1").arg(loadError_));
            return;
        }
        output->play(*file);
        reply.success();
    }

    void stop(const Reply& reply)
    {
        // Nothing has played when no output is loaded, so "stop" does not load the backend just to
        // silence it.
        if (output_)
            output_->stop();
        reply.success();
    }

private:
    // Loaded on first use: the multimedia backend loads only when a sound is played.
    SoundOutput* soundOutput()
    {
        // A failed load leaves output_ null, so the next "play" tries again. The address of the
        // static lets the folder be found from this library rather than from the program.
        if (!output_) {
            static const int anchor = 0;
            output_.reset(engine::loadInterface<SoundOutput>(
                engine::folderOfModule(&anchor), soundLibraryName, soundFactorySymbol, &loadError_));
        }
        return output_.get();
    }

    QString dataFolder_;
    std::unique_ptr<SoundOutput> output_;
    QString loadError_;
};

#endif

} // namespace
} // namespace mivora::plugins::audio_player

void RegisterAudioPlayerPlugin(mivora::engine::PluginRegistrar* registrar)
{
    using namespace mivora::plugins::audio_player;
    using mivora::engine::Reply;
    // Both handlers hold a copy of the pointer, so the player lives as long as either of them is
    // registered.
    auto player = std::make_shared<AudioPlayer>(registrar->dataFolder());
    registrar->channels().registerMethods(channelName,
        {
            {QStringLiteral("play"), [player](const QVariantMap& args, Reply reply) { player->play(args, reply); }},
            {QStringLiteral("stop"), [player](const QVariantMap&, Reply reply) { player->stop(reply); }},
        });
}
