#include "spreadsheet_export.h"

#include "banner_service.h"
#include "controller_registry.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "spreadsheet_writer.h"

#include <mivora/library_loader.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <string>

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

// The writer, loaded on the first export; nullptr when its library cannot be loaded.
SpreadsheetWriter* spreadsheetWriter()
{
    static const int anchor = 0;
    static SpreadsheetWriter* const writer = mivora::engine::loadInterfaceBeside<SpreadsheetWriter>(
        &anchor, api_utils::spreadsheetLibraryName, api_utils::spreadsheetFactorySymbol, "spreadsheet export");
    return writer;
}

// Characters that would name another folder or drive, or that a file system refuses in a name.
bool unsafeInName(char32_t c)
{
    switch (c) {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
        return true;
    default:
        break;
    }
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Dots and blanks at either end: ".." and "." name folders, and some systems drop trailing ones.
bool trimmedAtEnds(char32_t c)
{
    return c == U'.' || QChar::isSpace(c);
}

} // namespace

namespace api_utils {

QString cleanBaseName(const QString& baseName)
{
    std::u32string points;
    for (const char32_t c : baseName.toUcs4())
        points.push_back(unsafeInName(c) ? U'_' : c);
    const auto trim = [&points] {
        while (!points.empty() && trimmedAtEnds(points.back()))
            points.pop_back();
        std::size_t start = 0;
        while (start < points.size() && trimmedAtEnds(points[start]))
            ++start;
        points.erase(0, start);
    };
    trim();
    // Whole characters only, within the byte budget (file names are limited in bytes).
    std::size_t bytes = 0;
    std::size_t kept = 0;
    for (; kept < points.size(); ++kept) {
        const char32_t c = points[kept];
        const std::size_t size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + size > static_cast<std::size_t>(maxBaseNameBytes))
            break;
        bytes += size;
    }
    points.resize(kept);
    trim();
    if (points.empty())
        return u"export"_s;
    return QString::fromUcs4(points.data(), static_cast<qsizetype>(points.size()));
}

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
    SpreadsheetWriter* writer = spreadsheetWriter();
    if (!writer || !writer->writeSheet(rows, path)) {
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
    const QString base = cleanBaseName(baseName);
    if (folder.exists() || QDir().mkpath(folder.path())) {
        const QString day = date_time_handler::myTodayDate();
        for (int attempt = 0; attempt < maxDraws && !written; ++attempt) {
            const QString name = base + u'_' + QString::number(1000 + drawNumber()) + u'_' + day + u".xlsx"_s;
            const QString path = folder.absoluteFilePath(name);
            if (QFileInfo(path).absolutePath() != folder.absolutePath())
                break;
            if (QFile::exists(path))
                continue;
            if (writeXlsx(rows, path))
                written = path;
            else if (!QFile::exists(path))
                break; // not a name clash: the folder refuses writes
        }
    }
    if (written)
        common_widgets::myMaterialBanner(u"File Saved : "_s + QDir::toNativeSeparators(*written));
    else
        common_widgets::myMaterialBanner(u"File Not Saved"_s, u"warning");
    if (global)
        global->setSaving(false);
    co_return written;
}

} // namespace api_utils
