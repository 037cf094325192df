/*
 * Starts a timer once the page is ready and replaces the splash when it fires, unless the page has
 * closed by then.
 */
#include "splash_controller.h"

#include "app_pages.h"
#include "session_utils.h"

using namespace Qt::StringLiterals;

void SplashController::onInit()
{
    poweredBy_ = u"Pellary Works"_s;
    emit poweredByChanged();
    Controller::onInit();
}

void SplashController::onReady()
{
    Controller::onReady();
    wait_ = mivora::TimerSource::current().singleShot(wait, this, [this] {
        if (isClosed())
            return;
        // The login state is read when the wait ends, not when it starts.
        Navigator::instance().replace(common_utils::isLoggedIn() ? u"/dashboard"_s : u"/walkthrough"_s);
    });
}

void SplashController::onClose()
{
    wait_.stop();
    Controller::onClose();
}
