/*
 * Reads and writes values in two named JSON containers, one for the application and one for
 * display settings. Each accessor looks its container up by name and keeps no state here. Storing
 * the token also tells sign_in_session that a new sign-in has begun.
 */
#include "storage_utils.h"

#include "json_store.h"
#include "sign_in_session.h"

using mivora::JsonStore;

namespace common_utils {

std::optional<StoreValue> getMyStorage(const std::string& key)
{
    return JsonStore::container(project_constants::mainStore).value(key);
}

void setMyStorage(const std::string& key, StoreValue value)
{
    JsonStore::container(project_constants::mainStore).write(key, std::move(value));
    // Comes after the write, so the sign-in counts as running only once the token is in the store.
    if (key == "token")
        sign_in_session::tokenStored();
}

void setMyStorageIfNull(const std::string& key, StoreValue value, const QString& storeKey)
{
    JsonStore::container(storeKey).writeIfAbsent(key, std::move(value));
}

std::optional<StoreValue> getStyleStorage(const std::string& key)
{
    return JsonStore::container(project_constants::styleStore).value(key);
}

void setStyleStorage(const std::string& key, StoreValue value)
{
    JsonStore::container(project_constants::styleStore).write(key, std::move(value));
}

bool styleFlag(const std::string& key)
{
    const auto value = getStyleStorage(key);
    // The type is checked before get<bool>(), which throws on other types; a missing value, 1 or
    // "true" all give false.
    return value && value->is_boolean() && value->get<bool>();
}

QString splashImage()
{
    return styleFlag("isDarkMode") ? QStringLiteral("assets/images/logoDark.png")
                                   : QStringLiteral("assets/images/logo.png");
}

} // namespace common_utils

namespace dynamic_utils {

void setupDefaultStyleStorage()
{
    const QString& style = project_constants::styleStore;
    // Absent keys alone are written, so running this at each start keeps the user's choices.
    common_utils::setMyStorageIfNull("isDarkMode", true, style);
    common_utils::setMyStorageIfNull("isSecondLanguage", false, style);
    common_utils::setMyStorageIfNull("showDesktopSideBar", true, style);
    common_utils::setMyStorageIfNull("isFirstLaunch", true, style);
}

} // namespace dynamic_utils
