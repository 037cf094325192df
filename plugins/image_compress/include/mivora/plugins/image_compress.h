#pragma once

#include <mivora/plugin_api.h>

// Channel "mivora/image_compress":
//   "compress" {"path": text, "quality": 0..100, "format": "jpeg" or "webp" (optional, "jpeg" when absent)}
//       -> {"path": text, "size": bytes written, "format": the format written, "width", "height",
//           "sourceSize": bytes of the file read}
//       The image is read with its stored orientation applied, laid on white where it is transparent and
//       written to a new file of the temporary folder that only the user can read. Without a WebP writer,
//       WebP falls back to JPEG. The caller decides the quality and whether the size is acceptable.
//   "discard" {"path": text} -> {} deletes a file that "compress" wrote; any other path is refused.
// The work runs on a worker thread; files still kept when the plugin goes are deleted.
MIVORA_PLUGIN_API void RegisterImageCompressPlugin(mivora::engine::PluginRegistrar* registrar);
