/*
 * Gives each thread its own named SQLite connection to one file. get() builds the name from the
 * prefix and a number kept per thread, and adds, opens and sets up the connection when Qt does not
 * know that name yet. Names are noted twice: per thread, for closeThreadConnections(), and per
 * object under the mutex, for the destructor.
 */
#include "store/sql_connections.h"

#include "base/api_error.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace mivora::server {

namespace {

// Counts up and is not reused while the process runs, so a new thread cannot inherit an ended
// thread's connection name.
std::atomic<quint64> nextThreadNumber{0};

struct ThreadState {
    quint64 number = ++nextThreadNumber;
    // Holds names from every SqlConnections object the thread used, which is why
    // closeThreadConnections() can be static.
    std::vector<QString> names;
};

ThreadState& threadState()
{
    thread_local ThreadState state;
    return state;
}

} // namespace

SqlConnections::SqlConnections(QString prefix, QString filePath, Prepare prepare)
    : prefix_(std::move(prefix))
    , filePath_(std::move(filePath))
    , prepare_(std::move(prepare))
{
}

SqlConnections::~SqlConnections()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const QString& name : names_) {
        // Threads that closed their own connections leave their names in names_, so these are
        // skipped.
        if (!QSqlDatabase::contains(name))
            continue;
        {
            // The handle must go out of scope before removeDatabase, which expects no copy of the
            // connection to be in use.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid() && db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QSqlDatabase SqlConnections::get()
{
    ThreadState& thread = threadState();
    // Names are shared across the process, so objects for different files need different prefixes.
    const QString name = prefix_ + QLatin1Char('@') + QString::number(thread.number);
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(filePath_);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        names_.push_back(name);
    }
    thread.names.push_back(name);
    if (!db.open()) {
        qWarning("clinic_server: storage failure: %s", qPrintable(db.lastError().text()));
        throwServerError("Storage Failure");
    }
    QSqlQuery query(db);
    // The busy timeout comes first so that the switch to WAL, which may need a lock, waits up to
    // 10 seconds for it.
    for (const char* statement :
        {"PRAGMA busy_timeout=10000", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        if (!query.exec(QString::fromLatin1(statement))) {
            qWarning("clinic_server: storage failure: %s", qPrintable(query.lastError().text()));
            throwServerError("Storage Failure");
        }
    }
    if (prepare_)
        prepare_(db);
    return db;
}

void SqlConnections::closeThreadConnections()
{
    ThreadState& thread = threadState();
    for (const QString& name : thread.names) {
        if (!QSqlDatabase::contains(name))
            continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid() && db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    thread.names.clear();
}

} // namespace mivora::server
