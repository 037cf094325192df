#pragma once

#include <QString>
#include <QUrl>

// The server addresses: the build settings, unless MIVORA_API_BASE / MIVORA_MEDIA_BASE are set in the
// environment. The environment is read once, on first use; both bases always end with "/".
namespace app_config {

QString apiBase();
QString mediaBase();

// API base + "tarnWell/_api/" + the operation path ("common/getAll").
QUrl apiUrl(const QString& operationPath);

// Replace a base for the rest of the run (tests pointing at a server of their own).
void setApiBase(const QString& base);
void setMediaBase(const QString& base);

} // namespace app_config
