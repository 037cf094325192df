// A small application library for the engine's C interface test: it notes what its entry saw and shows
// probe.qml from its data folder.

#include <mivora/engine.h>

#include <QDir>
#include <QUrl>

#include <cstring>

extern "C" {
Q_DECL_EXPORT int probeEntryRuns = 0;
Q_DECL_EXPORT bool probePluginSeen = false; // "probe/echo" answered when the entry ran
Q_DECL_EXPORT char probeArguments[256] = {}; // the entry arguments, joined by "|"

Q_DECL_EXPORT int mivoraAppEntry(mivora::engine::AppContext* context)
{
    ++probeEntryRuns;
    probePluginSeen = context->channels().hasHandler(QStringLiteral("probe/echo"));
    const QByteArray joined = context->startup().entryArguments.join(QLatin1Char('|')).toUtf8();
    std::strncpy(probeArguments, joined.constData(), sizeof probeArguments - 1);
    const QString root = QDir(context->startup().dataFolder).filePath(QStringLiteral("probe.qml"));
    return context->setRoot(QUrl::fromLocalFile(root), nullptr) ? 0 : 1;
}
}
