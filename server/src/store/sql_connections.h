#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

namespace mivora::server {

// One SQLite connection per thread to one database file (a Qt connection may only be used by the thread that
// opened it). Each is opened on the thread's first use, in WAL mode with a busy wait, then `prepare` runs on
// it. Worker threads call closeThreadConnections() before they end; the owner removes what is left.
class SqlConnections {
public:
    using Prepare = std::function<void(QSqlDatabase&)>;

    SqlConnections(QString prefix, QString filePath, Prepare prepare = {});
    ~SqlConnections();
    SqlConnections(const SqlConnections&) = delete;
    SqlConnections& operator=(const SqlConnections&) = delete;

    // The calling thread's open connection; throws ServerError "Storage Failure" when it cannot be opened.
    QSqlDatabase get();

    // Closes and removes every connection the calling thread opened.
    static void closeThreadConnections();

private:
    QString prefix_;
    QString filePath_;
    Prepare prepare_;
    std::mutex mutex_;
    std::vector<QString> names_;
};

} // namespace mivora::server
