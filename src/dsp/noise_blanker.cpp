#include "dsp/noise_blanker.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dsp {

namespace {
constexpr double blockSeconds = 0.002;
constexpr size_t side = 8;
// A block this many times the power of both sides' medians is a crash (9 dB: a block of noise
// alone, 8 to 48 samples, reaches that far less than once in a million).
constexpr double crashRatio = 8.0;
}  // namespace

NoiseBlanker::NoiseBlanker(double sampleRate)
    : blockSamples_(std::max<size_t>(1, size_t(std::lround(blockSeconds * sampleRate)))),
      ring_((side + 1) * blockSamples_, 0.0f), blocks_(2 * side + 1, 0.0) {}

void NoiseBlanker::reset() {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    std::fill(blocks_.begin(), blocks_.end(), 0.0);
    at_ = inBlock_ = blockAt_ = seen_ = 0;
    power_ = 0;
    blankNext_ = 0;
    blanked_ = 0;
}

void NoiseBlanker::endBlock() {
    inBlock_ = 0;
    const size_t n = blocks_.size();
    blocks_[blockAt_] = power_;
    blockAt_ = (blockAt_ + 1) % n;
    power_ = 0;
    if (++seen_ < n) return;
    // The block in the middle: the oldest `side` + 1 blocks of the ring hold the samples still in
    // the delay line, the middle one's the oldest of them.
    auto back = [&](size_t k) { return blocks_[(blockAt_ + n - 1 - k) % n]; };
    const double middle = back(side);
    // The medians are no lower than the least block on either side: most blocks stand below
    // crashRatio times that, and are no crash, without sorting anything.
    double least = middle;
    for (size_t k = 0; k < n; ++k)
        if (k != side) least = std::min(least, back(k));
    if (middle <= crashRatio * least && blankNext_ == 0) return;
    std::array<double, side> before{}, after{};
    for (size_t k = 0; k < side; ++k) {
        after[k] = back(k);
        before[k] = back(side + 1 + k);
    }
    auto median = [](std::array<double, side>& v) {
        std::nth_element(v.begin(), v.begin() + side / 2, v.end());
        return v[side / 2];
    };
    const double reference = std::max(median(before), median(after));
    const bool crash = middle > crashRatio * reference && middle > 0;
    if (crash) blankNext_ = 2;
    if (blankNext_ > 0) {
        // The middle block is the oldest in the delay line: where it will come out from.
        for (size_t k = 0; k < blockSamples_; ++k) ring_[(at_ + k) % ring_.size()] = 0.0f;
        --blankNext_;
        ++blanked_;
        // Its power no longer counts as the neighbours' reference.
        blocks_[(blockAt_ + n - 1 - side) % n] = std::min(middle, reference);
    }
}

}  // namespace dsp
