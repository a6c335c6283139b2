// A level's percentiles over a sliding window: a histogram in quarter-decibel bins over the last
// `window` values, so a percentile costs a walk of the bins, never a sort of the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp {

class LevelHistogram {
public:
    static constexpr int bins = 640;
    static constexpr double binDb = 0.25, lowestDb = -160;

    explicit LevelHistogram(size_t window);

    // A level (an amplitude: 20 log10 of it is its decibels).
    void add(double level);
    // Levels in the window now (up to the window's length).
    size_t filled() const { return filled_; }
    // The level below which a share `p` of the window lies, to a quarter decibel; 0 when empty.
    double percentile(double p) const;
    // Every level in the window moved by `db` (the filter's length changed).
    void shift(double db);
    // Empty again.
    void reset();

private:
    static int bin(double level);
    std::vector<int16_t> ring_;
    std::vector<uint32_t> counts_;
    size_t filled_ = 0, at_ = 0;
};

}  // namespace dsp
