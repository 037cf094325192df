/*
 * Keeps replies to create requests in the clinic's SQLite table _requestKeys, so that a repeated
 * request can be answered from its row. prepareKeptReplies makes or upgrades the table and must
 * have run before the other functions use it. keepReply clears expired rows, stores the new reply
 * and then trims to the bounds; keptReply only reads. Both work on the calling thread's
 * connection, so their statements belong to whatever transaction is open there. A failed statement
 * goes to storageFailure.
 */
#include "store/clinic_store.h"

#include "store/store_sql.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace mivora::server {

namespace {

// Request keys are the member's own: the row's key is "<member>/<key>".
std::string keptReplyKey(const std::string& member, const std::string& key)
{
    // The upgrade in prepareKeptReplies takes the member back out as the text before the first
    // '/', so this form and that statement must change together.
    return member + "/" + key;
}

} // namespace

// The kept answers' table, with the member and size of each (added to a table of an older server) and the
// indexes that keep pruning and the bounds' sums from reading every row; expired answers go.
void prepareKeptReplies(QSqlDatabase& db)
{
    exec(db,
        QStringLiteral("CREATE TABLE IF NOT EXISTS _requestKeys (requestKey TEXT PRIMARY KEY, keptAt INTEGER NOT NULL, "
                       "fingerprint TEXT NOT NULL, status INTEGER NOT NULL, reply TEXT NOT NULL, "
                       "member TEXT NOT NULL DEFAULT '', bytes INTEGER NOT NULL DEFAULT 0)"));
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so one without the later
    // columns is found by asking for "member".
    QSqlQuery columns(db);
    if (!columns.exec(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('_requestKeys') WHERE name = 'member'")))
        storageFailure(columns.lastError());
    if (columns.next() && columns.value(0).toInt() == 0) {
        exec(db, QStringLiteral("ALTER TABLE _requestKeys ADD COLUMN member TEXT NOT NULL DEFAULT ''"));
        exec(db, QStringLiteral("ALTER TABLE _requestKeys ADD COLUMN bytes INTEGER NOT NULL DEFAULT 0"));
        // Rows already there get their member and size from their own texts, since the defaults
        // would leave them out of every member's sum and count them as 0 bytes. The casts to BLOB
        // make length() count bytes instead of characters.
        exec(db,
            QStringLiteral("UPDATE _requestKeys SET member = substr(requestKey, 1, instr(requestKey, '/') - 1), "
                           "bytes = length(CAST(requestKey AS BLOB)) + length(fingerprint) + length(CAST(reply AS "
                           "BLOB))"));
    }
    // The indexes name "member" and "bytes", so they can only be made once both columns exist.
    exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS _requestKeysByAge ON _requestKeys (keptAt, bytes)"));
    exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS _requestKeysByMember ON _requestKeys (member, keptAt, bytes)"));
    QSqlQuery prune(db);
    prune.prepare(QStringLiteral("DELETE FROM _requestKeys WHERE keptAt < ?"));
    prune.addBindValue(QDateTime::currentSecsSinceEpoch() - ClinicStore::keptReplySeconds);
    if (!prune.exec())
        storageFailure(prune.lastError());
}

namespace {

// Drops the oldest kept answers of the member (all of the clinic's when `member` is null) until at most
// `replies` of them take at most `bytes`.
void trimKeptReplies(QSqlDatabase& db, const std::string* member, std::int64_t replies, std::int64_t bytes)
{
    const QString scope = member ? QStringLiteral(" WHERE member = ?") : QString();
    QSqlQuery sum(db);
    sum.prepare(QStringLiteral("SELECT COUNT(*), TOTAL(bytes) FROM _requestKeys") + scope);
    if (member)
        sum.addBindValue(toQString(*member));
    if (!sum.exec() || !sum.next())
        storageFailure(sum.lastError());
    std::int64_t count = sum.value(0).toLongLong();
    auto total = static_cast<std::int64_t>(sum.value(1).toDouble());
    if (count <= replies && total <= bytes)
        return;
    QSqlQuery oldest(db);
    oldest.setForwardOnly(true);
    // keptAt counts whole seconds, so several answers may share one; rowid then decides which goes
    // first.
    oldest.prepare(QStringLiteral("SELECT requestKey, bytes FROM _requestKeys") + scope
        + QStringLiteral(" ORDER BY keptAt, rowid"));
    if (member)
        oldest.addBindValue(toQString(*member));
    if (!oldest.exec())
        storageFailure(oldest.lastError());
    QStringList gone;
    // With bounds of 3 replies and 100 bytes, rows of 40, 50 and 30 bytes (oldest first) total
    // 120: the first goes, 80 remain and the loop stops.
    while ((count > replies || total > bytes) && oldest.next()) {
        gone.push_back(oldest.value(0).toString());
        total -= oldest.value(1).toLongLong();
        --count;
    }
    // The read is ended before the deletes, which would otherwise change the table under an open
    // cursor.
    oldest.finish();
    QSqlQuery drop(db);
    drop.prepare(QStringLiteral("DELETE FROM _requestKeys WHERE requestKey = ?"));
    for (const QString& key : gone) {
        drop.bindValue(0, key);
        if (!drop.exec())
            storageFailure(drop.lastError());
    }
}

} // namespace

std::optional<ClinicStore::KeptReply> ClinicStore::keptReply(const std::string& member, const std::string& key) const
{
    QSqlDatabase db = connections_.get();
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("SELECT fingerprint, status, reply FROM _requestKeys WHERE requestKey = ? AND keptAt >= ?"));
    query.addBindValue(toQString(keptReplyKey(member, key)));
    // Expired rows stay in the table until the next prune, so the age is tested here too, with the
    // same cutoff: a row exactly keptReplySeconds old still counts.
    query.addBindValue(QDateTime::currentSecsSinceEpoch() - keptReplySeconds);
    if (!query.exec())
        storageFailure(query.lastError());
    if (!query.next())
        return std::nullopt;
    return KeptReply{
        query.value(0).toString().toStdString(), query.value(1).toInt(), query.value(2).toString().toStdString()};
}

void ClinicStore::keepReply(
    const std::string& member, const std::string& key, const KeptReply& reply, const KeptReplyBounds& bounds)
{
    QSqlDatabase db = connections_.get();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QSqlQuery prune(db);
    prune.prepare(QStringLiteral("DELETE FROM _requestKeys WHERE keptAt < ?"));
    prune.addBindValue(now - keptReplySeconds);
    if (!prune.exec())
        storageFailure(prune.lastError());
    const std::string rowKey = keptReplyKey(member, key);
    const auto bytes = static_cast<std::int64_t>(rowKey.size() + reply.fingerprint.size() + reply.text.size());
    // An answer over a byte bound has to stop here: as the newest row it would go last in the
    // trim, after every older answer had been dropped for it.
    if (bounds.memberReplies < 1 || bounds.clinicReplies < 1 || bytes > bounds.memberBytes
        || bytes > bounds.clinicBytes)
        return;
    QSqlQuery query(db);
    // OR REPLACE lets a key that is already kept take the new answer, and its time starts again
    // from now.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO _requestKeys (requestKey, keptAt, fingerprint, status, reply, "
                                 "member, bytes) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(toQString(rowKey));
    query.addBindValue(now);
    query.addBindValue(toQString(reply.fingerprint));
    query.addBindValue(reply.status);
    query.addBindValue(toQString(reply.text));
    query.addBindValue(toQString(member));
    query.addBindValue(static_cast<qint64>(bytes));
    if (!query.exec())
        storageFailure(query.lastError());
    // The member's own oldest answers go first, which lowers the clinic's sums before other
    // members' answers are considered.
    trimKeptReplies(db, &member, bounds.memberReplies, bounds.memberBytes);
    trimKeptReplies(db, nullptr, bounds.clinicReplies, bounds.clinicBytes);
}

} // namespace mivora::server
