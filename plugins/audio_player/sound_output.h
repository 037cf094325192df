#pragma once

#include <QString>

namespace mivora::plugins::audio_player {

// The sound device. It lives in a library of its own beside the plugin (the multimedia backend and the sound
// server's client come with it), loaded on the first "play".
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Stops what plays and starts the WAV file.
    virtual void play(const QString& file) = 0;
    virtual void stop() = 0;
};

// The library's file name (without prefix and suffix) and its one entry, a `SoundOutput* ()`.
inline const QString soundLibraryName = QStringLiteral("mivora_plugin_audio_player_sound");
inline constexpr char soundFactorySymbol[] = "mivoraMakeSoundOutput";

} // namespace mivora::plugins::audio_player
