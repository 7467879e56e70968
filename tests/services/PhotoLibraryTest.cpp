/*
 * Tests PhotoLibrary against a fresh folder with Pictures and Videos subfolders, settings kept in
 * a JSON file, and a prompter that answers consent questions. The authorization decision lives as
 * a string under photoLibraryAuthorizationKey. Tests either store that string directly or answer a
 * prompt, then check listing, fetching, saving and stale-file cleanup. Each callback is turned
 * into a value through a promise and awaited, along with whether it ran on the main thread, which
 * the tests expect it not to.
 */
#include "services/PhotoLibrary.h"

#include "foundation/DispatchQueue.h"
#include "foundation/LogCapture.h"
#include "services/AutomaticPrompter.h"
#include "services/PlatformSettings.h"
#include "testing/HeicFixtures.h"
#include "testing/RecordingRunner.h"
#include "testing/TestFiles.h"
#include "testing/TestPictures.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <utime.h>

using lumora::testing::await;
using lumora::testing::freshFolder;
using lumora::testing::readFile;
using lumora::testing::RecordingRunner;
using lumora::testing::writeFile;

using namespace lumora::services;
using lumora::foundation::DispatchQueue;
using lumora::foundation::Error;
using lumora::foundation::LogCapture;
using lumora::foundation::Url;
using lumora::foundation::UserDefaults;
namespace fs = std::filesystem;

namespace {

// Only the leading bytes decide the kind of picture. The tails are plain text, yet saving
// succeeds, while the first four bytes of pngBytes alone are refused.
const std::string pngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";
const std::string jpegBytes = std::string("\xff\xd8\xff\xe0", 4) + "rest of a picture";

// onMainThread starts true, so a false reading can only come from the callback itself.
struct Answer {
    AuthorizationStatus status = AuthorizationStatus::NotDetermined;
    bool onMainThread = true;
};

struct Saved {
    bool success = false;
    std::optional<Error> error;
    bool onMainThread = true;
};

// A prompter that keeps the question open until the test answers.
struct HeldPrompter : ConsentPrompter {
    // Holds the most recent answer function. The test calls it with a button index to settle every
    // request waiting on the question.
    std::function<void(size_t)> pending;
    // Counts calls to ask, so a test can see whether a second request asked again.
    int asked = 0;
    void ask(const std::string&, const std::string&, const std::vector<std::string>&,
             std::function<void(size_t)> answer) override {
        ++asked;
        pending = std::move(answer);
    }
};

// Members initialise in declaration order: root comes before the settings file and the folders,
// and prompter comes before library, because make reads both.
struct PhotoLibraryFixture : testing::Test {
    std::string root = freshFolder();
    UserDefaults settings{Url::fileUrl(root + "/platform.json")};
    // Answers every question with button 1, which is Allow, given the button order {"Don't Allow",
    // "Allow"} checked below.
    std::shared_ptr<AutomaticPrompter> prompter = std::make_shared<AutomaticPrompter>(1);
    std::unique_ptr<PhotoLibrary> library = make(prompter);

    // Every library made here shares the fixture's one settings object. A status written by store
    // or by a prompt is therefore seen by all of them, including one built earlier.
    std::unique_ptr<PhotoLibrary> make(std::shared_ptr<ConsentPrompter> asker) {
        PhotoLibrary::Configuration configuration;
        configuration.settings = &settings;
        configuration.prompter = std::move(asker);
        configuration.runner = std::make_shared<RecordingRunner>();
        configuration.picturesFolder = Url::fileUrl(root + "/Pictures", true);
        configuration.videosFolder = Url::fileUrl(root + "/Videos", true);
        return std::make_unique<PhotoLibrary>(configuration);
    }

    void store(const std::string& status) {
        settings.setString(PlatformSettings::photoLibraryAuthorizationKey, status);
    }

