#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

namespace mivora::plugins::printing {

// A plain file name ending in ".pdf", whatever the job was called.
inline QString pdfFileName(const QString& jobName)
{
    QString base = QFileInfo(jobName).fileName();
    base.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9._ -]")));
    if (base.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        base.chop(4);
    while (base.startsWith(QLatin1Char('.')) || base.startsWith(QLatin1Char(' ')))
        base.remove(0, 1);
    base = base.left(100).trimmed();
    if (base.isEmpty())
        base = QStringLiteral("document");
    return base + QStringLiteral(".pdf");
}

// Creates a new empty file for the output, "name (2).pdf" and so on when the name is taken.
inline QString claimFile(const QString& folder, const QString& fileName)
{
    const QString base = fileName.chopped(4);
    for (int number = 1; number < 1000; ++number) {
        const QString name = number == 1 ? fileName : QStringLiteral("%1 (%2).pdf").arg(base).arg(number);
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
    }
    return {};
}

} // namespace mivora::plugins::printing
