// A small application library for the engine's C interface test: it notes what its entry saw, hangs a key
// filter of its own on the window (as the application does) and shows probe.qml from its data folder. With the
// argument "--busy-worker" it also starts a worker on the global pool that runs this library's code for 3 s.

#include <mivora/engine.h>

#include <QDir>
#include <QEvent>
#include <QQuickWindow>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <atomic>

#include <cstring>

namespace {

// A child of the window whose code lives in this library: the window must not outlive the library with it.
class ProbeKeyFilter : public QObject {
public:
    explicit ProbeKeyFilter(QObject* window)
        : QObject(window)
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++keys;
        return false;
    }
    int keys = 0;
};

} // namespace

extern "C" {
Q_DECL_EXPORT int probeEntryRuns = 0;
Q_DECL_EXPORT bool probePluginSeen = false; // "probe/echo" answered when the entry ran
Q_DECL_EXPORT char probeArguments[256] = {}; // the entry arguments, joined by "|"
Q_DECL_EXPORT std::atomic<bool> probeWorkerDone{false}; // the busy worker has finished

Q_DECL_EXPORT int mivoraAppEntry(mivora::engine::AppContext* context)
{
    ++probeEntryRuns;
    probePluginSeen = context->channels().hasHandler(QStringLiteral("probe/echo"));
    const QByteArray joined = context->startup().entryArguments.join(QLatin1Char('|')).toUtf8();
    std::strncpy(probeArguments, joined.constData(), sizeof probeArguments - 1);
    if (context->startup().entryArguments.contains(QStringLiteral("--busy-worker"))) {
        QThreadPool::globalInstance()->start([] {
            QThread::msleep(3000);
            probeWorkerDone = true;
        });
    }
    QQuickWindow& window = context->window();
    window.installEventFilter(new ProbeKeyFilter(&window));
    const QString root = QDir(context->startup().dataFolder).filePath(QStringLiteral("probe.qml"));
    return context->setRoot(QUrl::fromLocalFile(root), nullptr) ? 0 : 1;
}
}
