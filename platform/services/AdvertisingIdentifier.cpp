/*
 * Gives out one UUID per settings store: it is made and saved on the first read, then read back on
 * later reads.
 */
#include "services/AdvertisingIdentifier.h"

#include "foundation/Log.h"
#include "services/PlatformSettings.h"

namespace lumora::services {

AdvertisingIdentifier& AdvertisingIdentifier::shared() {
    static AdvertisingIdentifier identifier;
    return identifier;
}

foundation::Uuid AdvertisingIdentifier::advertisingIdentifier() {
    // The lock spans the read and the write, so two first calls cannot save two different
    // identifiers.
    std::lock_guard lock(mutex_);
    foundation::UserDefaults& settings = settings_ ? *settings_ : PlatformSettings::shared();
    auto stored = settings.stringForKey(PlatformSettings::advertisingIdentifierKey);
    if (stored) {
        if (auto identifier = foundation::Uuid::parse(*stored))
            return *identifier;
        // A value that does not parse is overwritten below with a fresh identifier.
        foundation::log("The stored advertising identifier is not a UUID; making a new one");
    }
    auto identifier = foundation::Uuid::make();
    settings.setString(PlatformSettings::advertisingIdentifierKey, identifier.string());
    return identifier;
}

} // namespace lumora::services
