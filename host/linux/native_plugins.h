#pragma once

namespace mivora::engine {
class Engine;
}

// Registers every native plugin on the engine's channels, in a fixed order, before the application runs.
void RegisterNativePlugins(mivora::engine::Engine& engine);
