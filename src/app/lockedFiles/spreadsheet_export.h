#pragma once

#include <QCoro/QCoroTask>

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The spreadsheet export: one sheet "Sheet1" holding the rows in order (numbers as numbers, all else as text),
// written into the Downloads folder as "<base>_<1000 + random below 100000>_<y-MM-dd>.xlsx". An existing
// file is never replaced: a taken name draws another number. The base name is cleaned here, so no caller can
// move the file out of the folder.
namespace api_utils {

// Writes the workbook and shows "File Saved : " + path; the busy flag is set meanwhile. Never fails to the
// caller: a failure shows the warning "File Not Saved". The path written, or nothing.
QCoro::Task<std::optional<QString>> saveXlsx(QVariantList rows, QString baseName);

// The base name as it goes into the file name: separators, drive colons, characters that no file system
// takes and control characters become "_", leading and trailing dots and blanks go, at most
// `maxBaseNameBytes` bytes of UTF-8 stay; an empty result is "export".
QString cleanBaseName(const QString& baseName);
inline constexpr int maxBaseNameBytes = 120;

// The workbook alone, created exclusively at `path`; false when the file exists or cannot be written.
bool writeXlsx(const QVariantList& rows, const QString& path);

// Test seams: the folder (empty: the user's Downloads folder) and the random draw (empty: uniform 0..99999).
void setDownloadsFolder(const QString& folder);
void setRandomDraw(std::function<int()> draw);

} // namespace api_utils
