// The copies of documents staged for the system's PDF program: removed once old, when the owner goes, and
// earlier runs' old copies swept on first use.

#include "staged_documents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace mivora::testing {
namespace {

using plugins::printing::StagedDocuments;

QString makeFile(const QString& folder, const QString& name, const QDateTime& modified = {})
{
    QFile file(QDir(folder).filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4");
    file.flush();
    if (modified.isValid()) {
        EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    return file.fileName();
}

TEST(StagedDocuments, FirstUseSweepsEarlierRunsOldCopiesOnly)
{
    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("Mivora documents"));
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString old = makeFile(folder, QStringLiteral("slip.pdf"), now.addSecs(-3600));
    const QString recent = makeFile(folder, QStringLiteral("bill.pdf"), now.addSecs(-60));
    const QString other = makeFile(folder, QStringLiteral("notes.txt"), now.addSecs(-3600));

    StagedDocuments documents(folder);
    EXPECT_EQ(documents.prepare(now), folder);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent)) << "another run's copy may still be read";
    EXPECT_TRUE(QFile::exists(other));

    // Swept once: a copy that grows old later is this run's to remove, not the sweep's.
    const QString later = makeFile(folder, QStringLiteral("later.pdf"), now.addSecs(-3600));
    documents.prepare(now);
    EXPECT_TRUE(QFile::exists(later));
}

TEST(StagedDocuments, ThisRunsCopiesGoWhenOldAndAllWhenTheOwnerGoes)
{
    QTemporaryDir root;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QString first;
    QString second;
    QString third;
    {
        StagedDocuments documents(root.path());
        first = makeFile(documents.prepare(start), QStringLiteral("a.pdf"));
        documents.add(first, start);
        second = makeFile(root.path(), QStringLiteral("b.pdf"));
        documents.add(second, start.addSecs(5 * 60));
        EXPECT_EQ(documents.count(), 2);

        third = makeFile(root.path(), QStringLiteral("c.pdf"));
        documents.add(third, start.addSecs(11 * 60));
        EXPECT_FALSE(QFile::exists(first)) << "staged more than ten minutes before the next";
        EXPECT_TRUE(QFile::exists(second));
        EXPECT_TRUE(QFile::exists(third));
        EXPECT_EQ(documents.count(), 2);

        QFile::remove(second); // removed by someone else: forgotten without a word
    }
    EXPECT_FALSE(QFile::exists(third));
    EXPECT_TRUE(QDir(root.path()).isEmpty());
}

} // namespace
} // namespace mivora::testing
