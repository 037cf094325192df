#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantList>

// A cell of money: the amount in whole paise, written as a number of rupees with a two-decimal number format, so
// the sheet holds 1489.88 as the screen shows it.
struct MoneyCell {
    qint64 paise = 0;
    friend bool operator==(const MoneyCell&, const MoneyCell&) = default;
};
Q_DECLARE_METATYPE(MoneyCell)

// The workbook writer (libxlsxwriter). It lives in a library of its own in the data folder, loaded on the
// first export.
class SpreadsheetWriter {
public:
    virtual ~SpreadsheetWriter() = default;
    // One sheet "Sheet1" holding the rows (each a list of cells) in order: numbers as numbers, money cells as
    // numbers with two decimals, all else as text, null cells empty. Writes the file at `path`, which exists and is
    // empty; false when the workbook fails.
    virtual bool writeSheet(const QVariantList& rows, const QString& path) = 0;
};

namespace api_utils {

// The library's file name (without prefix and suffix) and its one entry, a `SpreadsheetWriter* ()`.
inline const QString spreadsheetLibraryName = QStringLiteral("mivora_spreadsheet");
inline constexpr char spreadsheetFactorySymbol[] = "mivoraSpreadsheetWriter";

} // namespace api_utils
