#pragma once

namespace lumora {

// The usage counter behind the review prompt, kept in the user defaults
// under "APP_OPENED_COUNT". All three run on the main queue.

// One more use: a feature button tapped, a result saved.
void incrementAppOpenedCount();
// At 2 and at every multiple of 5 asks for a review; otherwise logs the
// count. Never changes a stored count.
void checkAppOpenedCountForReview();
// Asks for the store's review sheet in the first foreground-active scene.
void requestStoreReview();

} // namespace lumora
