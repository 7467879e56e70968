/*
 * Gives the process one shared platform settings store, built on first use from platform.json in
 * the file manager's configuration directory, and reads the store-page address out of any settings
 * store.
 */
#include "services/PlatformSettings.h"

#include "foundation/FileManager.h"

namespace lumora::services {

foundation::UserDefaults& PlatformSettings::shared() {
    static foundation::UserDefaults settings(
        foundation::FileManager::defaultManager().configurationDirectory().appendingPathComponent(
            "platform.json"));
    return settings;
}

std::string PlatformSettings::storePageAddress(const foundation::UserDefaults& settings) {
    return settings.stringForKey(storePageAddressKey).value_or(defaultStorePageAddress);
}

} // namespace lumora::services
