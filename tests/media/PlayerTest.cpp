/*
 * Drives media::Player under a manual clock to check which pictures it shows and when it posts the
 * end of an item. It also covers seeking, replacing items, video composition handlers, sound-only
 * files and rate-change notices. The fixture writes a ten-picture clip with a tone, sends each
 * shown picture into shown_ through the video output, and counts end posts with countEnds. Time
 * moves only when playFor advances the clock, and pumpUntil waits for asynchronous results such as
 * the first picture or a seek's completion. TearDown removes observers, drops the player and
 * drains the main run loop before restoring the real clock, in that order.
 */
#include "media/Player.h"

#include "foundation/Clock.h"
#include "foundation/DispatchQueue.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "media/Asset.h"
#include "media/AudioSink.h"
#include "media/Composition.h"
#include "media/CompositionTrack.h"
#include "media/PlayerItem.h"
#include "media/VideoComposition.h"
#include "testing/AudioFixtures.h"
#include "testing/MediaFixtures.h"
#include "testing/PumpUntil.h"
#include "testing/TestSandbox.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using namespace lumora;
using foundation::Clock;
using foundation::NotificationCenter;
using foundation::RunLoop;
using lumora::testing::pumpUntil;
using media::Time;
namespace fx = lumora::testing;

namespace {

// Records one picture handed to the video output: the frame index read from its pixels, the player
// time it was shown at, and the pixel at (2, 2), which tells a handler's white picture from a
// source one.
struct Shown {
    int index;
    double time;
    gfx::Rgba8 corner;
};

} // namespace

class Player : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock must be in place before any player exists, so playback advances only
        // when a test calls playFor.
        Clock::useManual();
        fx::VideoFixture fixture;
        // The tests read this as ten pictures 0.1 s apart, so picture i is due from i/10 s and the
        // last one, index 9, from 0.9 s.
        fixture.frameTimes = fx::regularTimes(10, 1, 10);
        fixture.withTone = true; // the sound runs 0.1 s past the pictures
        url_ = folder_.url("clip.mov");
        // writeVideo returns an error on failure, so an empty result means the clip was written.
        ASSERT_FALSE(fx::writeVideo(url_, fixture));
    }
    void TearDown() override {
        // Observers go first so that no notification reaches a closure holding references to a
        // finished test's locals while the player winds down.
        for (const auto& token : tokens_)
            NotificationCenter::defaultCenter().removeObserver(token);
        player_.reset();
        // Drains work already queued on the main loop while the manual clock is still in use,
        // before switching back to the real clock.
        RunLoop::main().runUntilIdle();
        Clock::useReal();
    }

    // Keeps the player in player_ so TearDown can release it. The output closure captures this, so
    // the player has to go before the fixture does.
    std::shared_ptr<media::Player> makePlayer(std::shared_ptr<media::PlayerItem> item) {
        player_ = media::Player::make(std::move(item));
        player_->setVideoOutput([this](const gfx::Image& image, Time time) {
            shown_.push_back({fx::readFrameIndex(image), time.seconds(), image.pixel(2, 2)});
        });
        return player_;
    }

    // Counts end posts for one item. counts_ owns the counter so the returned pointer stays valid
    // for the whole test, and tokens_ holds the observer for TearDown to remove. With
    // PostingThread delivery, the count changes on whichever thread posts.
    int* countEnds(const std::shared_ptr<media::PlayerItem>& item) {
        auto count = std::make_shared<int>(0);
        counts_.push_back(count);
        tokens_.push_back(NotificationCenter::defaultCenter().addObserver(
            media::PlayerItem::didPlayToEndTimeNotification, item.get(),
            foundation::DeliveryMode::PostingThread,
            [count](const foundation::Notification&) { ++*count; }));
        return count.get();
    }

    // Moves the clock on in frame-sized steps, letting the decode thread
    // keep up.
    void playFor(double seconds) { fx::advanceInFrames(seconds); }

    fx::TestSandbox folder_;
    foundation::Url url_;
    // Holds a second reference to each player; tests that drop their local copy also reset this
    // one, or the player would stay alive.
    std::shared_ptr<media::Player> player_;
    std::vector<Shown> shown_;
    std::vector<foundation::ObserverToken> tokens_;
    // Owns the counters handed out by countEnds.
    std::vector<std::shared_ptr<int>> counts_;
};

