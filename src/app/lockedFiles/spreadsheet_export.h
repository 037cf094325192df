#pragma once

#include <QCoro/QCoroTask>

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The spreadsheet export: one sheet "Sheet1" holding the rows in order (numbers as numbers, all else as text),
// written into the Downloads folder as "<base>_<1000 + random below 100000>_<y-MM-dd>.xlsx". An existing
// file is never replaced: a taken name draws another number.
namespace api_utils {

// Writes the workbook and shows "File Saved : " + path; the busy flag is set meanwhile. Never fails to the
// caller: a failure is dropped without a banner. The path written, or nothing.
QCoro::Task<std::optional<QString>> saveXlsx(QVariantList rows, QString baseName);

// The workbook alone, created exclusively at `path`; false when the file exists or cannot be written.
bool writeXlsx(const QVariantList& rows, const QString& path);

// Test seams: the folder (empty: the user's Downloads folder) and the random draw (empty: uniform 0..99999).
void setDownloadsFolder(const QString& folder);
void setRandomDraw(std::function<int()> draw);

} // namespace api_utils