    // Blocks until the callback sets the promise. Capturing the promise by reference is sound
    // because await returns only after set_value has run.
    Answer request(PhotoLibrary& photos) {
        std::promise<Answer> promise;
        auto future = promise.get_future();
        photos.requestAuthorization([&](AuthorizationStatus status) {
            promise.set_value({status, DispatchQueue::isMainThread()});
        });
        return await(future);
    }

    Saved saveImage(const std::string& bytes) {
        std::promise<Saved> promise;
        auto future = promise.get_future();
        library->saveImageData(
            std::vector<uint8_t>(bytes.begin(), bytes.end()),
            [&](bool success, const std::optional<Error>& error) {
                promise.set_value({success, error, DispatchQueue::isMainThread()});
            });
        return await(future);
    }

    Saved saveVideo(const Url& file) {
        std::promise<Saved> promise;
        auto future = promise.get_future();
        library->saveVideo(file, [&](bool success, const std::optional<Error>& error) {
            promise.set_value({success, error, DispatchQueue::isMainThread()});
        });
        return await(future);
    }

    // Returns the sorted names in the folder's Lumora subfolder. The error_code overload turns a
    // missing folder into an empty list instead of an exception.
    std::vector<std::string> savedFiles(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(root + "/" + folder + "/Lumora", error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

using PhotoLibraryAccess = PhotoLibraryFixture;

// The stored string is read again on each call. limited reads as Authorized without a level and as
// Limited with either level; an absent key or an unknown string reads as NotDetermined.
TEST_F(PhotoLibraryAccess, ReadsTheStoredAnswerWithAndWithoutAnAccessLevel) {
    struct Case {
        std::optional<std::string> stored;
        AuthorizationStatus withoutLevel;
        AuthorizationStatus withLevel;
    } cases[] = {
        {std::nullopt, AuthorizationStatus::NotDetermined, AuthorizationStatus::NotDetermined},
        {"notDetermined", AuthorizationStatus::NotDetermined, AuthorizationStatus::NotDetermined},
        {"restricted", AuthorizationStatus::Restricted, AuthorizationStatus::Restricted},
        {"denied", AuthorizationStatus::Denied, AuthorizationStatus::Denied},
        {"authorized", AuthorizationStatus::Authorized, AuthorizationStatus::Authorized},
        {"limited", AuthorizationStatus::Authorized, AuthorizationStatus::Limited},
        {"something else", AuthorizationStatus::NotDetermined, AuthorizationStatus::NotDetermined},
    };
    for (const auto& c : cases) {
        if (c.stored)
            store(*c.stored);
        else
            settings.removeObject(PlatformSettings::photoLibraryAuthorizationKey);
        EXPECT_EQ(library->authorizationStatus(), c.withoutLevel) << c.stored.value_or("absent");
        EXPECT_EQ(library->authorizationStatus(AccessLevel::ReadWrite), c.withLevel);
        EXPECT_EQ(library->authorizationStatus(AccessLevel::AddOnly), c.withLevel);
    }
}

// Each case starts with no stored answer and a new prompter. Button 1 stores authorized and button
// 0 stores denied. The second request answers from the store, so the prompter is asked exactly
// once.
TEST_F(PhotoLibraryAccess, AsksOnceAndKeepsTheAnswerInThePlatformSettings) {
    struct Case {
        size_t button;
        AuthorizationStatus answer;
        const char* stored;
    } cases[] = {
        {1, AuthorizationStatus::Authorized, "authorized"},
        {0, AuthorizationStatus::Denied, "denied"},
    };
    for (const auto& c : cases) {
        settings.removeObject(PlatformSettings::photoLibraryAuthorizationKey);
        auto asker = std::make_shared<AutomaticPrompter>(c.button);
        auto photos = make(asker);
        Answer first = request(*photos);
        EXPECT_EQ(first.status, c.answer);
        EXPECT_FALSE(first.onMainThread);
        EXPECT_EQ(settings.stringForKey(PlatformSettings::photoLibraryAuthorizationKey), c.stored);
        Answer second = request(*photos);
        EXPECT_EQ(second.status, c.answer);
        EXPECT_FALSE(second.onMainThread);
        ASSERT_EQ(asker->questions().size(), 1u);
        EXPECT_EQ(asker->questions()[0].buttons,
                  (std::vector<std::string>{"Don't Allow", "Allow"}));
    }
}

// A default AutomaticPrompter gives no usable answer. The status stays NotDetermined and nothing
// is stored, so every request asks again and the question count grows by one per attempt.
TEST_F(PhotoLibraryAccess, AQuestionNobodyCouldAnswerDecidesNothing) {
    auto unasked = std::make_shared<AutomaticPrompter>();
    auto photos = make(unasked);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        Answer answer = request(*photos);
        EXPECT_EQ(answer.status, AuthorizationStatus::NotDetermined);
        EXPECT_FALSE(answer.onMainThread);
        EXPECT_FALSE(settings.stringForKey(PlatformSettings::photoLibraryAuthorizationKey));
        EXPECT_EQ(unasked->questions().size(), static_cast<size_t>(attempt));
    }
}

// A stored decision answers without a prompt, and the request maps limited to Authorized just as
// authorizationStatus() without a level does.
TEST_F(PhotoLibraryAccess, ADecidedStatusIsReportedWithoutAskingAndLimitedAsAuthorized) {
    struct Case {
        const char* stored;
        AuthorizationStatus reported;
    } cases[] = {
        {"denied", AuthorizationStatus::Denied},
        {"restricted", AuthorizationStatus::Restricted},
        {"limited", AuthorizationStatus::Authorized},
        {"authorized", AuthorizationStatus::Authorized},
    };
    for (const auto& c : cases) {
        store(c.stored);
        Answer answer = request(*library);
        EXPECT_EQ(answer.status, c.reported) << c.stored;
        EXPECT_FALSE(answer.onMainThread);
    }
    EXPECT_TRUE(prompter->questions().empty());
}

// While the first question is still open, the second request does not ask again. A single answer
// of button 1 settles both callbacks with Authorized.
TEST_F(PhotoLibraryAccess, RequestsWhileTheQuestionIsUpShareItsAnswer) {
    auto held = std::make_shared<HeldPrompter>();
    auto photos = make(held);
    std::promise<AuthorizationStatus> first, second;
    auto firstAnswer = first.get_future(), secondAnswer = second.get_future();
    photos->requestAuthorization([&](AuthorizationStatus s) { first.set_value(s); });
    photos->requestAuthorization([&](AuthorizationStatus s) { second.set_value(s); });
    EXPECT_EQ(held->asked, 1);
    ASSERT_TRUE(held->pending);
    held->pending(1);
    EXPECT_EQ(await(firstAnswer), AuthorizationStatus::Authorized);
    EXPECT_EQ(await(secondAnswer), AuthorizationStatus::Authorized);
}

using PhotoLibraryAssets = PhotoLibraryFixture;

// Sets both the access and modification times, and the listing reports the latter as creationDate.
// A failed ASSERT here only returns from this helper, not from the test.
void setModificationTime(const std::string& path, time_t seconds) {
    utimbuf times{seconds, seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// Both kinds are gathered from both folders, matched by extension regardless of case, and sorted
// newest first by modification time. Text files, hidden files and anything inside hidden folders
// are skipped, while the Lumora save folder is included. For example, cover.jpg at 2500 lies under
// Videos, yet it is an image and sorts between new.PNG at 3000 and mid.jpeg at 2000.
TEST_F(PhotoLibraryAssets, ListsEachKindNewestFirstFromBothFolders) {
    store("authorized");
    struct File {
        std::string path;
        time_t changed;
    } files[] = {
        {"/Pictures/old.jpg", 1000},       {"/Pictures/new.PNG", 3000},
        {"/Pictures/trip/mid.jpeg", 2000}, {"/Pictures/notes.txt", 4000},
        {"/Pictures/.hidden.jpg", 5000},   {"/Pictures/.cache/inside.jpg", 5000},
        {"/Videos/clip.mp4", 1500},        {"/Videos/Lumora/saved.mov", 2500},
        {"/Pictures/phone.MOV", 500},      {"/Videos/cover.jpg", 2500},
    };
    for (const auto& file : files) {
        writeFile(root + file.path, "x");
        setModificationTime(root + file.path, file.changed);
    }
    auto names = [](const std::vector<PhotoAsset>& assets) {
        std::vector<std::string> out;
        for (const auto& asset : assets)
            out.push_back(asset.url.lastPathComponent());
        return out;
    };
    auto images = library->fetchAssets(AssetMediaType::Image);
    EXPECT_EQ(names(images),
              (std::vector<std::string>{"new.PNG", "cover.jpg", "mid.jpeg", "old.jpg"}));
    EXPECT_EQ(names(library->fetchAssets(AssetMediaType::Video)),
              (std::vector<std::string>{"saved.mov", "clip.mp4", "phone.MOV"}));
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images[0].mediaType, AssetMediaType::Image);
    EXPECT_EQ(images[0].creationDate, 3000);
    // The local identifier is simply the file's path.
    EXPECT_EQ(images[0].localIdentifier, images[0].url.path());
}

// Only authorized and limited allow listing; every other stored state tried here gives an empty
// list.
TEST_F(PhotoLibraryAssets, ListsNothingWithoutAccess) {
    writeFile(root + "/Pictures/a.jpg", "x");
    for (const char* stored : {"notDetermined", "denied", "restricted"}) {
        store(stored);
        EXPECT_TRUE(library->fetchAssets(AssetMediaType::Image).empty()) << stored;
    }
    store("limited");
    EXPECT_EQ(library->fetchAssets(AssetMediaType::Image).size(), 1u);
}

// The desktop's answer is kept as it is apart from the newline, spaces included. When VIDEOS
// answers with the home folder itself, HOME/Videos is used instead. With no answers at all,
// Pictures falls back to HOME/Pictures.
TEST_F(PhotoLibraryAssets, FindsTheFoldersThroughTheDesktopOrFallsBackToTheHomeFolder) {
    auto runner = std::make_shared<RecordingRunner>();
    runner->answers[{"xdg-user-dir", "PICTURES"}] = "/srv/shared pictures\n";
    runner->answers[{"xdg-user-dir", "VIDEOS"}] = std::string(std::getenv("HOME")) + "\n";
    PhotoLibrary::Configuration configuration;
    configuration.settings = &settings;
    configuration.runner = runner;
    PhotoLibrary photos(configuration);
    EXPECT_EQ(photos.picturesFolder().path(), "/srv/shared pictures/");
    EXPECT_EQ(photos.videosFolder().path(), std::string(std::getenv("HOME")) + "/Videos/");
    runner->answers.clear();
    PhotoLibrary fallback(configuration);
    EXPECT_EQ(fallback.picturesFolder().path(), std::string(std::getenv("HOME")) + "/Pictures/");
}

using PhotoLibrarySaving = PhotoLibraryFixture;

// The first save gets a name starting with Lumora_ and ending in the extension of its detected
// kind. Then foreign files take the names stem.jpg and stem_2.jpg in advance. Two JPEG saves must
// still succeed under other names, giving five files in all, with both foreign files unchanged and
// both JPEGs present.
TEST_F(PhotoLibrarySaving, SavesPicturesIntoTheLumoraFolderWithoutReplacingAnything) {
    store("authorized");
    Saved first = saveImage(pngBytes);
    EXPECT_TRUE(first.success);
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(first.onMainThread);
    auto afterFirst = savedFiles("Pictures");
    ASSERT_EQ(afterFirst.size(), 1u);
    EXPECT_TRUE(afterFirst[0].starts_with("Lumora_"));
    EXPECT_TRUE(afterFirst[0].ends_with(".png"));

    // Whatever names the next saves pick, files already there keep their
    // contents.
    const std::string folder = root + "/Pictures/Lumora/";
    // Drops the four-character .png extension to get the name stem the next saves could reuse.
    std::string stem = afterFirst[0].substr(0, afterFirst[0].size() - 4);
    for (const std::string& taken : {stem + ".jpg", stem + "_2.jpg"})
        writeFile(folder + taken, "someone else's");
    EXPECT_TRUE(saveImage(jpegBytes).success);
    EXPECT_TRUE(saveImage(jpegBytes).success);
    auto all = savedFiles("Pictures");
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(readFile(folder + afterFirst[0]), pngBytes);
    int jpegs = 0, others = 0;
    for (const auto& name : all) {
        std::string content = readFile(folder + name);
        jpegs += content == jpegBytes;
        others += content == "someone else's";
    }
    EXPECT_EQ(jpegs, 2);
    EXPECT_EQ(others, 2);
}

// Empty bytes, another format's header and a truncated header are all refused with the same
// message, and nothing is written.
TEST_F(PhotoLibrarySaving, RefusesBytesThatAreNoPicture) {
    store("authorized");
    for (const std::string& bytes :
         {std::string(), std::string("GIF89a..."), pngBytes.substr(0, 4)}) {
        Saved saved = saveImage(bytes);
        EXPECT_FALSE(saved.success);
        ASSERT_TRUE(saved.error);
        EXPECT_EQ(saved.error->message, "The picture is not a JPEG or PNG file");
    }
    EXPECT_TRUE(savedFiles("Pictures").empty());
}

// With no stored answer, a save asks first; button 0 stores denied and the save fails with an
// error. A second save fails from the store without asking. Removing the key and switching the
// answer to 1 lets the next save ask again and succeed.
TEST_F(PhotoLibrarySaving, AsksFirstAndReportsARefusalAsAnError) {
    auto asker = std::make_shared<AutomaticPrompter>(0);
    library = make(asker);
    Saved refused = saveImage(pngBytes);
    EXPECT_FALSE(refused.success);
    ASSERT_TRUE(refused.error);
    EXPECT_FALSE(refused.onMainThread);
    EXPECT_EQ(asker->questions().size(), 1u);
    EXPECT_EQ(library->authorizationStatus(), AuthorizationStatus::Denied);
    EXPECT_FALSE(saveImage(pngBytes).success);
    EXPECT_EQ(asker->questions().size(), 1u);
    EXPECT_TRUE(savedFiles("Pictures").empty());

    settings.removeObject(PlatformSettings::photoLibraryAuthorizationKey);
    asker->setAnswer(1);
    EXPECT_TRUE(saveImage(pngBytes).success);
    EXPECT_EQ(savedFiles("Pictures").size(), 1u);
}

// The copy keeps the source's extension and the source stays in place. Saving the same file again
// adds a second copy rather than replacing the first.
TEST_F(PhotoLibrarySaving, CopiesVideosAndLeavesTheOriginal) {
    store("authorized");
    const std::string source = root + "/work/outputvideo.mp4";
    writeFile(source, "movie bytes");
    Saved saved = saveVideo(Url::fileUrl(source));
    EXPECT_TRUE(saved.success);
    EXPECT_FALSE(saved.onMainThread);
    auto files = savedFiles("Videos");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].ends_with(".mp4"));
    EXPECT_EQ(readFile(root + "/Videos/Lumora/" + files[0]), "movie bytes");
    EXPECT_EQ(readFile(source), "movie bytes");
    EXPECT_TRUE(saveVideo(Url::fileUrl(source)).success);
    EXPECT_EQ(savedFiles("Videos").size(), 2u);
}

// The error message names the missing path in full.
TEST_F(PhotoLibrarySaving, ReportsAMissingVideo) {
    store("authorized");
    Saved saved = saveVideo(Url::fileUrl(root + "/nothing.mov"));
    EXPECT_FALSE(saved.success);
    ASSERT_TRUE(saved.error);
    EXPECT_EQ(saved.error->message, "There is no video at " + root + "/nothing.mov");
    EXPECT_TRUE(savedFiles("Videos").empty());
}

} // namespace

namespace {

using lumora::gfx::Image;

// Builds a width-by-height RGBA picture with every channel set to 200.
Image solidPicture(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width * height) * 4, 200);
    return Image::fromPixels(width, height, rgba);
}

