/*
 * Writes rows of variants to a one-sheet xlsx file with libxlsxwriter. The type of each cell
 * decides whether it is stored as money, a plain number or text. The workbook is built first and
 * reaches the disk when it is closed, so that last call decides the result.
 */
#include "spreadsheet_writer.h"

#include <xlsxwriter.h>

#include <QFile>

namespace {

// Booleans are not in the list, so they are written as the text "true" or "false".
bool isNumber(const QVariant& cell)
{
    switch (cell.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

class XlsxWriter : public SpreadsheetWriter {
public:
    bool writeSheet(const QVariantList& rows, const QString& path) override
    {
        const QByteArray nativePath = QFile::encodeName(path);
        lxw_workbook* workbook = workbook_new(nativePath.constData());
        if (!workbook)
            return false;
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
        // The built-in "0.00".
        lxw_format* money = workbook_add_format(workbook);
        format_set_num_format_index(money, 2);
        lxw_row_t rowIndex = 0;
        for (const QVariant& row : rows) {
            lxw_col_t column = 0;
            for (const QVariant& cell : row.toList()) {
                if (cell.metaType() == QMetaType::fromType<MoneyCell>()) {
                    // Amounts are held in paise: 12345 becomes 123.45.
                    const double rupees = static_cast<double>(cell.value<MoneyCell>().paise) / 100.0;
                    worksheet_write_number(sheet, rowIndex, column, rupees, money);
                } else if (isNumber(cell)) {
                    worksheet_write_number(sheet, rowIndex, column, cell.toDouble(), nullptr);
                } else if (cell.isValid() && !cell.isNull()) {
                    const QByteArray text = cell.toString().toUtf8();
                    worksheet_write_string(sheet, rowIndex, column, text.constData(), nullptr);
                }
                // Advances for an empty cell too, so later values stay under their own column.
                ++column;
            }
            ++rowIndex;
        }
        // Closing also frees the workbook along with its sheet and format, so none of them may be
        // used afterwards.
        return workbook_close(workbook) == LXW_NO_ERROR;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT SpreadsheetWriter* mivoraSpreadsheetWriter()
{
    static XlsxWriter writer;
    return &writer;
}
