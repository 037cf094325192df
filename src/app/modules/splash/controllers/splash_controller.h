#pragma once

#include "controller.h"
#include "timer_source.h"

// The first page of every run: shows the logo for 3 s, then opens the dashboard when a token is stored, the
// walkthrough otherwise.
class SplashController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString poweredBy READ poweredBy NOTIFY poweredByChanged)
public:
    static constexpr std::chrono::milliseconds wait{3000};

    SplashController() = default;

    void onInit() override;
    void onReady() override;
    void onClose() override;

    QString poweredBy() const { return poweredBy_; }

signals:
    void poweredByChanged();

private:
    QString poweredBy_;
    // Stopped when the page leaves, so a splash that was replaced never moves the pages.
    mivora::TimerHandle wait_;
};
