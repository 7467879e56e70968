#pragma once

#include "testing/AudioFixtures.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

// Points the app's folders (temporary, home, Documents) at a fresh scratch
// folder for each test, whatever the environment the test runs in.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        remember("XDG_CACHE_HOME", cache_);
        remember("XDG_DATA_HOME", data_);
        setenv("XDG_CACHE_HOME", (folder_.path() + "/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder_.path() + "/data").c_str(), 1);
    }
    void TearDown() override {
        restore("XDG_CACHE_HOME", cache_);
        restore("XDG_DATA_HOME", data_);
    }

    lumora::foundation::Url scratch(const std::string& name) const { return folder_.url(name); }

private:
    static void remember(const char* name, std::optional<std::string>& into) {
        const char* value = std::getenv(name);
        into = value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    lumora::testing::ScratchFolder folder_;
    std::optional<std::string> cache_;
    std::optional<std::string> data_;
};
