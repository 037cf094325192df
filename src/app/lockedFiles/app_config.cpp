/*
 * Holds the two server bases in function-local statics. Each starts from the environment or the
 * build settings and is handed out by reference, so what a setter stores is what the getters and
 * apiUrl read next.
 */
#include "app_config.h"

#include "build_settings.h"

namespace app_config {

namespace {

QString withSlash(QString base)
{
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString fromEnvironment(const char* variable, const char* fallback)
{
    // A variable that is unset, empty or only blanks falls back to the build setting.
    const QString value = qEnvironmentVariable(variable).trimmed();
    return withSlash(value.isEmpty() ? QString::fromUtf8(fallback) : value);
}

QString& api()
{
    static QString base = fromEnvironment("MIVORA_API_BASE", build_settings::apiBase);
    return base;
}

QString& media()
{
    static QString base = fromEnvironment("MIVORA_MEDIA_BASE", build_settings::mediaBase);
    return base;
}

} // namespace

QString apiBase()
{
    return api();
}

QString mediaBase()
{
    return media();
}

QUrl apiUrl(const QString& operationPath)
{
    return QUrl(api() + QStringLiteral("tarnWell/_api/") + operationPath);
}

void setApiBase(const QString& base)
{
    api() = withSlash(base);
}

void setMediaBase(const QString& base)
{
    media() = withSlash(base);
}

} // namespace app_config
