#pragma once

#include <QString>

// Why a load failed, as the view that stands in for its rows tells it: a connection that failed (refused, cut,
// timed out) is a network error; anything else (an error page, a refusal, an unreadable reply) is told with the
// text of the banner the failure raised.
struct LoadFailure {
    bool connection = true;
    QString text;

    friend bool operator==(const LoadFailure&, const LoadFailure&) = default;
};
