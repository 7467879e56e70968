#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"
#include "gfx/Image.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::vision {

// The person segmentation network: a square picture of side inputSide in,
// a grid of the same side out, each cell the probability that a person is
// there. Loading costs far more than a pass, so the process shares one.
// A network runs one pass at a time; passes asked for at once get copies
// of it, loaded as they are first needed, up to mostCopies.
class SegmentationNetwork {
public:
    static constexpr int inputSide = 256;
    // Enough to keep the cores busy with a video's frames side by side;
    // more copies only cost memory.
    static constexpr int mostCopies = 4;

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
    SegmentationNetwork(std::string modelPath, std::unique_ptr<Model> model);

    [[nodiscard]] static foundation::Result<std::unique_ptr<Model>>
    loadModel(const std::string& path);
    // A copy no other pass is using, loaded now when all are busy and
    // there may be more; else waits for one.
    [[nodiscard]] foundation::Result<std::unique_ptr<Model>> borrowModel();
    void giveBack(std::unique_ptr<Model> model);
    [[nodiscard]] static foundation::Result<std::vector<float>>
    probabilitiesOf(const gfx::Image& picture, Model& model);

    const std::string modelPath_;
    // A dnn network keeps its blobs between passes: each copy serves one
    // pass at a time.
    std::mutex copiesMutex_;
    std::condition_variable copyReturned_;
    std::vector<std::unique_ptr<Model>> idleCopies_;
    int loadedCopies_ = 1;
};

} // namespace lumora::vision
