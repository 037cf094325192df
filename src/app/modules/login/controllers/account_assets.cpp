#include "account_assets.h"

#include "app_environment.h"
#include "asset_image_provider.h"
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
    // Through the data folder's picture reader: read in its own format only.
    return AssetImageProvider::urlOf(common_utils::splashImage());
}

QUrl AccountAssets::asset(const QString& relativePath) const
{
    return AppEnvironment::instance().assetUrl(relativePath);
}