struct PhotoLibraryPictures : PhotoLibraryFixture {
    // Awaits fetchImage's callback and, when onMain is given, reports whether the callback ran on
    // the main thread.
    std::optional<Image> fetch(const PhotoAsset& asset, bool* onMain = nullptr) {
        std::promise<std::pair<std::optional<Image>, bool>> promise;
        auto future = promise.get_future();
        library->fetchImage(asset, [&](std::optional<Image> image) {
            promise.set_value({std::move(image), DispatchQueue::isMainThread()});
        });
        auto [image, main] = await(future);
        if (onMain)
            *onMain = main;
        return image;
    }
};

// A decodable picture comes back at its stored 37 by 21 pixels. A file that fails to decode gives
// no image and logs its path. A video asset gives nothing. Once access is denied, even an asset
// listed earlier is refused.
TEST_F(PhotoLibraryPictures, GivesThePickedPictureAtItsStoredSize) {
    store("authorized");
    auto png = solidPicture(37, 21).pngData();
    ASSERT_TRUE(png);
    writeFile(root + "/Pictures/big.png", std::string(png->begin(), png->end()));
    writeFile(root + "/Pictures/broken.jpg", "not really a picture");
    writeFile(root + "/Videos/clip.mp4", "movie");
    auto images = library->fetchAssets(AssetMediaType::Image);
    ASSERT_EQ(images.size(), 2u);
    for (const auto& asset : images) {
        bool onMain = true;
        LogCapture capture;
        auto image = fetch(asset, &onMain);
        std::string log = capture.text();
        EXPECT_FALSE(onMain);
        if (asset.url.lastPathComponent() == "big.png") {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelWidth(), 37);
            EXPECT_EQ(image->pixelHeight(), 21);
        } else {
            EXPECT_FALSE(image);
            EXPECT_NE(log.find(asset.url.path()), std::string::npos);
        }
    }
    auto videos = library->fetchAssets(AssetMediaType::Video);
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_FALSE(fetch(videos[0]));

    PhotoAsset picture = images[0];
    store("denied");
    EXPECT_FALSE(fetch(picture));
}

