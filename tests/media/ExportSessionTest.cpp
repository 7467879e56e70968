/*
 * Drives ExportSession end to end against real files. Each test writes source media into a scratch
 * folder with the fixture helpers, builds a session from an Asset or a Composition, and sets the
 * output URL and file type. It then runs the session through runToEnd, which blocks until the
 * completion handler fires, and only after that inspects status, error and the written file.
 * Checks on the file use box order, packet and sample equality, decoded frame counts, and
 * read-back pictures with their times. The cases cover passthrough copying, AAC encoding,
 * re-encoded cuts, time offsets, cancellation, failures that leave no file or an untouched one,
 * and padding of odd picture sizes.
 */
#include "media/ExportSession.h"

#include "EdgePattern.h"
#include "foundation/Log.h"
#include "media/Asset.h"
#include "media/AssetTrack.h"
#include "media/Composition.h"
#include "media/FfmpegHandles.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/TestSandbox.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace lumora;
using namespace lumora::media;
namespace fx = lumora::testing;

namespace {

// A Time of the given milliseconds at timescale 1000; for example, ms(300) is 300/1000 s.
Time ms(int64_t milliseconds) {
    return Time::make(milliseconds, 1000);
}

// Runs the export and waits for its completion; how often it was called and
// whether it ran on another thread.
struct Finished {
    // How many times the completion handler ran; every test that checks this expects exactly 1.
    int calls = 0;
    bool otherThread = false;
};

// Starts the export and blocks on the promise until the handler fulfils it. done is captured by
// reference, which holds only because this function waits before returning. result is shared so
// that the handler's writes reach the copy returned.
Finished runToEnd(const std::shared_ptr<ExportSession>& session) {
    auto result = std::make_shared<Finished>();
    std::promise<void> done;
    auto caller = std::this_thread::get_id();
    session->exportAsynchronously([&done, result, caller] {
        result->calls += 1;
        // Compared with the id taken before the call, so true means the handler ran on a thread
        // other than the test's.
        result->otherThread = std::this_thread::get_id() != caller;
        done.set_value();
    });
    done.get_future().wait();
    return *result;
}

// Session for a whole asset, with output URL and file type set before any export starts.
std::shared_ptr<ExportSession> sessionFor(const std::shared_ptr<Asset>& asset,
                                          ExportSession::Preset preset, const foundation::Url& out,
                                          FileType type) {
    auto session = ExportSession::make(asset, preset);
    session->setOutputUrl(out);
    session->setOutputFileType(type);
    return session;
}

// A QuickTime movie of three lossless (PNG) pictures of the edge pattern,
// at a size our own writer never makes: H.264 4:2:0 cannot be odd.
bool writeLosslessPatternMovie(const std::string& path, int width, int height) {
    // Writes the movie directly with FFmpeg: an RGBA PNG encoder in a mov container, three
    // pictures at 1/10 s steps. Any failing FFmpeg call returns false, and the caller asserts on
    // that result.
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mov", path.c_str()) < 0)
        return false;
    ffmpeg::OutputContext output(raw);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    ffmpeg::CodecContext encoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!encoder)
        return false;
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_RGBA;
    encoder->time_base = AVRational{1, 10};
    AVStream* stream = avformat_new_stream(raw, nullptr);
    if (!stream || avcodec_open2(encoder.get(), codec, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0 ||
        avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return false;
    stream->time_base = encoder->time_base;
    if (avformat_write_header(raw, nullptr) < 0)
        return false;
    std::vector<uint8_t> rgba = fx::edgePatternRgba(width, height);
    ffmpeg::Packet packet = ffmpeg::makePacket();
    // Four passes for three pictures. Passes 0 to 2 send frames with pts 0, 1 and 2, and pass 3
    // sends nullptr, which flushes the encoder so its remaining packets are written before the
    // trailer.
    for (int i = 0; i <= 3; ++i) {
        ffmpeg::Frame frame = ffmpeg::makeFrame();
        frame->format = AV_PIX_FMT_RGBA;
        frame->width = width;
        frame->height = height;
        frame->pts = i;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return false;
        // Copied row by row because a frame's linesize can exceed width × 4 bytes. With width 161,
        // each 644-byte pattern row goes to the start of a possibly longer frame row.
        for (int y = 0; y < height; ++y)
            std::copy_n(&rgba[size_t(y) * width * 4], width * 4,
                        frame->data[0] + y * frame->linesize[0]);
        if (avcodec_send_frame(encoder.get(), i < 3 ? frame.get() : nullptr) < 0)
            return false;
        while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
            // avformat_write_header may replace the stream time base that was copied from the
            // encoder, so packet times are converted from the encoder's base to the stream's
            // before writing.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(raw, packet.get()) < 0)
                return false;
        }
    }
    // The trailer completes the file; only a zero return counts as success.
    return av_write_trailer(raw) == 0;
}

} // namespace

