#include "spreadsheet_export.h"

#include "banner_service.h"
#include "controller_registry.h"
#include "date_time_handler.h"
#include "global_controller.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

QString folderOverride;
std::function<int()> drawOverride;

// Enough fresh draws to get past any number of earlier exports of the day in practice.
constexpr int maxDraws = 1000;

QString downloadsFolder()
{
    if (!folderOverride.isEmpty())
        return folderOverride;
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

int drawNumber()
{
    return drawOverride ? drawOverride() : static_cast<int>(QRandomGenerator::global()->bounded(100000));
}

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

} // namespace

namespace api_utils {

void setDownloadsFolder(const QString& folder)
{
    folderOverride = folder;
}

void setRandomDraw(std::function<int()> draw)
{
    drawOverride = std::move(draw);
}

bool writeXlsx(const QVariantList& rows, const QString& path)
{
    // Claim the name first: an existing file is never touched.
    {
        QFile claim(path);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
    }
    const QByteArray nativePath = QFile::encodeName(path);
    lxw_workbook* workbook = workbook_new(nativePath.constData());
    if (!workbook) {
        QFile::remove(path);
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
    lxw_row_t rowIndex = 0;
    for (const QVariant& row : rows) {
        lxw_col_t column = 0;
        for (const QVariant& cell : row.toList()) {
            if (isNumber(cell)) {
                worksheet_write_number(sheet, rowIndex, column, cell.toDouble(), nullptr);
            } else if (cell.isValid() && !cell.isNull()) {
                const QByteArray text = cell.toString().toUtf8();
                worksheet_write_string(sheet, rowIndex, column, text.constData(), nullptr);
            }
            ++column;
        }
        ++rowIndex;
    }
    if (workbook_close(workbook) != LXW_NO_ERROR) {
        QFile::remove(path);
        return false;
    }
    return true;
}

QCoro::Task<std::optional<QString>> saveXlsx(QVariantList rows, QString baseName)
{
    QPointer<GlobalController> global(&ControllerRegistry::instance().find<GlobalController>());
    global->setSaving(true);
    std::optional<QString> written;
    const QDir folder(downloadsFolder());
    if (folder.exists() || QDir().mkpath(folder.path())) {
        const QString day = date_time_handler::myTodayDate();
        for (int attempt = 0; attempt < maxDraws && !written; ++attempt) {
            const QString name = baseName + u'_' + QString::number(1000 + drawNumber()) + u'_' + day + u".xlsx"_s;
            const QString path = folder.absoluteFilePath(name);
            if (QFile::exists(path))
                continue;
            if (writeXlsx(rows, path))
                written = path;
            else if (!QFile::exists(path))
                break; // not a name clash: the folder refuses writes
        }
    }
    if (written)
        common_widgets::myMaterialBanner(u"File Saved : "_s + *written);
    if (global)
        global->setSaving(false);
    co_return written;
}

} // namespace api_utils
