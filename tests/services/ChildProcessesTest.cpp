#include "services/DesktopSharing.h"
#include "services/Pasteboard.h"
#include "services/ProcessRunner.h"
#include "testing/PumpUntil.h"
#include "testing/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace lumora;
namespace fs = std::filesystem;

namespace {

struct Zombie {
    pid_t pid;
    std::string name;
};

// The programs whose parent is this process, read from /proc: all of them,
// or only those that have ended and not been reaped.
std::vector<Zombie> childProcesses(bool endedOnly) {
    std::vector<Zombie> zombies;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(file, stat))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        auto close = stat.rfind(')');
        auto open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2)
            continue;
        if (parent == long(::getpid()) && (state == 'Z' || !endedOnly))
            zombies.push_back(
                {pid_t(std::atol(stat.c_str())), stat.substr(open + 1, close - open - 1)});
    }
    return zombies;
}

std::vector<Zombie> zombieChildren() {
    return childProcesses(true);
}

std::string namesOf(const std::vector<Zombie>& zombies) {
    std::string names;
    for (const Zombie& zombie : zombies)
        names += zombie.name + " ";
    return names;
}

// Stands in for xclip as the desktop runs it: its server keeps the
// clipboard until another application takes it (here after a moment),
// forked into the background unless it is asked to stay in the
// foreground. It leaves a mark once the server has ended.
void writeStandInXclip(const std::string& folder) {
    std::string script = "#!/bin/sh\n"
                         "serve() { sleep 0.2; : > \"" +
                         folder +
                         "/served\"; }\n"
                         "for argument in \"$@\"; do\n"
                         "  [ \"$argument\" = -quiet ] && { serve; exit 0; }\n"
                         "done\n"
                         "serve &\n";
    lumora::testing::writeFile(folder + "/xclip", script);
    fs::permissions(folder + "/xclip", fs::perms::owner_all);
}

// Orphans come to this process instead of the system's first one, as they
// would to a parent that never reaps them: whatever is left to them shows
// here as a zombie.
// Zombies it was left are reaped when it goes, so no other test sees them.
struct AdoptedOrphans {
    AdoptedOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~AdoptedOrphans() {
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        for (const Zombie& zombie : zombieChildren())
            ::waitpid(zombie.pid, nullptr, WNOHANG);
    }
};

// The stand-in programs' folder first on the search path while it lives.
struct SearchPathFirst {
    std::string before = std::getenv("PATH") ? std::getenv("PATH") : "";
    explicit SearchPathFirst(const std::string& folder) {
        ::setenv("PATH", (folder + ":" + before).c_str(), 1);
    }
    ~SearchPathFirst() { ::setenv("PATH", before.c_str(), 1); }
};

} // namespace

TEST(ChildProcesses, CopyLocationLeavesNoZombieOnceTheClipboardIsTaken) {
    std::string folder = lumora::testing::freshFolder();
    writeStandInXclip(folder);
    AdoptedOrphans orphans;
    SearchPathFirst path(folder);
    services::Pasteboard pasteboard(services::ProcessRunner::system());
    services::DesktopSharing sharing(services::ProcessRunner::system(), &pasteboard);
    ASSERT_TRUE(sharing.copyLocation(foundation::Url::fileUrl("/home/me/Videos/clip.mp4")));
    ASSERT_TRUE(lumora::testing::pumpUntil([&] { return fs::exists(folder + "/served"); }));
    // The runner reaps its child as soon as it ends; the patience only
    // bounds a broken run. Waiting for no child at all, since one still
    // ending is no zombie yet.
    EXPECT_TRUE(lumora::testing::pumpUntil([] { return childProcesses(false).empty(); },
                                           std::chrono::seconds(3)))
        << "left unreaped: " << namesOf(zombieChildren());
}

TEST(ChildProcesses, AHelperThatEndsAtOnceIsReaped) {
    auto runner = services::ProcessRunner::system();
    for (const char* program : {"true", "false"})
        ASSERT_TRUE(runner->start({program}));
    // Gone altogether, not merely not ended yet: a child that ended and was
    // never reaped stays a zombie for good.
    EXPECT_TRUE(lumora::testing::pumpUntil([] { return childProcesses(false).empty(); },
                                           std::chrono::seconds(3)))
        << "left: " << namesOf(childProcesses(false));
}
