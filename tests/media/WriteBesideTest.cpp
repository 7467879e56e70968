/*
 * Tests that the audio writers write into a hidden file beside their target and replace the target
 * only when closing succeeds. Each writer from writers() runs in a forked child. That way it can
 * be killed with SIGKILL before closing, or be given a small RLIMIT_FSIZE to stand in for a full
 * disk, without harming the test process. The parent then checks that the older target contents
 * survive and that the folder holds only the expected names. It also checks that
 * FileManager::removeStaleWriteBesideFiles clears a leftover hidden file but leaves alone one
 * whose writer is still open.
 */
#include "foundation/FileManager.h"
#include "media/AudioFile.h"
#include "media/AudioFormat.h"
#include "media/ExtAudioFile.h"
#include "media/PcmBuffer.h"
#include "testing/TestSandbox.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace lumora;
using lumora::testing::TestSandbox;

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorting makes the listing independent of directory order. '.' sorts before letters, so a
    // hidden file comes first, ahead of targets such as "reverse.m4a".
    std::sort(names.begin(), names.end());
    return names;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Seconds of a loud, changing sound that AAC cannot squeeze much.
media::PcmBuffer noise(double seconds) {
    // Four seconds gives 176400 mono frames.
    const uint32_t frames = uint32_t(seconds * 44100);
    auto buffer = media::PcmBuffer::make(media::AudioFormat{44100, 1}, frames).value();
    (void)buffer.setFrameLength(frames);
    // A fixed seed makes the noise the same on every run.
    uint32_t state = 12345;
    for (uint32_t i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        // state >> 8 fits in 24 bits, so the cast stays non-negative. The modulo keeps 0 to 19999,
        // giving samples in [0, 1).
        buffer.floatChannelData(0)[i] = float(int32_t(state >> 8) % 20000) / 20000.0f;
    }
    return buffer;
}

// Runs `work` in a child process and returns how it ended: its exit code, or
// 128 + the signal that ended it.
int inChild(const std::function<int()>& work) {
    pid_t child = fork();
    if (child == 0)
        _exit(work());
    int status = 0;
    waitpid(child, &status, 0);
    // For example, a child ended by SIGKILL (9) reports 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The writers of a final file, each given the file and how much to write.
struct Writer {
    std::string name;
    std::string file;
    // Writes the file, runs `beforeClosing` while it is still open, then
    // completes it; whether all went well.
    std::function<bool(const foundation::Url&, const std::function<void()>& beforeClosing)> write;
};

// There are two writers. The first encodes AAC through AudioFile. The second writes linear PCM
// through ExtAudioFile into an AIFF container, under the file name given here.
std::vector<Writer> writers() {
    return {
        {"AAC", "reverse.m4a",
         [](const foundation::Url& url, const std::function<void()>& beforeClosing) {
             media::AudioSettings settings;
             settings.numberOfChannels = 1;
             settings.sampleRate = 44100;
             auto file = media::AudioFile::openForWriting(url, settings);
             if (!file || !file.value()->write(noise(4)))
                 return false;
             beforeClosing();
             return file.value()->close().ok();
         }},
        {"AIFF", "outAudio.mp3",
         [](const foundation::Url& url, const std::function<void()>& beforeClosing) {
             // The format is 44100 Hz mono linear PCM, 16-bit signed big-endian, 2 bytes a frame.
             // That matches each 32768-byte block carrying 16384 frames.
             media::AudioStreamDescription format{
                 44100.0,
                 media::AudioStreamDescription::formatLinearPcm,
                 media::AudioStreamDescription::flagIsBigEndian |
                     media::AudioStreamDescription::flagIsSignedInteger,
                 2,
                 1,
                 2,
                 1,
                 16,
                 0};
             auto file = media::ExtAudioFile::createWithUrl(
                 url, media::ExtAudioFile::FileType::Aiff, format, true);
             if (!file || !file.value()->setClientDataFormat(format))
                 return false;
             std::vector<uint8_t> block(32768, 0x40);
             // Twenty blocks come to 655360 bytes, far past the 16384-byte limit used in the
             // full-disk test.
             for (int i = 0; i < 20; ++i) {
                 media::AudioBufferList buffers{{media::AudioBuffer{1, 32768, block.data()}}};
                 if (!file.value()->write(16384, buffers))
                     return false;
             }
             beforeClosing();
             return file.value()->dispose().ok();
         }},
    };
}

} // namespace

TEST(WriteBeside, AKilledWriterLeavesOnlyAHiddenFileThatStartUpRemoves) {
    for (const auto& writer : writers()) {
        SCOPED_TRACE(writer.name);
        TestSandbox folder;
        auto url = folder.url(writer.file);
        // This is the existing target, whose contents must survive a failed write.
        std::ofstream(url.path()) << "older";

        int ended = inChild([&] {
            (void)writer.write(url, [] { std::raise(SIGKILL); });
            return 0;
        });

        ASSERT_EQ(ended, 128 + SIGKILL);
        EXPECT_EQ(contentsOf(url.path()), "older");
        auto names = namesIn(folder.path());
        // Two entries are expected: the untouched target and one hidden leftover from the killed
        // writer.
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0].front(), '.');
        auto& files = foundation::FileManager::defaultManager();
        // The call returns how many stale files it removed, here just the one.
        EXPECT_EQ(files.removeStaleWriteBesideFiles(foundation::Url::fileUrl(folder.path(), true)),
                  1u);
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{writer.file});
    }
}

TEST(WriteBeside, AFullDiskFailsTheWriteAndKeepsTheOlderFile) {
    for (const auto& writer : writers()) {
        SCOPED_TRACE(writer.name);
        TestSandbox folder;
        auto url = folder.url(writer.file);
        std::ofstream(url.path()) << "older";

        // A file size limit stands in for a full disk: writes past it fail.
        int ended = inChild([&] {
            // With SIGXFSZ ignored, writing past the size limit fails with an error instead of
            // ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{16384, 16384};
            setrlimit(RLIMIT_FSIZE, &limit);
            // The child exits with 1 if the writer claims success and 0 if it reports failure, so
            // the parent expects 0.
            return writer.write(url, [] {}) ? 1 : 0;
        });

        EXPECT_EQ(ended, 0) << "the write reported success";
        EXPECT_EQ(contentsOf(url.path()), "older");
        // After a failure the hidden file must be gone as well.
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{writer.file});
    }
}

TEST(WriteBeside, AFileStillBeingWrittenIsLeftAloneAndThenTakesItsName) {
    TestSandbox folder;
    auto url = folder.url("reverse.m4a");
    media::AudioSettings settings;
    settings.numberOfChannels = 1;
    settings.sampleRate = 44100;
    auto file = media::AudioFile::openForWriting(url, settings);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file.value()->write(noise(1)));
    auto& files = foundation::FileManager::defaultManager();

    // The writer is still open, so the cleanup removes nothing.
    EXPECT_EQ(files.removeStaleWriteBesideFiles(foundation::Url::fileUrl(folder.path(), true)), 0u);
    // The target name appears only once closing succeeds.
    EXPECT_FALSE(std::filesystem::exists(url.path()));

    ASSERT_TRUE(file.value()->close());
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"reverse.m4a"});
}
