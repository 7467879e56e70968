#pragma once

#include "foundation/Error.h"

#include <string>

namespace lumora::kits {

class VideoEditorController;

// Told how the trimmer ended. The trimmer stays up until the delegate
// dismisses it.
class VideoEditorControllerDelegate {
public:
    virtual ~VideoEditorControllerDelegate() = default;
    // `path`: the trimmed file, in the temporary folder.
    virtual void videoEditorControllerDidSave(VideoEditorController& editor,
                                              const std::string& path) = 0;
    virtual void videoEditorControllerDidFail(VideoEditorController& editor,
                                              const foundation::Error& error) = 0;
    virtual void videoEditorControllerDidCancel(VideoEditorController& editor) = 0;
};

} // namespace lumora::kits