// The picture is saved as a PNG file, confirmed by reading it back at width 8. A default Image is
// refused with its own message.
TEST_F(PhotoLibraryPictures, SavesAPictureAsPng) {
    store("authorized");
    std::promise<Saved> promise;
    auto future = promise.get_future();
    library->saveImage(solidPicture(8, 6), [&](bool success, const std::optional<Error>& error) {
        promise.set_value({success, error, DispatchQueue::isMainThread()});
    });
    Saved saved = await(future);
    EXPECT_TRUE(saved.success);
    auto files = savedFiles("Pictures");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].ends_with(".png"));
    auto back = Image::fromFile(root + "/Pictures/Lumora/" + files[0]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 8);

    std::promise<Saved> nothing;
    auto refused = nothing.get_future();
    library->saveImage(Image(), [&](bool success, const std::optional<Error>& error) {
        nothing.set_value({success, error, DispatchQueue::isMainThread()});
    });
    Saved empty = await(refused);
    EXPECT_FALSE(empty.success);
    ASSERT_TRUE(empty.error);
    EXPECT_EQ(empty.error->message, "There is no picture to save");
}

// What a save that a kill cut short leaves: its hidden file in the saved
// items' folder, under the name it writes (and the one beside it).
TEST_F(PhotoLibrarySaving, StaleSavesGoOnlyFromTheLumoraFolders) {
    struct Case {
        std::string path;
        bool removed;
    };
    // Only hidden .partial names inside a Lumora folder count as stale, including one with an
    // extra leading dot and a suffix. A finished save, someone else's hidden file, and the same
    // partial name outside a Lumora folder all stay, so two files are removed.
    const std::vector<Case> cases = {
        {"Videos/Lumora/.Lumora-0123ABCD.partial", true},
        {"Pictures/Lumora/..Lumora-0123ABCD.partial.a1B2c3", true},
        {"Videos/Lumora/Lumora_20240101_120000.mp4", false}, // saved
        {"Videos/Lumora/.hidden", false},                    // someone else's
        {"Videos/.Lumora-0123ABCD.partial", false},          // not our folder
    };
    for (const auto& c : cases) {
        fs::create_directories(fs::path(root + "/" + c.path).parent_path());
        std::ofstream(root + "/" + c.path) << "partial";
    }
    EXPECT_EQ(library->removeStaleSaves(), 2u);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(root + "/" + c.path), !c.removed) << c.path;
}

} // namespace