TEST(ExportSession, PassthroughCopiesAnAacTrackIntoM4aUnchanged) {
    fx::TestSandbox folder;
    auto source = folder.url("song.m4a");
    ASSERT_TRUE(fx::writeM4a(source, 44100, fx::makeTone(2, 44100, 1.0, 440)));
    auto out = folder.url("out.m4a");
    auto session = sessionFor(Asset::make(source), ExportSession::Preset::Passthrough, out,
                              FileType::AppleM4A);
    // The handler must run once, and on a thread other than the test's.
    Finished finished = runToEnd(session);
    EXPECT_EQ(finished.calls, 1);
    EXPECT_TRUE(finished.otherThread);
    ASSERT_EQ(session->status(), ExportSession::Status::Completed)
        << foundation::describe(session->error());
    EXPECT_FALSE(session->error());
    // The brand marks an M4A file, and the audio packets must equal the source's exactly, which
    // shows passthrough did not re-encode.
    EXPECT_EQ(fx::majorBrand(out), "M4A ");
    auto before = fx::audioPackets(source);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(fx::audioPackets(out), before);
    auto decoded = fx::decodeAudio(out);
    ASSERT_TRUE(decoded);
    // 1.0 s at 44100 Hz decodes to 44100 frames.
    EXPECT_EQ(decoded->frameCount(), 44100u);
}

TEST(ExportSession, PassthroughOfACodecM4aCannotHoldFailsCleanly) {
    fx::TestSandbox folder;
    auto source = folder.url("float.wav");
    ASSERT_TRUE(fx::writeWav(source, 44100, fx::makeTone(1, 44100, 0.2, 440)));
    auto out = folder.url("out.m4a");
    auto session = sessionFor(Asset::make(source), ExportSession::Preset::Passthrough, out,
                              FileType::AppleM4A);
    // The handler still runs once on failure; the status is Failed with a described error, and no
    // output file remains.
    EXPECT_EQ(runToEnd(session).calls, 1);
    EXPECT_EQ(session->status(), ExportSession::Status::Failed);
    ASSERT_TRUE(session->error());
    EXPECT_FALSE(session->error()->description().empty());
    EXPECT_FALSE(std::filesystem::exists(out.path()));
}

TEST(ExportSession, AnExistingOutputFileMakesTheExportFailAndStays) {
    fx::TestSandbox folder;
    auto source = folder.url("song.m4a");
    ASSERT_TRUE(fx::writeM4a(source, 44100, fx::makeTone(1, 44100, 0.2, 440)));
    auto out = folder.url("out.m4a");
    // The output path already holds "keep me"; the export must fail and leave those bytes
    // unchanged.
    ASSERT_TRUE(fx::writeBytes(out, "keep me"));
    auto session = sessionFor(Asset::make(source), ExportSession::Preset::Passthrough, out,
                              FileType::AppleM4A);
    runToEnd(session);
    EXPECT_EQ(session->status(), ExportSession::Status::Failed);
    std::ifstream in(out.path());
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");
}

