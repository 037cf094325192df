#pragma once

#include "rules/models.h"

#include <QSqlDatabase>
#include <QString>

class QSqlError;

namespace mivora::server {

// The clinic database's SQL helpers (clinic_store.cpp) and its kept answers' table (kept_replies.cpp).
QString tableName(Model model);
[[noreturn]] void storageFailure(const QSqlError& error);
void exec(QSqlDatabase& db, const QString& statement);
void prepareKeptReplies(QSqlDatabase& db);

} // namespace mivora::server
