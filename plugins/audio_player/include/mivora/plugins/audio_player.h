#pragma once

#include <mivora/plugin_api.h>

// Channel "mivora/audio_player":
//   "play" {"asset": text} -> {} once playing has been started. The asset is a WAV file inside the data folder,
//          such as "assets/tunes/notify.wav"; a path that leads outside it (by "..", an absolute path or a link)
//          is refused. A new "play" stops the sound playing and starts the new one. On Windows the sound is
//          played by the system's sound API, which fails the call when it cannot play the file.
//   "stop" -> {}
MIVORA_PLUGIN_API void RegisterAudioPlayerPlugin(mivora::engine::PluginRegistrar* registrar);