TEST_F(Player, PlaysToTheEndShowingEachPictureInTimeAndPostsTheEndOnce) {
    auto item = media::PlayerItem::make(url_);
    auto sink = std::make_shared<media::NullAudioSink>();
    auto player = makePlayer(item);
    player->setAudioSink(sink);
    int* ends = countEnds(item);
    int onMainQueue = 0;
    tokens_.push_back(NotificationCenter::defaultCenter().addObserver(
        media::PlayerItem::didPlayToEndTimeNotification, item.get(),
        foundation::DeliveryMode::MainQueue, [&](const foundation::Notification& note) {
            EXPECT_EQ(note.object, item.get());
            ++onMainQueue;
        }));
    // Before play, the player still shows the first picture, and a rate of 0 confirms that it is
    // paused.
    ASSERT_TRUE(pumpUntil([&] { return !shown_.empty(); })); // the first picture, paused
    EXPECT_EQ(shown_.front().index, 0);
    EXPECT_EQ(player->rate(), 0);

    player->play();
    // 0.95 s is short of the item's end, which lies past 1 s because the tone outlasts the
    // pictures, so no end has been posted yet.
    playFor(0.95);
    EXPECT_EQ(*ends, 0);
    EXPECT_NEAR(player->currentTime().seconds(), 0.95, 0.02);
    playFor(0.5);
    EXPECT_EQ(*ends, 1);
    // At the end, currentTime stops at the duration rather than following the clock, and the rate
    // drops to 0.
    EXPECT_EQ(player->currentTime(), item->duration());
    EXPECT_EQ(player->rate(), 0);
    EXPECT_TRUE(sink->isPaused());
    // More than half a second of frames at 44100 Hz must have reached the sink.
    EXPECT_GT(sink->framesReceived(), 44100 / 2);
    // Another second of clock after the end must not post the end a second time on either delivery
    // mode.
    playFor(1);
    EXPECT_EQ(*ends, 1);
    EXPECT_EQ(onMainQueue, 1);

    ASSERT_GE(shown_.size(), 5u);
    for (size_t i = 1; i < shown_.size(); ++i) {
        EXPECT_GT(shown_[i].time, shown_[i - 1].time);
        // Each shown picture must be the one due at its time: at 0.35 s, floor(3.5) gives index 3.
        // The 1e-6 keeps a time stored just under a boundary, such as 0.3, from flooring to 2.
        EXPECT_EQ(shown_[i].index, int(std::floor(shown_[i].time * 10 + 1e-6)));
    }
    // The last picture, index 9, is still what is shown when play runs past 1 s.
    EXPECT_EQ(shown_.back().index, 9);
}

TEST_F(Player, AReplacedItemsObserversHearNothingOfTheNewItem) {
    auto first = media::PlayerItem::make(url_);
    auto second = media::PlayerItem::make(url_);
    auto player = makePlayer(first);
    int* firstEnds = countEnds(first);
    int* secondEnds = countEnds(second);
    player->play();
    playFor(0.3);
    // Replacing the item mid-play keeps the rate at 1, so the second item starts playing at once.
    player->replaceCurrentItem(second);
    EXPECT_EQ(player->currentItem(), second);
    EXPECT_EQ(player->rate(), 1);
    playFor(1.5);
    // Each observer is tied to its own item object, so the first item's counter must stay at zero
    // even though the second reaches its end.
    EXPECT_EQ(*firstEnds, 0);
    EXPECT_EQ(*secondEnds, 1);
    EXPECT_NEAR(first->currentTime().seconds(), 0.3, 0.04); // where it was left
}

