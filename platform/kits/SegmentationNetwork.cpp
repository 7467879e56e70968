/*
 * Runs a bundled ONNX person-segmentation model through OpenCV's dnn module and returns a per-cell
 * probability grid. load() checks that the file exists and reads one copy of the network. shared()
 * keeps a single loaded instance for the whole process. Each personProbabilities() call converts
 * the picture to a blob, borrows one idle network copy, runs the pass and returns the copy. When
 * none is idle, it loads another copy, up to mostCopies, or waits for one to come back. Error
 * codes: 1 missing file, 2 unreadable model, 3 empty picture, 4 failed pass.
 */
#include "kits/SegmentationNetwork.h"

#include "foundation/Bundle.h"
#include "foundation/Log.h"

#include <bit>
#include <filesystem>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace lumora::kits {

namespace {

// The bitmap's bytes are B, G, R, A only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

foundation::Error segmentationError(int code, const std::string& message) {
    return {"PersonSegmentation", code, message};
}

foundation::Url bundledModel() {
    return foundation::Bundle::main().resourcesDirectory().appendingPathComponent(
        "models/selfie_segmentation.onnx");
}

// The stored bitmap as the network wants it: RGB in [0, 1], NCHW.
cv::Mat inputBlob(const gfx::Image& picture) {
    // Wraps the bitmap's rows in place, honouring its row stride, so the pixels are read without a
    // copy; the const_cast only satisfies cv::Mat's constructor.
    cv::Mat bgra(picture.pixelHeight(), picture.pixelWidth(), CV_8UC4,
                 const_cast<std::uint8_t*>(picture.nativeData()),
                 size_t(picture.nativeBytesPerRow()));
    const cv::Size side(SegmentationNetwork::inputSide, SegmentationNetwork::inputSide);
    cv::Mat small;
    // Area averaging keeps a large photo from aliasing on the way down.
    cv::resize(bgra, small, side, 0, 0, cv::INTER_AREA);
    cv::Mat rgb;
    cv::cvtColor(small, rgb, cv::COLOR_BGRA2RGB);
    // Scales the bytes from 0–255 to 0–1 and adds no channel swap or crop; since the size given
    // equals the image's size, blobFromImage resizes nothing further.
    return cv::dnn::blobFromImage(rgb, 1.0 / 255.0, side, cv::Scalar(), false, false, CV_32F);
}

foundation::Result<std::vector<float>> probabilitiesOf(cv::dnn::Net& net, const cv::Mat& blob) {
    try {
        net.setInput(blob);
        cv::Mat output = net.forward();
        // Anything but exactly 256 × 256 = 65536 values is refused rather than read past its end.
        if (output.total() !=
            size_t(SegmentationNetwork::inputSide) * SegmentationNetwork::inputSide)
            return segmentationError(4, "Unexpected segmentation output size");
        const float* cells = output.ptr<float>();
        return std::vector<float>(cells, cells + output.total());
    } catch (const cv::Exception& exception) {
        return segmentationError(4, "Segmentation failed: " + std::string(exception.what()));
    }
}

} // namespace

struct SegmentationNetwork::Model {
    cv::dnn::Net net;
};

SegmentationNetwork::SegmentationNetwork(std::string modelPath, std::unique_ptr<Model> model)
    : modelPath_(std::move(modelPath)) {
    // The copy read by load() becomes the first idle copy; modelPath_ is kept so borrowModel() can
    // read more.
    idleCopies_.push_back(std::move(model));
}

SegmentationNetwork::~SegmentationNetwork() = default;

foundation::Result<std::unique_ptr<SegmentationNetwork::Model>>
SegmentationNetwork::loadModel(const std::string& path) {
    try {
        auto loaded = std::make_unique<Model>();
        loaded->net = cv::dnn::readNetFromONNX(path);
        if (loaded->net.empty())
            return segmentationError(2, "Unreadable segmentation model " + path);
        return loaded;
    } catch (const cv::Exception& exception) {
        return segmentationError(2,
                                 "Unreadable segmentation model: " + std::string(exception.what()));
    }
}

foundation::Result<std::unique_ptr<SegmentationNetwork>>
SegmentationNetwork::load(const foundation::Url& model) {
    std::error_code ignored;
    // The error_code overload keeps a bad path from throwing; a missing path and a directory both
    // give error 1.
    if (!std::filesystem::is_regular_file(model.path(), ignored))
        return segmentationError(1, "No segmentation model at " + model.path());
    auto loaded = loadModel(model.path());
    if (!loaded)
        return loaded.error();
    return std::unique_ptr<SegmentationNetwork>(
        new SegmentationNetwork(model.path(), std::move(loaded.value())));
}

foundation::Result<SegmentationNetwork*> SegmentationNetwork::shared() {
    // A function-local static is initialised once even when threads race.
    static const auto network = [] {
        auto loaded = load(bundledModel());
        if (!loaded)
            foundation::log(loaded.error().description());
        return loaded;
    }();
    if (!network)
        return network.error();
    // The raw pointer stays valid for the life of the process because the static owns the
    // instance.
    return network.value().get();
}

foundation::Result<std::vector<float>>
SegmentationNetwork::personProbabilities(const gfx::Image& picture) {
    if (picture.isEmpty())
        return segmentationError(3, "No picture to segment");
    cv::Mat blob;
    try {
        // Built before a copy is borrowed, so a bad picture never holds up other threads.
        blob = inputBlob(picture);
    } catch (const cv::Exception& exception) {
        return segmentationError(4, "Segmentation failed: " + std::string(exception.what()));
    }
    auto borrowed = borrowModel();
    if (!borrowed)
        return borrowed.error();
    // Back to the idle copies however the pass ends.
    struct Loan {
        SegmentationNetwork& network;
        std::unique_ptr<Model> model;
        ~Loan() { network.giveBack(std::move(model)); }
    } loan{*this, std::move(borrowed.value())};
    return probabilitiesOf(loan.model->net, blob);
}

foundation::Result<std::unique_ptr<SegmentationNetwork::Model>> SegmentationNetwork::borrowModel() {
    std::unique_lock lock(copiesMutex_);
    // Reading another copy only when none is idle bounds memory at mostCopies copies; the count is
    // raised before the lock is dropped, so racing threads cannot overshoot it.
    if (idleCopies_.empty() && loadedCopies_ < mostCopies) {
        ++loadedCopies_;
        lock.unlock();
        // The slow file read happens unlocked so other threads can still borrow and return copies
        // meanwhile.
        auto loaded = loadModel(modelPath_);
        if (!loaded) {
            lock.lock();
            // A failed read gives its slot back, so a later borrow may try again.
            --loadedCopies_;
        }
        return loaded;
    }
    // Returns at once when a copy is already idle; otherwise it sleeps until giveBack() adds one.
    copyReturned_.wait(lock, [&] { return !idleCopies_.empty(); });
    auto model = std::move(idleCopies_.back());
    idleCopies_.pop_back();
    return model;
}

void SegmentationNetwork::giveBack(std::unique_ptr<Model> model) {
    {
        std::lock_guard lock(copiesMutex_);
        idleCopies_.push_back(std::move(model));
    }
    // Notifies after the lock is released, so the woken thread can take the mutex at once.
    copyReturned_.notify_one();
}

} // namespace lumora::kits
