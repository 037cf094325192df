/*
 * Holds the state of a single note and announces each change through one signal. Showing
 * overwrites the texts and sets a timer that calls hide(); hiding by hand stops that timer.
 */
#include "snack_bar_service.h"

#include <QClipboard>
#include <QGuiApplication>

SnackBarService& SnackBarService::instance()
{
    static SnackBarService* service = new SnackBarService;
    return *service;
}

SnackBarService* SnackBarService::create(QQmlEngine*, QJSEngine*)
{
    SnackBarService* service = &instance();
    // The QML engine must not delete the object, because instance() keeps handing out the same
    // pointer.
    QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    return service;
}

void SnackBarService::show(const QString& heading, const QString& message, std::chrono::milliseconds duration)
{
    heading_ = heading;
    message_ = message;
    visible_ = true;
    hideTimer_ = mivora::TimerSource::current().singleShot(duration, this, [this] { hide(); });
    emit changed();
}

void SnackBarService::showFor(const QString& heading, const QString& message, int milliseconds)
{
    show(heading, message, std::chrono::milliseconds(milliseconds));
}

void SnackBarService::copyText(const QString& text, const QString& note)
{
    copyText(text, note, copyNoteDuration);
}

void SnackBarService::copyText(const QString& text, const QString& note, std::chrono::milliseconds duration)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    show(QString(), note, duration);
}

void SnackBarService::hide()
{
    hideTimer_.stop();
    // The timer is stopped even when nothing shows, but changed() is emitted only if a note really
    // disappears.
    if (!visible_)
        return;
    visible_ = false;
    emit changed();
}