TEST_F(Player, SeekingThenPlayingGoesOnFromThatTime) {
    auto item = media::PlayerItem::make(url_);
    auto player = makePlayer(item);
    int* ends = countEnds(item);
    ASSERT_TRUE(pumpUntil([&] { return !shown_.empty(); }));
    std::optional<bool> finished;
    // Time::make(1, 2) is 0.5 s, the start of picture 5, so the seek must show index 5.
    player->seek(Time::make(1, 2), [&](bool done) { finished = done; });
    ASSERT_TRUE(pumpUntil([&] { return finished.has_value(); }));
    EXPECT_TRUE(*finished);
    EXPECT_EQ(player->currentTime(), Time::make(1, 2));
    EXPECT_EQ(shown_.back().index, 5);
    size_t before = shown_.size();

    player->play();
    playFor(0.2);
    // 0.5 s from the seek plus 0.2 s of play gives 0.7 s, and no picture from before the seek
    // point may appear.
    EXPECT_NEAR(player->currentTime().seconds(), 0.7, 0.02);
    for (size_t i = before; i < shown_.size(); ++i)
        EXPECT_GE(shown_[i].time, 0.5);

    // A seek back from the end plays to the end again.
    playFor(0.6);
    // 0.5 + 0.2 + 0.6 = 1.3 s, which is past the end, so the first end post has arrived.
    EXPECT_EQ(*ends, 1);
    finished.reset();
    player->seek(Time::zero(), [&](bool done) { finished = done; });
    ASSERT_TRUE(pumpUntil([&] { return finished.has_value(); }));
    player->play();
    playFor(1.3);
    // From zero, 1.3 s more reaches the end again and makes a second post.
    EXPECT_EQ(*ends, 2);
}

// Frame boundaries are decided in exact time: a seek to the last instant a
// time can name before a picture is due still shows the one before it.
TEST_F(Player, ASeekShowsThePictureShowingAtThatExactTime) {
    fx::VideoFixture fixture;
    fixture.frameTimes = fx::regularTimes(3, 1, 1); // a picture a second
    auto slow = folder_.url("slow.mov");
    ASSERT_FALSE(fx::writeVideo(slow, fixture));
    auto player = makePlayer(media::PlayerItem::make(slow));
    ASSERT_TRUE(pumpUntil([&] { return !shown_.empty(); }));
    // With the largest int32 timescale, one unit is the smallest step a Time can take, so (finest
    // - 1)/finest is one step before 1 s.
    const int32_t finest = std::numeric_limits<int32_t>::max();
    struct Case {
        Time at;
        int index;
    };
    // The cases are: one step before 1 s shows picture 0, exactly 1 s shows 1, one step before 2 s
    // shows 1, exactly 2 s shows 2, and one step past zero shows 0. The int64 cast keeps 2 *
    // finest from overflowing int32.
    for (const Case& c : {Case{Time::make(finest - 1, finest), 0}, Case{Time::make(1, 1), 1},
                          Case{Time::make(2 * int64_t(finest) - 1, finest), 1},
                          Case{Time::make(2, 1), 2}, Case{Time::make(1, finest), 0}}) {
        SCOPED_TRACE(std::to_string(c.at.value) + "/" + std::to_string(c.at.timescale));
        std::optional<bool> finished;
        player->seek(c.at, [&](bool done) { finished = done; });
        ASSERT_TRUE(pumpUntil([&] { return finished.has_value(); }));
        EXPECT_TRUE(*finished);
        // currentTime must equal the asked time, which Time compares exactly across timescales.
        EXPECT_EQ(player->currentTime(), c.at);
        EXPECT_EQ(shown_.back().index, c.index);
    }
}

