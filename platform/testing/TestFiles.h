#pragma once

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>

namespace lumora::testing {

// A fresh folder inside the program's sandbox for one test.
std::string freshFolder();

// Writes the bytes, making the folders on the way.
void writeFile(const std::string& path, const std::string& bytes);

std::string readFile(const std::string& path);

// Waits for a value a completion delivers on another thread. The patience
// only bounds a broken run.
template <typename T> T await(std::future<T>& future) {
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the completion never came";
        return T{};
    }
    return future.get();
}

} // namespace lumora::testing
