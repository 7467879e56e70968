#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "gfx/Image.h"

#include <memory>
#include <mutex>
#include <vector>

namespace lumora::kits {

// The person segmentation network: a square picture of side inputSide in,
// a grid of the same side out, each cell the probability that a person is
// there. Loading costs far more than a pass, so the process shares one.
class SegmentationNetwork {
public:
    static constexpr int inputSide = 256;

    // The network of the app's resources, loaded on first use; any thread.
    [[nodiscard]] static foundation::Result<SegmentationNetwork*> shared();
    [[nodiscard]] static foundation::Result<std::unique_ptr<SegmentationNetwork>>
    load(const foundation::Url& model);

    ~SegmentationNetwork();
    SegmentationNetwork(const SegmentationNetwork&) = delete;
    SegmentationNetwork& operator=(const SegmentationNetwork&) = delete;

    // Row-major inputSide x inputSide probabilities for the stored bitmap
    // of a non-empty picture (its orientation flag is not applied).
    [[nodiscard]] foundation::Result<std::vector<float>>
    personProbabilities(const gfx::Image& picture);

private:
    struct Model;
    explicit SegmentationNetwork(std::unique_ptr<Model> model);

    std::unique_ptr<Model> model_;
    // One pass at a time: a dnn network keeps its blobs between passes.
    std::mutex passMutex_;
};

} // namespace lumora::kits
