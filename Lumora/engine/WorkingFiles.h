#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumora::foundation {
class FileLock;
class Url;
} // namespace lumora::foundation

namespace lumora {

// One step's turn at the fixed-name working files in the temporary folder
// and Documents ("outputvideo.mp4", "out.m4a", "newVideo.mp4",
// "mergedVideo.mp4"...): a run in this process or in another copy of the
// app under the same home would overwrite them halfway through this one, so
// the steps that write them take turns. The turn lasts until release() or
// until the last holder lets go.
class WorkingFiles {
public:
    // Waits on the calling thread for the turn. When the lock cannot be
    // taken the step runs anyway, after a line naming `step` in the log.
    [[nodiscard]] static std::shared_ptr<WorkingFiles> take(const std::string& step);
    // Waits on a global-queue thread, never the caller's, and runs `work`
    // there with the turn.
    static void whenFree(const std::string& step,
                         std::function<void(std::shared_ptr<WorkingFiles>)> work);

    // Ends the turn; later calls do nothing.
    void release();

    // Removes what runs that were killed left in the app's folders: the
    // hidden files written beside a final one, never a finished file or
    // another name, never through a link. The settings folder always; the
    // temporary folder and Documents only while no step of another copy of
    // the app is at work there (a finished part may be about to take its
    // name). Returns how many files went.
    static size_t removeStaleFiles();

    // The working file of that name in the temporary folder.
    static foundation::Url temporaryFile(const std::string& name);
    // Which of `files` the input is, however it is named (through a link,
    // spelled another way); nothing when it is none of them. A step that
    // would remove or replace that file while it reads it refuses it.
    static std::optional<foundation::Url> oneOf(const foundation::Url& input,
                                                const std::vector<foundation::Url>& files);

    explicit WorkingFiles(std::unique_ptr<foundation::FileLock> lock);
    ~WorkingFiles();
    WorkingFiles(const WorkingFiles&) = delete;
    WorkingFiles& operator=(const WorkingFiles&) = delete;

private:
    std::mutex mutex_;
    std::unique_ptr<foundation::FileLock> lock_;
};

} // namespace lumora
