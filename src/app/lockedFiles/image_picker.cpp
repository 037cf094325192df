/*
 * Lets a coroutine await a file choice: `pick` emits a request and suspends until `answer` emits
 * the paths, unless `chooser_` is set and supplies them directly.
 */
#include "image_picker.h"

#include <QCoro/QCoroSignal>

ImagePicker& ImagePicker::instance()
{
    static auto* picker = new ImagePicker;
    return *picker;
}

ImagePicker* ImagePicker::create(QQmlEngine*, QJSEngine*)
{
    // Otherwise the QML engine would own the shared instance and delete it with itself.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QCoro::Task<QStringList> ImagePicker::pick(bool multiple)
{
    if (chooser_) {
        QStringList chosen = chooser_(multiple);
        if (!multiple && chosen.size() > 1)
            chosen = chosen.mid(0, 1);
        co_return chosen;
    }
    // With no listener the wait below might never end; a pick during another gets an empty list.
    if (picking_ || !isSignalConnected(QMetaMethod::fromSignal(&ImagePicker::pickRequested)))
        co_return QStringList();
    picking_ = true;
    emit pickingChanged();
    emit pickRequested(multiple);
    QStringList result = co_await qCoro(this, &ImagePicker::answered);
    picking_ = false;
    emit pickingChanged();
    if (!multiple && result.size() > 1)
        result = result.mid(0, 1);
    co_return result;
}

void ImagePicker::answer(const QList<QUrl>& files)
{
    QStringList paths;
    for (const QUrl& file : files) {
        if (file.isLocalFile())
            paths.append(file.toLocalFile());
    }
    // Sent even when no local file remains, so the waiting `pick` resumes.
    emit answered(paths);
}