TEST_F(Player, AVideoCompositionHandlerChangesThePicturesShown) {
    auto asset = media::Asset::make(url_);
    auto item = media::PlayerItem::make(asset);
    // The decode thread runs the handler until the player goes, so it shares
    // its count rather than pointing into this test's frame.
    auto requests = std::make_shared<std::atomic<int>>(0);
    item->setVideoComposition(media::VideoComposition::withHandler(
        asset, [requests](media::VideoCompositionRequest& request) {
            ++*requests;
            const auto& source = request.sourceImage();
            // Width times height times 4 bytes of 255 makes an all-white RGBA picture the size of
            // the source.
            std::vector<uint8_t> white(size_t(source.pixelWidth()) * source.pixelHeight() * 4, 255);
            request.finish(
                gfx::Image::fromPixels(source.pixelWidth(), source.pixelHeight(), white));
        }));
    auto player = makePlayer(item);
    player->play();
    playFor(0.5);
    ASSERT_FALSE(shown_.empty());
    EXPECT_GT(requests->load(), 0);
    for (const auto& picture : shown_) {
        // A green value above 240 at (2, 2) shows that the handler's white picture reached the
        // output.
        EXPECT_GT(picture.corner.g, 240);
        // The index read from each shown picture also no longer matches the picture due at its
        // time, so no source picture got through.
        EXPECT_NE(picture.index, int(std::floor(picture.time * 10 + 1e-6)));
    }
    // Joins the decode thread before the test's locals go.
    player.reset();
    // Resetting only the local would leave the player alive here, because the fixture still holds
    // it.
    player_.reset();
}

// A picture that ends before the sound stays on the screen to the end, with
// a filter over it or without.
TEST_F(Player, AtItsEndThePlayerKeepsShowingTheLastPicture) {
    auto asset = media::Asset::make(url_);
    auto video = asset->tracks(media::MediaType::Video).front();
    auto sound = asset->tracks(media::MediaType::Audio).front();
    for (bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "plain");
        shown_.clear();
        auto composition = media::Composition::make();
        auto pictures = composition->addMutableTrack(media::MediaType::Video);
        auto audio = composition->addMutableTrack(media::MediaType::Audio);
        // There are pictures for the first half second and sound for the whole second, so the item
        // ends at 1 s after 0.5 s with no new picture.
        ASSERT_TRUE(pictures->insertTimeRange(
            media::TimeRange::make(Time::zero(), Time::make(1, 2)), video, Time::zero()));
        ASSERT_TRUE(audio->insertTimeRange(media::TimeRange::make(Time::zero(), Time::make(1, 1)),
                                           sound, Time::zero()));
        auto item = media::PlayerItem::make(composition);
        if (filtered) {
            auto look = media::VideoComposition::fromPropertiesOfComposition(*composition);
            look->setHandler([](media::VideoCompositionRequest& request) {
                // The handler passes the picture through, so the filtered pass differs from the
                // plain one only in going through a video composition.
                request.finish(request.sourceImage());
            });
            item->setVideoComposition(look);
        }
        auto player = makePlayer(item);
        int* ends = countEnds(item);
        player->play();
        playFor(1.3);
        ASSERT_EQ(*ends, 1);
        ASSERT_FALSE(shown_.empty());
        // A picture shown after 0.5 s proves the output kept delivering pictures past the last
        // one.
        EXPECT_GT(shown_.back().time, 0.5);
        EXPECT_EQ(shown_.back().index, 4); // the picture of 0.4 s, not black
        player.reset();
        // Both references are dropped before the next pass makes a new player.
        player_.reset();
    }
}

TEST_F(Player, AFileThatCannotBePlayedShowsNothingAndNeverEnds) {
    auto junk = folder_.url("junk.mov");
    // These bytes are no movie, so the item never loads: no picture is shown, no end is posted,
    // and the time stays at zero even after play.
    ASSERT_TRUE(fx::writeBytes(junk, "not a movie at all"));
    auto item = media::PlayerItem::make(junk);
    auto player = makePlayer(item);
    int* ends = countEnds(item);
    player->play();
    playFor(0.5);
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(*ends, 0);
    EXPECT_EQ(player->currentTime(), Time::zero());
}

