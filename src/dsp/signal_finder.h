// Finds the keyed signals in a filter bank's frames (a bank of its own, finer than the channels'). A bin's power is followed in 20 ms blocks
// over the last four seconds; twice a second each bin's high and low percentiles are looked at. A
// keyed signal stands high above the band's noise in its marks and falls back near it in its gaps;
// a steady carrier stays high in both, noise stays low in both. One signal for each peak across
// the bins, its frequency between them from the shape of the peak; a peak far weaker than a
// neighbour a few bins off is that neighbour's skirt, not a signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/filter_bank.h"

namespace dsp {

class SignalFinder {
public:
    struct Candidate {
        double hz = 0;
        double highPower = 0;  // the bin's high percentile (marks), amplitude squared
        double lowPower = 0;   // its low percentile (gaps)
    };

    // The band searched, in Hz, in the frames of a bank of `windowSize` samples (its bins are
    // the finder's resolution: 512 samples tell signals 50 Hz apart).
    SignalFinder(double lowHz, double highHz, int windowSize = searchSize);
    static constexpr int searchSize = 512;

    // Takes a frame of that bank; true when it made a look, whose candidates() are then fresh.
    bool execute(const Bins& frame);
    const std::vector<Candidate>& candidates() const { return candidates_; }
    // The band's noise in one bin (the median of the bins' low percentiles), amplitude squared.
    double noisePower() const { return noise_; }

    static constexpr int framesPerBlock = 5;   // 20 ms
    static constexpr int blocks = 200;         // 4 s
    static constexpr int blocksPerLook = 25;   // 0.5 s
    static constexpr int firstLookBlocks = 75;  // 1.5 s heard before the first look

private:
    void look();

    double binHz_;
    int binCount_;
    int lowBin_, highBin_;
    std::vector<float> sums_;     // this block's power so far, per bin
    std::vector<float> history_;  // blocks x bins, a ring of block means
    int framesInBlock_ = 0, blockAt_ = 0, blocksFilled_ = 0, sinceLook_ = 0;
    double noise_ = 0;
    std::vector<Candidate> candidates_;
    std::vector<float> scratch_;
};

}  // namespace dsp
