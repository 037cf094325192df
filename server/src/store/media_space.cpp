/*
 * Keeps a per-clinic running total of the disk space its media files take, and stores, removes and
 * sweeps those files against it. The first call that needs a clinic's total walks its folders;
 * later ones adjust the cached figure by the blocks each file takes. One mutex covers the totals,
 * the sweep times and the file changes, so count and disk move together.
 */
#include "store/media_space.h"

#include "base/api_error.h"
#include "base/json_util.h"
#include "store/clinic_registry.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace mivora::server {

namespace {

constexpr const char* kFolders[] = {"profilePicture", "documents"};
constexpr auto kSweepInterval = std::chrono::minutes(1);

qint64 blockSize(const QString& folder)
{
    struct stat info { };
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || info.st_blksize <= 0)
        return 4096;
    return static_cast<qint64>(info.st_blksize);
}

} // namespace

MediaSpace::MediaSpace(const ClinicRegistry& clinics)
    : clinics_(clinics)
{
}

qint64 MediaSpace::diskBytes(const QString& path)
{
    struct stat info { };
    // lstat measures a symbolic link itself, not the file it points to.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // st_blocks counts units of 512 bytes, whatever st_blksize says.
    return static_cast<qint64>(info.st_blocks) * 512;
}

// The caller must hold mutex_. The returned reference stays good while other clinics are added,
// since an unordered_map keeps its elements in place when it rehashes.
qint64& MediaSpace::usedLocked(const std::string& dbName)
{
    const auto found = used_.find(dbName);
    if (found != used_.end())
        return found->second;
    qint64 total = 0;
    for (const char* folder : kFolders) {
        QDirIterator files(clinics_.mediaFolder(dbName, folder), QDir::Files | QDir::Hidden | QDir::System);
        while (files.hasNext())
            total += diskBytes(files.next());
    }
    return used_.emplace(dbName, total).first->second;
}

qint64 MediaSpace::used(const std::string& dbName)
{
    const std::lock_guard lock(mutex_);
    return usedLocked(dbName);
}

bool MediaSpace::store(const std::string& dbName, const std::string& folder, const std::string& fileName,
    const QByteArray& data, qint64 quota)
{
    const QString directory = clinics_.mediaFolder(dbName, folder);
    if (!QDir().mkpath(directory))
        throwServerError("Storage Failure");
    // One write at a time, so two uploads cannot both pass the quota.
    const std::lock_guard lock(mutex_);
    // Taken before the file is written: a first count made afterwards would already include the
    // new file, and the addition below would count it twice.
    qint64& used = usedLocked(dbName);
    const qint64 block = blockSize(directory);
    // With 4096-byte blocks, 5000 bytes give 9095 / 4096 = 2 blocks, so 8192; empty data costs 0.
    const qint64 cost = (static_cast<qint64>(data.size()) + block - 1) / block * block;
    if (used + cost > quota)
        return false;
    const QString path = QDir(directory).filePath(toQString(fileName));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so a failure throws with the
    // total unchanged and no partial file under the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throwServerError("Storage Failure");
    used += std::max(cost, diskBytes(path));
    return true;
}

void MediaSpace::remove(const std::string& dbName, const std::string& folder, const std::string& fileName)
{
    const QString path = QDir(clinics_.mediaFolder(dbName, folder)).filePath(toQString(fileName));
    const std::lock_guard lock(mutex_);
    qint64& used = usedLocked(dbName);
    // Measured before the removal, as a file that is gone measures 0.
    const qint64 size = diskBytes(path);
    if (QFileInfo(path).isFile() && QFile::remove(path))
        used = std::max<qint64>(0, used - size);
}

std::size_t MediaSpace::sweep(
    const std::string& dbName, const std::set<std::string>& named, std::chrono::seconds minimumAge)
{
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (const auto last = lastSweep_.find(dbName); last != lastSweep_.end() && now - last->second < kSweepInterval)
        return 0;
    // Noted before the walk, so a sweep that removes nothing also starts the interval.
    lastSweep_[dbName] = now;
    qint64& used = usedLocked(dbName);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minimumAge.count());
    std::size_t removed = 0;
    for (const char* folder : kFolders) {
        QDirIterator files(clinics_.mediaFolder(dbName, folder), QDir::Files);
        while (files.hasNext()) {
            const QString path = files.next();
            const QFileInfo info = files.fileInfo();
            // Names are compared without their folder, so a name in the set keeps that file in
            // both folders.
            if (named.count(info.fileName().toStdString()) > 0 || info.lastModified().toUTC() > before)
                continue;
            const qint64 size = diskBytes(path);
            if (QFile::remove(path)) {
                used = std::max<qint64>(0, used - size);
                ++removed;
            }
        }
    }
    return removed;
}

} // namespace mivora::server
