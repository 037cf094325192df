#pragma once

#include <QCoro/QCoroTask>

namespace dynamic_utils {
// The local sign-out: ends the sign-in for the REST client, erases the main store, sets the progress-button state
// to "idle", resets the dashboard to its first screen and replaces every page with the splash page. Nothing is
// sent to the server.
void localLogoutAction();
} // namespace dynamic_utils
