#pragma once

#include "kits/ImagePickerInfo.h"

namespace lumora::kits {

class ImagePickerController;

// Told what the user did in the picker. The picker stays up until the
// delegate dismisses it.
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
    virtual void imagePickerControllerDidFinishPicking(ImagePickerController& picker,
                                                       const ImagePickerInfo& info) = 0;
};

} // namespace lumora::kits
