#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <chrono>

namespace mivora::plugins::printing {

// The copies of documents this program stages in a temporary folder for another program to read. A copy is
// removed once it is older than `keepFor` (the other program has long read it) when the next one is staged, and
// every copy when this object goes, at the latest (the channels that own it end with the program). A copy the
// other program still holds open cannot be removed then; copies of earlier runs older than `keepFor` are swept
// from the folder when it is first used.
class StagedDocuments {
public:
    static constexpr std::chrono::minutes keepFor{10};

    explicit StagedDocuments(QString folder)
        : folder_(std::move(folder))
    {
    }
    ~StagedDocuments() { removeOlderThan(QDateTime()); }
    StagedDocuments(const StagedDocuments&) = delete;
    StagedDocuments& operator=(const StagedDocuments&) = delete;

    const QString& folder() const { return folder_; }

    // The folder, made and swept of earlier runs' copies on first use; empty when it cannot be made.
    QString prepare(const QDateTime& now = QDateTime::currentDateTimeUtc())
    {
        if (!QDir().mkpath(folder_))
            return {};
        if (!swept_) {
            swept_ = true;
            const QDateTime before = now.addSecs(-std::chrono::seconds(keepFor).count());
            const QFileInfoList files = QDir(folder_).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
            for (const QFileInfo& file : files) {
                if (file.lastModified().toUTC() < before)
                    QFile::remove(file.filePath());
            }
        }
        return folder_;
    }

    // Notes a copy just staged, and removes this run's copies older than `keepFor`.
    void add(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc())
    {
        removeOlderThan(now.addSecs(-std::chrono::seconds(keepFor).count()));
        staged_.append({path, now});
    }

    // Removes this run's copies staged before `before` (every one for a null time); a copy that cannot be
    // removed yet is kept for the next try.
    void removeOlderThan(const QDateTime& before)
    {
        QList<Staged> kept;
        for (const Staged& copy : staged_) {
            const bool due = before.isNull() || copy.at < before;
            if (due && (QFile::remove(copy.path) || !QFileInfo::exists(copy.path)))
                continue;
            kept.append(copy);
        }
        staged_ = std::move(kept);
    }

    qsizetype count() const { return staged_.size(); }

private:
    struct Staged {
        QString path;
        QDateTime at;
    };
    QString folder_;
    QList<Staged> staged_;
    bool swept_ = false;
};

} // namespace mivora::plugins::printing
