/*
 * Keeps one process-wide provider, guarded by a mutex, that builds compose sheets; until one is
 * installed no sheet is made and no service counts as available. A sheet only collects the images
 * added to it.
 */
#include "kits/ComposeSheet.h"

#include <mutex>

namespace lumora::kits {

namespace {

std::mutex providerMutex;

ComposeSheet::Provider& installedProvider() {
    static ComposeSheet::Provider provider;
    return provider;
}

// The provider is copied under the lock and called after it is released, so a provider that calls
// setProvider does not deadlock.
ComposeSheet::Provider currentProvider() {
    std::lock_guard lock(providerMutex);
    return installedProvider();
}

} // namespace

void ComposeSheet::setProvider(Provider provider) {
    std::lock_guard lock(providerMutex);
    installedProvider() = std::move(provider);
}

std::shared_ptr<ComposeSheet>
ComposeSheet::composeViewControllerForServiceType(ComposeServiceType type) {
    auto provider = currentProvider();
    return provider ? provider(type) : nullptr;
}

// Availability is found by building a sheet and dropping it.
bool ComposeSheet::isAvailableForServiceType(ComposeServiceType type) {
    return composeViewControllerForServiceType(type) != nullptr;
}

ComposeSheet::ComposeSheet(ComposeServiceType type) : type_(type) {}

bool ComposeSheet::addImage(const gfx::Image& image) {
    if (image.isEmpty())
        return false;
    images_.push_back(image);
    return true;
}

} // namespace lumora::kits
