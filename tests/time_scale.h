#pragma once

#include <QtGlobal>

#include <algorithm>

// How many times longer the tests wait for what they expect: MIVORA_TEST_TIME_SCALE (a whole number, 1 when
// unset), which a slower build's run sets. What is waited for stays the same.
inline int scaledWait(int milliseconds)
{
    static const int scale = std::max(1, qEnvironmentVariableIntValue("MIVORA_TEST_TIME_SCALE"));
    return milliseconds * scale;
}
