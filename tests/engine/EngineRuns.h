/*
 * Blocking helpers that start ReversalEngine::reverse or KVVideoManager::mergeVideos and pump the
 * main queue until the handler stores its result. Each wait lasts at most 120 seconds. If no
 * report arrives in that time, a "no report" error tagged "test" is returned instead.
 */
#pragma once

#include "engine/KVVideoManager.h"
#include "engine/ReversalEngine.h"
#include "foundation/Error.h"
#include "foundation/Url.h"
#include "media/Asset.h"
#include "testing/PumpUntil.h"

#include <chrono>
#include <optional>
#include <vector>

// Runs of the engines as the screens start them, with the main queue run
// until they report.

inline lumora::foundation::Result<lumora::foundation::Url>
reverseAndWait(const lumora::foundation::Url& working) {
    // Stays empty until the handler runs; pumpUntil polls has_value on it.
    std::optional<lumora::foundation::Result<lumora::foundation::Url>> reported;
    lumora::ReversalEngine::reverse(
        working, [&](lumora::foundation::Result<lumora::foundation::Url> result) {
            reported = std::move(result);
        });
    lumora::testing::pumpUntil([&] { return reported.has_value(); }, std::chrono::seconds(120));
    return reported.value_or(lumora::foundation::Error{"test", 0, "no report"});
}

inline lumora::foundation::Result<lumora::foundation::Url>
mergeAndWait(const std::vector<lumora::foundation::Url>& clips) {
    // Each URL becomes an Asset, kept in the same order as clips.
    std::vector<std::shared_ptr<lumora::media::Asset>> assets;
    for (const auto& clip : clips)
        assets.push_back(lumora::media::Asset::make(clip));
    std::optional<lumora::foundation::Result<lumora::foundation::Url>> reported;
    lumora::KVVideoManager::shared().mergeVideos(
        assets, false,
        [&](lumora::foundation::Result<lumora::foundation::Url> result) { reported = result; });
    // The handler captures reported by reference, so the wait runs in this frame until the report
    // arrives or time runs out.
    lumora::testing::pumpUntil([&] { return reported.has_value(); }, std::chrono::seconds(120));
    return reported.value_or(lumora::foundation::Error{"test", 0, "no report"});
}
