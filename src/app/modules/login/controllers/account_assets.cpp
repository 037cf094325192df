#include "account_assets.h"

#include "app_environment.h"
#include "storage_utils.h"
#include "theme.h"

AccountAssets::AccountAssets()
{
    connect(&Theme::instance(), &Theme::changed, this, &AccountAssets::logoChanged);
}

AccountAssets* AccountAssets::create(QQmlEngine*, QJSEngine*)
{
    return new AccountAssets;
}

QUrl AccountAssets::logo() const
{
    return asset(common_utils::splashImage());
}

QUrl AccountAssets::asset(const QString& relativePath) const
{
    return AppEnvironment::instance().assetUrl(relativePath);
}
