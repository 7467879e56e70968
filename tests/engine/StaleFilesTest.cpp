#include "EngineTestFolders.h"
#include "engine/WorkingFiles.h"
#include "foundation/FileManager.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace lumora;
namespace fs = std::filesystem;

// What a run that was killed leaves in the app's folders, and what must stay.
class StaleFiles : public EngineTest {
protected:
    struct Left {
        std::string path;
        bool ours;
    };

    std::vector<Left> leaveAsAKilledRunWould() const {
        auto& files = foundation::FileManager::defaultManager();
        std::string temporary = files.temporaryDirectory().path();
        std::string documents = files.documentsDirectory().path();
        std::string settings = files.configurationDirectory().path();
        std::vector<Left> left = {
            {temporary + ".outputvideo-7E44CC91.mp4", true},        // the frame reversal's movie
            {temporary + ".out-4CBD9304.m4a", true},                // the soundtrack export's
            {temporary + ".frames.spill.a1B2c3", true},             // a scratch file with a name
            {documents + "..newVideo-CE398CE6-E1A327C2.mp4", true}, // the recombination's
            {settings + ".defaults.json.a1B2c3", true},             // a settings write
            {temporary + "outputvideo.mp4", false},                 // finished files
            {documents + "newVideo.mp4", false},
            {settings + "defaults.json", false},
            {temporary + ".hidden-notes", false}, // not a name we write
        };
        for (const auto& file : left)
            std::ofstream(file.path) << "partial";
        return left;
    }
};

TEST_F(StaleFiles, StartUpRemovesOnlyWhatKilledRunsLeft) {
    auto left = leaveAsAKilledRunWould();
    EXPECT_EQ(WorkingFiles::removeStaleFiles(), 5u);
    for (const auto& file : left)
        EXPECT_EQ(fs::exists(file.path), !file.ours) << file.path;
}

TEST_F(StaleFiles, TheWorkingFoldersWaitWhileAStepIsAtWork) {
    auto left = leaveAsAKilledRunWould();
    {
        // Another copy of the app reversing: its parts are not stale.
        auto turn = WorkingFiles::take("A reversal elsewhere");
        EXPECT_EQ(WorkingFiles::removeStaleFiles(), 1u); // the settings write alone
        for (const auto& file : left) {
            if (file.path.find(".defaults.json.") == std::string::npos) {
                EXPECT_TRUE(fs::exists(file.path)) << file.path;
            }
        }
    }
    EXPECT_EQ(WorkingFiles::removeStaleFiles(), 4u);
}
