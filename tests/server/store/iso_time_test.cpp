// Dates as forms send them, made stored date-times: the edges of the years a stored date-time can hold.

#include "base/iso_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using mivora::server::dayPart;
using mivora::server::normalizeDateTime;

TEST(IsoTime, MomentsOutsideFourDigitYearsAreRefused)
{
    struct Case {
        const char* text;
        std::optional<std::string> stored;
    };
    const std::vector<Case> cases{
        {"0001-01-01", "0001-01-01T00:00:00.000Z"},
        {"0001-01-01T00:30Z", "0001-01-01T00:30:00.000Z"},
        {"0001-01-01T01:00+01:00", "0001-01-01T00:00:00.000Z"},
        {"0001-01-01T00:30+01:00", std::nullopt}, // year 0 in UTC
        {"0001-01-01T00:59:59.999+01:00", std::nullopt},
        {"0001-01-01T00:00+23:59", std::nullopt},
        {"0001-01-01T23:00-01:00", "0001-01-02T00:00:00.000Z"},
        {"0000-12-31", std::nullopt},
        {"0000-12-31T23:30-01:00", std::nullopt},
        {"9999-12-31", "9999-12-31T00:00:00.000Z"},
        {"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"},
        {"9999-12-31T22:59-01:00", "9999-12-31T23:59:00.000Z"},
        {"9999-12-31T23:30-01:00", std::nullopt}, // year 10000 in UTC
        {"9999-12-31T01:00-23:00", std::nullopt},
        {"9999-12-31T23:59+01:00", "9999-12-31T22:59:00.000Z"},
        {"2026-03-05T00:30+05:30", "2026-03-04T19:00:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto stored = normalizeDateTime(c.text);
        EXPECT_EQ(stored, c.stored);
        // Whatever is taken has its calendar day.
        if (stored) {
            EXPECT_TRUE(dayPart(*stored).has_value());
        }
    }
}

} // namespace
