#pragma once

// What the uploaded files of each clinic take on disk, kept as a running total: counted from the clinic's media
// folders once, then moved by every file stored or removed, so an upload costs the same however many files the
// clinic holds.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace mivora::server {

class ClinicRegistry;

class MediaSpace {
public:
    explicit MediaSpace(const ClinicRegistry& clinics);

    // What a file takes on disk: its allocated blocks (0 when it is gone).
    static qint64 diskBytes(const QString& path);

    // Stores `data` as `fileName` in the clinic's `folder` when it fits in `quota` with the clinic's other files,
    // a new file counted as its size rounded up to the folder's block size; false (nothing written) otherwise.
    // ServerError when the file cannot be written.
    bool store(const std::string& dbName, const std::string& folder, const std::string& fileName,
        const QByteArray& data, qint64 quota);
    // Removes a file of the clinic and stops counting it.
    void remove(const std::string& dbName, const std::string& folder, const std::string& fileName);
    // Removes the clinic's files that no name in `named` holds and that were written more than `minimumAge` ago
    // (an upload whose record is still being filled in is younger); at most once a minute per clinic. How many
    // files it removed.
    std::size_t sweep(const std::string& dbName, const std::set<std::string>& named, std::chrono::seconds minimumAge);

    // The bytes the clinic's files take, as counted.
    qint64 used(const std::string& dbName);

private:
    qint64& usedLocked(const std::string& dbName);

    const ClinicRegistry& clinics_;
    std::mutex mutex_;
    std::unordered_map<std::string, qint64> used_;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> lastSweep_;
};

} // namespace mivora::server
