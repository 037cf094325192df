#pragma once

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivora::server {

// Stored date-times are UTC texts "yyyy-MM-ddTHH:mm:ss.zzzZ"; their text order is their time order.
std::string isoNow();
std::string isoFromDateTime(const QDateTime& time);

// A date or date-time as forms send it, made a stored date-time: "y-MM-dd" (UTC midnight), or an ISO-8601
// date-time with "T" or a blank, optional seconds and fraction, and an optional zone (none means UTC). None
// when the moment lies outside the years 0001 to 9999 in UTC.
std::optional<std::string> normalizeDateTime(std::string_view text);

// "yyyy-MM-dd" exactly.
bool isDayText(std::string_view text);

// The calendar day "yyyy-MM-dd" at the start of a stored date-time (or of a day text), if it has one.
std::optional<std::string_view> dayPart(std::string_view text);

// Today in the server's time zone as "yyyy-MM-dd".
std::string localToday();

} // namespace mivora::server
