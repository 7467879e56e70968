#include "foundation/RowBands.h"

#include "foundation/ThreadPool.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <latch>
#include <mutex>
#include <thread>

namespace lumora::foundation {

namespace {

// The first exception any band threw, kept for the caller.
class FirstFailure {
public:
    void keep(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        if (!first_)
            first_ = std::move(failure);
    }
    void rethrow() const {
        if (first_)
            std::rethrow_exception(first_);
    }

private:
    std::mutex mutex_;
    std::exception_ptr first_;
};

} // namespace

void forEachBand(int rows, int bands, const std::function<void(int, int)>& work) {
    if (rows <= 0)
        return;
    if (bands <= 1) {
        work(0, rows);
        return;
    }
    auto bandStart = [&](int band) { return int(std::int64_t(rows) * band / bands); };
    FirstFailure failure;
    // Every band ends and counts down whatever it does: the caller waits
    // for all of them before its locals go.
    auto runBand = [&](int band) noexcept {
        try {
            work(bandStart(band), bandStart(band + 1));
        } catch (...) {
            failure.keep(std::current_exception());
        }
    };
    std::latch done(bands - 1);
    for (int band = 1; band < bands; ++band) {
        try {
            ThreadPool::shared().submit(0, [&, band] {
                runBand(band);
                done.count_down();
            });
        } catch (...) {
            // Not handed over (no memory for the task): done here.
            runBand(band);
            done.count_down();
        }
    }
    runBand(0);
    done.wait();
    failure.rethrow();
}

void forEachRowBand(int rows, int threads, const std::function<void(int, int)>& work) {
    if (threads <= 0)
        threads = int(std::max(std::thread::hardware_concurrency(), 1u));
    forEachBand(rows, std::min(threads, std::max(rows / minimumBandRows, 1)), work);
}

} // namespace lumora::foundation