TEST_F(Player, SoundOnlyFilesPlayToTheirEnd) {
    auto song = folder_.url("song.m4a");
    // The checks below expect two channels and about half a second at 44100 Hz from this tone.
    ASSERT_TRUE(fx::writeM4a(song, 44100, fx::makeTone(2, 44100, 0.5, 440)));
    auto item = media::PlayerItem::make(song);
    auto sink = std::make_shared<media::NullAudioSink>();
    auto player = makePlayer(item);
    player->setAudioSink(sink);
    player->setVolume(0.5f);
    int* ends = countEnds(item);
    player->play();
    // play resumes the sink at once, and the volume set before play has reached it.
    EXPECT_FALSE(sink->isPaused());
    EXPECT_EQ(sink->volume(), 0.5f);
    // 0.8 s is past the half-second song, so its single end has been posted with no picture shown.
    playFor(0.8);
    EXPECT_EQ(*ends, 1);
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(sink->channelCount(), 2);
    // The frame count must be about half a second at 44100 Hz, within a 2048-frame margin.
    EXPECT_NEAR(double(sink->framesReceived()), 0.5 * 44100, 2048);
}

TEST_F(Player, AnnouncesEachRealRateChangeOnTheMainThreadBeforeTheEnd) {
    auto item = media::PlayerItem::make(url_);
    auto player = makePlayer(item);
    auto log = std::make_shared<std::vector<std::string>>();
    // Shared pointers are used because the observer closures outlive this test's locals until
    // TearDown removes them.
    auto onMain = std::make_shared<bool>(true);
    // The raw pointer is both the object the notices are filtered on and where the callback reads
    // the current rate.
    auto* raw = player.get();
    tokens_.push_back(NotificationCenter::defaultCenter().addObserver(
        media::Player::rateDidChangeNotification, raw, foundation::DeliveryMode::PostingThread,
        [log, onMain, raw](const foundation::Notification& note) {
            EXPECT_EQ(note.object, raw);
            *onMain = *onMain && foundation::DispatchQueue::isMainThread();
            // The rate is read inside the callback, so the log records the rate as it stands when
            // the notice arrives.
            log->push_back("rate " + std::to_string(int(raw->rate())));
        }));
    tokens_.push_back(NotificationCenter::defaultCenter().addObserver(
        media::PlayerItem::didPlayToEndTimeNotification, item.get(),
        foundation::DeliveryMode::PostingThread,
        [log](const foundation::Notification&) { log->push_back("end"); }));
    ASSERT_TRUE(pumpUntil([&] { return !shown_.empty(); }));

    // Each step and what it announces: nothing when the rate stays put.
    struct Step {
        const char* what;
        std::function<void()> run;
        // Lists the exact notices that run should produce, in order, and is empty where the rate
        // does not really change.
        std::vector<std::string> heard;
    };
    // The steps run in order and each starts from the state the previous one left, so the last two
    // rely on the step before reaching the end.
    std::vector<Step> steps = {
        {"pause while paused", [&] { player->pause(); }, {}},
        {"play", [&] { player->play(); }, {"rate 1"}},
        {"play again", [&] { player->play(); }, {}},
        {"rate 1", [&] { player->setRate(1); }, {}},
        {"pause", [&] { player->pause(); }, {"rate 0"}},
        {"rate 0", [&] { player->setRate(0); }, {}},
        {"rate 1 then on to the end",
         [&] {
             player->setRate(1);
             // 1.5 s from the start runs past the end, so the rate falls to 0 and the end notice
             // follows it.
             playFor(1.5);
         },
         {"rate 1", "rate 0", "end"}},
        {"idle at the end", [&] { playFor(0.5); }, {}},
        // Playing at the end runs out again at once, with no second end.
        {"play at the end",
         [&] {
             player->play();
             playFor(0.2);
         },
         {"rate 1", "rate 0"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Clearing the log before each step makes each comparison cover only that step's notices.
        log->clear();
        step.run();
        EXPECT_EQ(*log, step.heard);
    }
    EXPECT_TRUE(*onMain);
}
