#pragma once

#include "timer_source.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <chrono>

// The floating note at the top of the window (`SnackBar`): a heading, a message and how long it stays. A new
// note takes the place of the one showing and starts its own time.
class SnackBarService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    static constexpr std::chrono::milliseconds defaultDuration{3000};
    static constexpr std::chrono::milliseconds copyNoteDuration{4000};

    static SnackBarService& instance();
    static SnackBarService* create(QQmlEngine*, QJSEngine*);

    // Shows the note now and hides it `duration` later. The heading may be empty.
    void show(const QString& heading, const QString& message, std::chrono::milliseconds duration = defaultDuration);
    // The same for QML, with the duration in milliseconds.
    Q_INVOKABLE void showFor(const QString& heading, const QString& message, int milliseconds);
    // Puts `text` on the clipboard and shows `note` (such as "Patient Info Copied") for `duration`.
    Q_INVOKABLE void copyText(const QString& text, const QString& note);
    void copyText(const QString& text, const QString& note, std::chrono::milliseconds duration);
    Q_INVOKABLE void hide();

    bool visible() const { return visible_; }
    QString heading() const { return heading_; }
    QString message() const { return message_; }

signals:
    void changed();

private:
    SnackBarService() = default;

    bool visible_ = false;
    QString heading_;
    QString message_;
    mivora::TimerHandle hideTimer_;
};
