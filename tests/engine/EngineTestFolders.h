#pragma once

#include "testing/AudioFixtures.h"
#include "testing/TestSandbox.h"

#include <gtest/gtest.h>
#include <string>

// Points the app's folders (temporary, home, Documents) at a fresh sandbox
// for each test, whatever the environment the test runs in.
class EngineTest : public ::testing::Test {
protected:
    lumora::foundation::Url scratch(const std::string& name) const { return folder_.url(name); }

private:
    lumora::testing::TestSandbox folder_{lumora::testing::TestSandbox::Home::Inside};
};
