/*
 * Stores each level as its bin number in a ring and keeps a count per bin in step with it, so
 * percentiles are read from the counts alone.
 */
#include "dsp/level_histogram.h"

#include <algorithm>
#include <cmath>

namespace dsp {

LevelHistogram::LevelHistogram(size_t window) : ring_(window, 0), counts_(bins, 0) {}

void LevelHistogram::add(double level) {
    const int b = bin(level);
    if (filled_ == ring_.size()) {
        // Once full, `at_` is the oldest entry: its count must go before the slot is overwritten.
        --counts_[size_t(ring_[at_])];
    } else {
        ++filled_;
    }
    ring_[at_] = int16_t(b);
    ++counts_[size_t(b)];
    at_ = (at_ + 1) % ring_.size();
}

double LevelHistogram::percentile(double p) const {
    const auto want = size_t(p * double(filled_));
    size_t seen = 0;
    for (int b = 0; b < bins; ++b) {
        seen += counts_[size_t(b)];
        // With 200 levels and `p` 0.5, the bin holding the 101st lowest gives its centre; `p` must
        // stay below 1.
        if (seen > want) return std::pow(10.0, (lowestDb + (b + 0.5) * binDb) / 20);
    }
    return 0;
}

void LevelHistogram::shift(double db) {
    const int by = int(std::lround(db / binDb));
    std::fill(counts_.begin(), counts_.end(), 0u);
    for (size_t i = 0; i < filled_; ++i) {
        const size_t k = (at_ + ring_.size() - 1 - i) % ring_.size();
        // Levels pushed into an end bin stay merged there, even if shifted back.
        ring_[k] = int16_t(std::clamp(ring_[k] + by, 0, bins - 1));
        ++counts_[size_t(ring_[k])];
    }
}

void LevelHistogram::reset() {
    std::fill(counts_.begin(), counts_.end(), 0u);
    filled_ = at_ = 0;
}

int LevelHistogram::bin(double level) {
    const double db = 20 * std::log10(std::max(level, 1e-9));
    // Zero, floored to -180 dB, lands in bin 0; amplitude 1 gives 640, held to 639.
    return std::clamp(int((db - lowestDb) / binDb), 0, bins - 1);
}

}  // namespace dsp