namespace {

// HEIC and HEIF files are listed whatever the case of their extension. Decoding applies the
// container's Right orientation, so the 48 by 32 bitmap comes back Up at 32 by 48. A file cut to
// half its bytes fails to decode and logs its path.
TEST_F(PhotoLibraryPictures, OffersHeicPhotosUprightAndRefusesABrokenOne) {
    store("authorized");
    using lumora::gfx::ImageOrientation;
    // A landscape bitmap that the container turns a quarter clockwise.
    lumora::testing::HeicFixture fixture{
        lumora::testing::makePicture(
            48, 32,
            [](int x, int) { return x < 24 ? lumora::testing::kRed : lumora::testing::kBlue; }),
        ImageOrientation::Right, ImageOrientation::Right};
    auto bytes = lumora::testing::heicBytes(fixture);
    ASSERT_FALSE(bytes.empty());
    std::string heic(bytes.begin(), bytes.end());
    writeFile(root + "/Pictures/phone.HEIC", heic);
    writeFile(root + "/Pictures/camera.heif", heic);
    writeFile(root + "/Pictures/broken.heic", heic.substr(0, heic.size() / 2));
    auto images = library->fetchAssets(AssetMediaType::Image);
    std::set<std::string> names;
    for (const auto& asset : images)
        names.insert(asset.url.lastPathComponent());
    EXPECT_EQ(names, (std::set<std::string>{"phone.HEIC", "camera.heif", "broken.heic"}));
    for (const auto& asset : images) {
        LogCapture capture;
        auto image = fetch(asset);
        if (asset.url.lastPathComponent() == "broken.heic") {
            EXPECT_FALSE(image);
            EXPECT_NE(capture.text().find("Image: cannot decode " + asset.url.path()),
                      std::string::npos);
            continue;
        }
        ASSERT_TRUE(image) << asset.url.path();
        EXPECT_EQ(image->orientation(), ImageOrientation::Up);
        EXPECT_EQ(image->pixelWidth(), 32);
        EXPECT_EQ(image->pixelHeight(), 48);
        // Turned clockwise, the red left half of the bitmap is now on top.
        EXPECT_LE(lumora::testing::distance(image->pixel(16, 8), lumora::testing::kRed), 24);
        // Samples the middle of each half, allowing a colour distance of 24 for coding error.
        EXPECT_LE(lumora::testing::distance(image->pixel(16, 40), lumora::testing::kBlue), 24);
    }
}

} // namespace
