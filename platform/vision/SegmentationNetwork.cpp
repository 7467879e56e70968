/*
 * Runs the bundled person segmentation model on a picture and returns one probability per cell of
 * an inputSide by inputSide grid. shared loads the model once per process, and that first copy
 * seeds a pool of idle copies. personProbabilities borrows a copy, fills its input from the
 * picture's stored bitmap, runs it, and hands the copy back through Loan, so several threads can
 * run passes without sharing a net. Errors carry code 1 for a missing file, 2 for an unreadable
 * model, 3 for an empty picture and 4 for a failed or misshapen pass.
 */
#include "vision/SegmentationNetwork.h"

#include "foundation/Bundle.h"
#include "foundation/Log.h"

#include <bit>
#include <filesystem>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace lumora::vision {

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

// The stored bitmap as the network wants it, RGB in [0, 1], NCHW, in
// `input`; `small` holds the picture shrunk to the network's side. Both
// are kept from pass to pass: fresh memory costs more than filling it.
void fillInput(const gfx::Image& picture, cv::Mat& small, cv::Mat& input) {
    // Wraps the bitmap's own rows without copying, using nativeBytesPerRow so any row padding is
    // stepped over; the pixels are only read here.
    cv::Mat bgra(picture.pixelHeight(), picture.pixelWidth(), CV_8UC4,
                 const_cast<std::uint8_t*>(picture.nativeData()),
                 size_t(picture.nativeBytesPerRow()));
    constexpr int side = SegmentationNetwork::inputSide;
    // Area averaging keeps a large photo from aliasing on the way down.
    cv::resize(bgra, small, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    const int shape[] = {1, 3, side, side};
    input.create(4, shape, CV_32F);
    // The planes lie one after another in R, G, B order, side * side floats each, while the bytes
    // come B, G, R, A. The loop swaps the channels and drops alpha; for y = 1, x = 2 the cell is
    // side + 2 in every plane.
    float* red = input.ptr<float>();
    float* green = red + side * side;
    float* blue = green + side * side;
    constexpr float scale = 1.0f / 255.0f;
    for (int y = 0; y < side; ++y) {
        const std::uint8_t* pixel = small.ptr<std::uint8_t>(y);
        for (int x = 0; x < side; ++x, pixel += 4) {
            const int cell = y * side + x;
            blue[cell] = float(pixel[0]) * scale;
            green[cell] = float(pixel[1]) * scale;
            red[cell] = float(pixel[2]) * scale;
        }
    }
}

} // namespace

struct SegmentationNetwork::Model {
    cv::dnn::Net net;
    cv::Mat small;
    cv::Mat input;
};

foundation::Result<std::vector<float>>
SegmentationNetwork::probabilitiesOf(const gfx::Image& picture, Model& model) {
    try {
        fillInput(picture, model.small, model.input);
        model.net.setInput(model.input);
        cv::Mat output = model.net.forward();
        // Output that is not exactly one value per grid cell is refused, so callers can read the
        // vector as a side by side grid.
        if (output.total() != size_t(inputSide) * inputSide)
            return segmentationError(4, "Unexpected segmentation output size");
        const float* cells = output.ptr<float>();
        return std::vector<float>(cells, cells + output.total());
    } catch (const cv::Exception& exception) {
        return segmentationError(4, "Segmentation failed: " + std::string(exception.what()));
    }
}

SegmentationNetwork::SegmentationNetwork(std::string modelPath, std::unique_ptr<Model> model)
    : modelPath_(std::move(modelPath)) {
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
    // The error_code overload keeps a missing or unreachable path from throwing, so it becomes
    // error 1.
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
    return network.value().get();
}

foundation::Result<std::vector<float>>
SegmentationNetwork::personProbabilities(const gfx::Image& picture) {
    if (picture.isEmpty())
        return segmentationError(3, "No picture to segment");
    auto borrowed = borrowModel();
    if (!borrowed)
        return borrowed.error();
    // Back to the idle copies however the pass ends.
    struct Loan {
        SegmentationNetwork& network;
        std::unique_ptr<Model> model;
        ~Loan() { network.giveBack(std::move(model)); }
    } loan{*this, std::move(borrowed.value())};
    return probabilitiesOf(picture, *loan.model);
}

foundation::Result<std::unique_ptr<SegmentationNetwork::Model>> SegmentationNetwork::borrowModel() {
    std::unique_lock lock(copiesMutex_);
    // The slot is counted before the lock is dropped, so concurrent callers cannot load past
    // mostCopies. The slow load then runs unlocked, and a failed load releases its slot under the
    // lock.
    if (idleCopies_.empty() && loadedCopies_ < mostCopies) {
        ++loadedCopies_;
        lock.unlock();
        auto loaded = loadModel(modelPath_);
        if (!loaded) {
            lock.lock();
            --loadedCopies_;
        }
        return loaded;
    }
    // With every allowed copy out, callers block here until giveBack returns one.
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
    copyReturned_.notify_one();
}

} // namespace lumora::vision
