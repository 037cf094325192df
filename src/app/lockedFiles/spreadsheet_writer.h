#pragma once

#include <QString>
#include <QVariantList>

// The workbook writer (libxlsxwriter). It lives in a library of its own in the data folder, loaded on the
// first export.
class SpreadsheetWriter {
public:
    virtual ~SpreadsheetWriter() = default;
    // One sheet "Sheet1" holding the rows (each a list of cells) in order: numbers as numbers, all else as text,
    // null cells empty. Writes the file at `path`, which exists and is empty; false when the workbook fails.
    virtual bool writeSheet(const QVariantList& rows, const QString& path) = 0;
};

namespace api_utils {

// The library's file name (without prefix and suffix) and its one entry, a `SpreadsheetWriter* ()`.
inline const QString spreadsheetLibraryName = QStringLiteral("mivora_spreadsheet");
inline constexpr char spreadsheetFactorySymbol[] = "mivoraSpreadsheetWriter";

} // namespace api_utils
