#pragma once

#include "foundation/Url.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumora::testing {

// A fresh folder under the temporary folder for a test's files, removed
// with everything in it. With Home::Inside, HOME and the XDG data, config and
// cache folders point at folders inside it while it lives (so nothing
// touches the real home), and so does TMPDIR; all get their earlier values
// back afterwards.
class TestSandbox {
public:
    enum class Home { Kept, Inside };

    explicit TestSandbox(Home home = Home::Kept);
    ~TestSandbox();
    TestSandbox(const TestSandbox&) = delete;
    TestSandbox& operator=(const TestSandbox&) = delete;

    const std::string& path() const { return path_; }
    // A file (or folder) of that name inside the sandbox.
    foundation::Url url(const std::string& name) const;

    // The whole test program's sandbox, with the home inside.
    static TestSandbox& program();

private:
    void pointHomeInside();

    std::string path_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

// Every test program gets its own while it starts, before anything reads
// HOME, the XDG folders or TMPDIR (tests/ProgramSandbox.cpp is in each).
inline const bool programSandboxReady = !TestSandbox::program().path().empty();

} // namespace lumora::testing
