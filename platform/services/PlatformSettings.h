#pragma once

#include "foundation/UserDefaults.h"

#include <string>

namespace lumora::services {

// The platform's own settings, apart from the app's defaults: what the user
// answered to the platform's prompts, when the review sheet was last shown,
// the advertising identifier and the store-page address. They live in
// $XDG_CONFIG_HOME/lumora/platform.json.
class PlatformSettings {
public:
    static foundation::UserDefaults& shared();

    static constexpr const char* photoLibraryAuthorizationKey = "photoLibraryAuthorization";
    static constexpr const char* trackingAuthorizationKey = "trackingAuthorization";
    static constexpr const char* advertisingIdentifierKey = "advertisingIdentifier";
    static constexpr const char* storeReviewLastShownKey = "storeReviewLastShown";
    static constexpr const char* storePageAddressKey = "storePageAddress";
    static constexpr const char* defaultStorePageAddress = "https://lumora.app/apps";

    // The page listing the maker's other apps. The text is handed back as
    // stored; callers check that it forms a URL.
    static std::string storePageAddress(const foundation::UserDefaults& settings = shared());
};

} // namespace lumora::services