TEST(ExportSession, NetworkOptimisationPutsTheMovieHeaderFirst) {
    fx::TestSandbox folder;
    auto source = folder.url("song.m4a");
    ASSERT_TRUE(fx::writeM4a(source, 44100, fx::makeTone(1, 44100, 0.5, 440)));
    for (bool optimize : {true, false}) {
        auto out = folder.url(optimize ? "fast.m4a" : "plain.m4a");
        auto session = sessionFor(Asset::make(source), ExportSession::Preset::Passthrough, out,
                                  FileType::AppleM4A);
        session->setShouldOptimizeForNetworkUse(optimize);
        runToEnd(session);
        ASSERT_EQ(session->status(), ExportSession::Status::Completed);
        auto boxes = fx::topLevelBoxes(out);
        // Positions in the top-level box list: with optimisation moov comes before mdat, and
        // without it after, so moov < mdat must equal the flag.
        auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        ASSERT_TRUE(moov != boxes.end() && mdat != boxes.end());
        EXPECT_EQ(moov < mdat, optimize);
    }
}

TEST(ExportSession, AppleM4aPresetEncodesAacFromAnyAudioAndTakesTheTypeByIdentifier) {
    fx::TestSandbox folder;
    auto source = folder.url("float.wav");
    ASSERT_TRUE(fx::writeWav(source, 48000, fx::makeTone(1, 48000, 0.5, 440)));
    auto out = folder.url("song.m4a");
    auto session = ExportSession::make(Asset::make(source), ExportSession::Preset::AppleM4A);
    session->setOutputUrl(out);
    // The type is given as an identifier string and must map back to the AppleM4A value.
    session->setOutputFileType("com.apple.m4a-audio");
    EXPECT_EQ(session->outputFileType(), FileType::AppleM4A);
    runToEnd(session);
    ASSERT_EQ(session->status(), ExportSession::Status::Completed)
        << foundation::describe(session->error());
    EXPECT_EQ(fx::audioCodecName(out), "aac");
    auto decoded = fx::decodeAudio(out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sampleRate, 48000);
    // The AppleM4A preset encodes to AAC and keeps the rate: 0.5 s at 48000 Hz decodes to 24000
    // frames.
    EXPECT_EQ(decoded->frameCount(), 24000u);
}

TEST(ExportSession, ALaterRangeOfATrackStartsAtZeroInTheOutput) {
    fx::TestSandbox folder;
    auto source = folder.url("half.wav");
    // Silent first half, tone in the second.
    ASSERT_TRUE(fx::writeWav(source, 44100, fx::makeSound(1, 44100, [](int, int k) {
                                 return k < 22050 ? 0.0f : float(0.5 * std::sin(k * 0.0627));
                             })));
    auto asset = Asset::make(source);
    auto composition = Composition::make();
    auto track = composition->addMutableTrack(MediaType::Audio);
    // Takes 500 ms starting at 500 ms, the source's second half, and places it at zero. The output
    // should therefore hold about 22050 frames (0.5 s at 44100 Hz), within 2 frames.
    ASSERT_TRUE(track->insertTimeRange(TimeRange::make(ms(500), ms(500)),
                                       asset->tracks(MediaType::Audio).front(), Time::zero()));
    auto out = folder.url("later.m4a");
    auto session = ExportSession::make(composition, ExportSession::Preset::AppleM4A);
    session->setOutputUrl(out);
    session->setOutputFileType(FileType::AppleM4A);
    runToEnd(session);
    ASSERT_EQ(session->status(), ExportSession::Status::Completed);
    auto decoded = fx::decodeAudio(out);
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(double(decoded->frameCount()), 22050, 2);
    // Levels over 4410-frame windows (0.1 s each). A loud first window shows the output starts
    // with the tone, not the source's silent half.
    auto levels = fx::windowLevels(decoded->channels[0], 4410);
    ASSERT_FALSE(levels.empty());
    EXPECT_GT(levels.front(), 0.2); // the tone, not the silence before it
}

