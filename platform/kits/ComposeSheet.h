#pragma once

#include "gfx/Image.h"
#include "ui/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace lumora::kits {

enum class ComposeServiceType { Facebook, Twitter };

// A sheet for posting to a social service. The desktop has no posting
// services of its own, so none is available and no sheet is made unless a
// service provider has been installed.
class ComposeSheet : public ui::ViewController {
public:
    // Makes the sheet for a service, or nothing when it has none.
    using Provider = std::function<std::shared_ptr<ComposeSheet>(ComposeServiceType)>;

    static void setProvider(Provider provider);
    static std::shared_ptr<ComposeSheet>
    composeViewControllerForServiceType(ComposeServiceType type);
    static bool isAvailableForServiceType(ComposeServiceType type);

    explicit ComposeSheet(ComposeServiceType type);

    ComposeServiceType serviceType() const { return type_; }
    // False for a picture without pixels.
    bool addImage(const gfx::Image& image);
    const std::vector<gfx::Image>& images() const { return images_; }

private:
    ComposeServiceType type_;
    std::vector<gfx::Image> images_;
};

} // namespace lumora::kits
