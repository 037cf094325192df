#pragma once

#include "project_constants.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <string>

// Accessors of the two local stores. Each finds its container by name on every call, so every caller sees
// the same in-memory values.
namespace common_utils {

using StoreValue = nlohmann::ordered_json;

std::optional<StoreValue> getMyStorage(const std::string& key);
void setMyStorage(const std::string& key, StoreValue value);
// Writes only when the key is absent in the named container (the main store by default).
void setMyStorageIfNull(const std::string& key, StoreValue value,
                        const QString& storeKey = project_constants::mainStore);
std::optional<StoreValue> getStyleStorage(const std::string& key);
void setStyleStorage(const std::string& key, StoreValue value);
// True only when the stored value is exactly the boolean true.
bool styleFlag(const std::string& key);

// The logo asset for the current theme: "assets/images/logoDark.png" or "assets/images/logo.png".
QString splashImage();

} // namespace common_utils

namespace dynamic_utils {
// The four display defaults, in this order, where absent: "isDarkMode" true, "isSecondLanguage" false,
// "showDesktopSideBar" true, "isFirstLaunch" true.
void setupDefaultStyleStorage();
} // namespace dynamic_utils