TEST(ExportSession, EmptyCompositionsAndMissingSettingsFail) {
    fx::TestSandbox folder;
    auto composition = Composition::make();
    // One audio track holding no media, so the export has nothing to write and must fail.
    composition->addMutableTrack(MediaType::Audio);
    auto empty = ExportSession::make(composition, ExportSession::Preset::Passthrough);
    empty->setOutputUrl(folder.url("a.m4a"));
    empty->setOutputFileType(FileType::AppleM4A);
    runToEnd(empty);
    EXPECT_EQ(empty->status(), ExportSession::Status::Failed);

    auto noType = ExportSession::make(composition, ExportSession::Preset::Passthrough);
    noType->setOutputUrl(folder.url("b.m4a"));
    // An identifier that matches no file type, so the export must fail.
    noType->setOutputFileType("public.unknown");
    runToEnd(noType);
    EXPECT_EQ(noType->status(), ExportSession::Status::Failed);
    // make refuses a null composition by returning null.
    EXPECT_FALSE(
        ExportSession::make(std::shared_ptr<Composition>(), ExportSession::Preset::Passthrough));
}

TEST(ExportSession, HighestQualityKeepsPicturesTimesAndTheTrackMatrix) {
    auto folder = fx::scratchFolder("export-highest");
    auto source = folder.appendingPathComponent("portrait.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(6, 1, 10);
    // A non-identity track matrix, which the HighestQuality export must carry to the output video
    // track unchanged.
    fixture.transform = gfx::AffineTransform{0, 1, -1, 0, 90, 0};
    fixture.withTone = true;
    ASSERT_FALSE(fx::writeVideo(source, fixture));
    auto out = folder.appendingPathComponent("copy.mp4");
    auto session = sessionFor(Asset::make(source), ExportSession::Preset::HighestQuality, out,
                              FileType::Mpeg4);
    session->setShouldOptimizeForNetworkUse(true);
    runToEnd(session);
    ASSERT_EQ(session->status(), ExportSession::Status::Completed)
        << foundation::describe(session->error());
    auto result = Asset::make(out);
    auto video = result->tracks(MediaType::Video);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]->preferredTransform(), *fixture.transform);
    EXPECT_EQ(video[0]->naturalSize().width, 160);
    auto sourceVideo = Asset::make(source)->tracks(MediaType::Video).front();
    EXPECT_NEAR(video[0]->timeRange().duration.seconds(),
                sourceVideo->timeRange().duration.seconds(), 0.01);
    EXPECT_EQ(result->tracks(MediaType::Audio).size(), 1u);
    auto frames = fx::readFrames(out);
    ASSERT_EQ(frames.size(), 6u);
    // The six pictures come back in source order at their source times of i/10 s.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(frames[i].index, i);
        EXPECT_EQ(frames[i].time, Time::make(i, 10));
    }
}

