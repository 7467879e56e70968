#pragma once

#include "foundation/UserDefaults.h"
#include "foundation/Uuid.h"

#include <mutex>

namespace lumora::services {

// A random identifier for this installation, made on first read and kept in
// the platform settings. Nothing of the user goes into it.
class AdvertisingIdentifier {
public:
    static AdvertisingIdentifier& shared();
    // Null settings: the platform settings.
    explicit AdvertisingIdentifier(foundation::UserDefaults* settings = nullptr)
        : settings_(settings) {}

    // Safe from any thread.
    foundation::Uuid advertisingIdentifier();

    AdvertisingIdentifier(const AdvertisingIdentifier&) = delete;
    AdvertisingIdentifier& operator=(const AdvertisingIdentifier&) = delete;

private:
    foundation::UserDefaults* settings_;
    std::mutex mutex_;
};

} // namespace lumora::services
