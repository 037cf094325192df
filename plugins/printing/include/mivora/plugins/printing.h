#pragma once

#include <mivora/plugin_api.h>

// Channel "mivora/printing":
//   "printers" -> {"printers": [names], "default": name, empty when there is none}
//   "print" {"pdf": bytes, or "path": a PDF file; "jobName": text (optional, "document.pdf" when absent)}
//       -> {"destination": "printer", "printer": name, "pages": count} on the default printer, or where no
//          printer exists {"destination": "file", "path": the PDF written, "pages": count}: a file in the
//          user's Downloads folder (Documents, else the temporary folder when that is missing) named after the
//          job, never replacing a file there.
//       Each page is printed on a sheet of its own size without margins, as the document lays it out. The work
//       runs on a worker thread and starts no other program.
// On Windows, where no PDF renderer is built in, the document goes to the program the system has for PDF files:
//   "print" -> {"destination": "system", "path": the copy handed over}, through the shell's "print" verb;
//   "open" {as "print"} -> {"destination": "viewer", "path": the copy handed over}, through its "open" verb.
//   The copy is a file of its own in the temporary folder, named after the job, never replacing a file there. A
//   document that does not read as a PDF is refused; no program for PDF files fails the call.
MIVORA_PLUGIN_API void RegisterPrintingPlugin(mivora::engine::PluginRegistrar* registrar);
