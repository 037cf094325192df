#pragma once

#include <mivora/channels.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mivora::plugins::printing {

struct PrintJob {
    QByteArray bytes; // the document, or
    QString path; // its file
    QString jobName;
    QString printer; // empty: into a PDF file in the save folder
};

// Rendering and printing. They live in a library of their own beside the plugin (Qt Pdf, Qt's printing and
// widgets come with it), loaded on the first call.
class PrintOutput {
public:
    virtual ~PrintOutput() = default;
    // Prints every page on a sheet of its own size; runs on a worker thread.
    virtual engine::ChannelResult print(const PrintJob& job) = 0;
    // The default printer, else the first one; empty when none is installed.
    virtual QString chosenPrinter() = 0;
    virtual QStringList printerNames() = 0;
    virtual QString defaultPrinterName() = 0;
};

// The library's file name (without prefix and suffix) and its one entry, a `PrintOutput* ()`.
inline const QString printLibraryName = QStringLiteral("mivora_plugin_printing_output");
inline constexpr char printFactorySymbol[] = "mivoraPrintOutput";

} // namespace mivora::plugins::printing