TEST(ExportSession, HighestQualityReencodesACutFromTheMiddle) {
    auto folder = fx::scratchFolder("export-cut");
    auto source = folder.appendingPathComponent("count.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(10, 1, 10);
    ASSERT_FALSE(fx::writeVideo(source, fixture));
    auto asset = Asset::make(source);
    auto composition = Composition::make();
    auto track = composition->addMutableTrack(MediaType::Video);
    // A 500 ms cut starting at 300 ms of a 10-picture, 10 fps source, which covers pictures 3 to
    // 7.
    ASSERT_TRUE(track->insertTimeRange(TimeRange::make(ms(300), ms(500)),
                                       asset->tracks(MediaType::Video).front(), Time::zero()));
    auto out = folder.appendingPathComponent("cut.mov");
    auto session = ExportSession::make(composition, ExportSession::Preset::HighestQuality);
    session->setOutputUrl(out);
    session->setOutputFileType(FileType::QuickTimeMovie);
    runToEnd(session);
    ASSERT_EQ(session->status(), ExportSession::Status::Completed)
        << foundation::describe(session->error());
    EXPECT_EQ(fx::majorBrand(out), "qt  ");
    auto frames = fx::readFrames(out);
    ASSERT_EQ(frames.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // Picture i + 3 lands at i/10 s, for example picture 3 at 0 s and picture 7 at 0.4 s, so
        // the cut is re-timed to start at zero.
        EXPECT_EQ(frames[i].index, i + 3);
        EXPECT_EQ(frames[i].time, Time::make(i, 10));
    }
}

TEST(ExportSession, ATrackThatStartsLaterInsertedAtZeroStartsAtZero) {
    auto folder = fx::scratchFolder("export-later");
    auto source = folder.appendingPathComponent("late.mov");
    fx::VideoFixture fixture;
    // Four pictures whose track begins at 300 ms, as the next assertion checks.
    fixture.frameTimes = fx::regularTimes(4, 1, 10, 3);
    ASSERT_FALSE(fx::writeVideo(source, fixture));
    auto asset = Asset::make(source);
    auto video = asset->tracks(MediaType::Video).front();
    ASSERT_EQ(video->timeRange().start, ms(300));
    auto composition = Composition::make();
    auto track = composition->addMutableTrack(MediaType::Video);
    // Inserting the track's own range at zero moves every picture 300 ms earlier.
    ASSERT_TRUE(track->insertTimeRange(video->timeRange(), video, Time::zero()));
    auto out = folder.appendingPathComponent("zero.mp4");
    auto session = ExportSession::make(composition, ExportSession::Preset::Passthrough);
    session->setOutputUrl(out);
    session->setOutputFileType(FileType::Mpeg4);
    runToEnd(session);
    ASSERT_EQ(session->status(), ExportSession::Status::Completed)
        << foundation::describe(session->error());
    auto frames = fx::readFrames(out);
    ASSERT_EQ(frames.size(), 4u);
    // The source's first picture now sits at zero instead of 300 ms.
    EXPECT_EQ(frames[0].time, Time::zero());
    EXPECT_EQ(frames[0].index, 0);
}

TEST(ExportSession, ACancelledExportEndsCancelledWithoutAFile) {
    fx::TestSandbox folder;
    auto source = folder.url("song.m4a");
    ASSERT_TRUE(fx::writeM4a(source, 44100, fx::makeTone(1, 44100, 0.5, 440)));
    auto out = folder.url("out.m4a");
    auto session =
        sessionFor(Asset::make(source), ExportSession::Preset::AppleM4A, out, FileType::AppleM4A);
    // Cancelled before the export starts: the handler still runs once, the status ends Cancelled
    // with an error set, and no file is written.
    session->cancelExport();
    EXPECT_EQ(runToEnd(session).calls, 1);
    EXPECT_EQ(session->status(), ExportSession::Status::Cancelled);
    EXPECT_TRUE(session->error());
    EXPECT_FALSE(std::filesystem::exists(out.path()));
}

TEST(ExportSession, AudioPlacedLaterKeepsItsPlaceInTheFile) {
    fx::TestSandbox folder;
    auto source = folder.url("song.m4a");
    ASSERT_TRUE(fx::writeM4a(source, 44100, fx::makeTone(1, 44100, 0.5, 440)));
    auto asset = Asset::make(source);
    auto composition = Composition::make();
    auto track = composition->addMutableTrack(MediaType::Audio);
    auto audio = asset->tracks(MediaType::Audio).front();
    // Inserted at 500 ms, so the composition has 0.5 s without sound before the track.
    ASSERT_TRUE(track->insertTimeRange(audio->timeRange(), audio, ms(500)));
    auto out = folder.url("late.mov");
    auto session = ExportSession::make(composition, ExportSession::Preset::Passthrough);
    session->setOutputUrl(out);
    session->setOutputFileType(FileType::QuickTimeMovie);
    runToEnd(session);
    ASSERT_EQ(session->status(), ExportSession::Status::Completed)
        << foundation::describe(session->error());
    auto result = Asset::make(out)->tracks(MediaType::Audio);
    ASSERT_EQ(result.size(), 1u);
    // Copied AAC keeps its priming frame in front when it cannot start the
    // file: the track may begin up to one frame (1024 samples) early.
    EXPECT_NEAR(result[0]->timeRange().start.seconds(), 0.5, 1024.0 / 44100 + 0.001);
}

// A copied track keeps its last picture's duration: it lasts as long as the
// source's track, not one frame less.
TEST(ExportSession, CopiedVideoKeepsItsWholeDuration) {
    // Both cases must copy packets rather than re-encode, as the sample comparison checks. The
    // source is 30 pictures at 1/30 s, exactly 1 s long.
    struct Case {
        ExportSession::Preset preset;
        FileType type;
        const char* name;
    };
    const Case cases[] = {
        {ExportSession::Preset::HighestQuality, FileType::Mpeg4, "highest.mp4"},
        {ExportSession::Preset::Passthrough, FileType::QuickTimeMovie, "passthrough.mov"},
    };
    auto folder = fx::scratchFolder("export-copy-duration");
    auto source = folder.appendingPathComponent("second.mov");
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(30, 1, 30);
    ASSERT_FALSE(fx::writeVideo(source, fixture));
    auto sourceVideo = Asset::make(source)->tracks(MediaType::Video).front();
    ASSERT_EQ(sourceVideo->timeRange().duration, Time::make(1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = folder.appendingPathComponent(c.name);
        auto session = sessionFor(Asset::make(source), c.preset, out, c.type);
        runToEnd(session);
        ASSERT_EQ(session->status(), ExportSession::Status::Completed)
            << foundation::describe(session->error());
        // The copy path: the very packets of the source.
        EXPECT_EQ(fx::videoSamples(out), fx::videoSamples(source));
        auto video = Asset::make(out)->tracks(MediaType::Video).front();
        // The tolerance is one tick of the output track's timescale. Dropping the last picture's
        // duration would leave the track 1/30 s short.
        EXPECT_NEAR(video->timeRange().duration.seconds(), 1.0, 1.0 / video->naturalTimeScale());
        EXPECT_EQ(fx::readFrames(out).size(), 30u);
    }
}

TEST(ExportSession, OddPictureSizesArePaddedWithEveryEdgeKeptInPlace) {
    fx::TestSandbox folder;
    // Odd in both dimensions, in height only, and in width only.
    const gfx::Size sizes[] = {{161, 91}, {160, 91}, {161, 90}};
    for (const gfx::Size& size : sizes) {
        int width = static_cast<int>(size.width);
        int height = static_cast<int>(size.height);
        std::string name = std::to_string(width) + "x" + std::to_string(height);
        auto in = folder.url(name + ".mov");
        ASSERT_TRUE(writeLosslessPatternMovie(in.path(), width, height)) << name;
        auto session = ExportSession::make(Asset::make(in), ExportSession::Preset::HighestQuality);
        auto out = folder.url(name + ".mp4");
        session->setOutputUrl(out);
        session->setOutputFileType(FileType::Mpeg4);
        runToEnd(session);
        ASSERT_EQ(session->status(), ExportSession::Status::Completed)
            << name << ": " << foundation::describe(session->error());
        // Placed after the status assertion, whose message names the size itself. From here on,
        // failures inside expectEdgePatternKept are tagged with the size.
        SCOPED_TRACE(name);
        // The edge pattern in the first picture's luma must be found at the source's own width and
        // height, unmoved by padding to an even size.
        fx::expectEdgePatternKept(fx::firstLuma(out), width, height);
    }
}
