#include "dsp/signal_finder.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {

// A signal's marks stand this far above its gaps, by this many times the band's noise (10 dB
// in a bin is about 0 dB in 500 Hz), and at least this many times their power: Morse, not a
// carrier (whose power only wavers with the noise on it), even beside a carrier's skirt.
constexpr double markOverNoise = 10;
constexpr double markOverGap = 2.5;
// A peak this much weaker than one within `skirtBins` is the stronger one's skirt (the window's
// side lobes lie 31 dB down from two and a half bins on).
constexpr double skirtRatio = 150;
constexpr int skirtBins = 5;
constexpr double highShare = 0.95, lowShare = 0.15;

double percentile(std::vector<float>& v, double share) {
    const auto at = v.begin() + long(share * double(v.size() - 1));
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

}  // namespace

SignalFinder::SignalFinder(double lowHz, double highHz, int windowSize)
    : binHz_(double(FilterBank::sampleRate) / windowSize), binCount_(windowSize / 2 + 1),
      lowBin_(std::max(1, int(std::floor(lowHz / binHz_)))),
      highBin_(std::min(binCount_ - 2, int(std::ceil(highHz / binHz_)))),
      sums_(size_t(binCount_), 0.0f),
      history_(size_t(blocks) * size_t(binCount_), 0.0f) {}

bool SignalFinder::execute(const Bins& frame) {
    for (int k = lowBin_ - 1; k <= highBin_ + 1; ++k) sums_[size_t(k)] += std::norm(frame[size_t(k)]);
    if (++framesInBlock_ < framesPerBlock) return false;
    framesInBlock_ = 0;
    float* row = &history_[size_t(blockAt_) * size_t(binCount_)];
    for (int k = 0; k < binCount_; ++k) {
        row[k] = sums_[size_t(k)] / framesPerBlock;
        sums_[size_t(k)] = 0;
    }
    blockAt_ = (blockAt_ + 1) % blocks;
    blocksFilled_ = std::min(blocksFilled_ + 1, blocks);
    if (++sinceLook_ < blocksPerLook || blocksFilled_ < firstLookBlocks) return false;
    sinceLook_ = 0;
    look();
    return true;
}

void SignalFinder::look() {
    const int from = lowBin_ - 1, to = highBin_ + 1;
    std::vector<double> high(size_t(binCount_), 0.0), low(size_t(binCount_), 0.0);
    scratch_.resize(size_t(blocksFilled_));
    for (int k = from; k <= to; ++k) {
        for (int b = 0; b < blocksFilled_; ++b) scratch_[size_t(b)] = history_[size_t(b) * size_t(binCount_) + size_t(k)];
        high[size_t(k)] = percentile(scratch_, highShare);
        low[size_t(k)] = percentile(scratch_, lowShare);
    }
    // Even a band full of stations leaves most bins at the noise in their gaps.
    std::vector<float> lows;
    for (int k = lowBin_; k <= highBin_; ++k) lows.push_back(float(low[size_t(k)]));
    // Never more than 50 dB under the strongest signal's marks: a band of digital silence (a
    // generated file, a loopback) has no noise at all, and every side lobe of a tone would stand
    // out of none as a signal.
    double strongest = 0;
    for (int k = lowBin_; k <= highBin_; ++k) strongest = std::max(strongest, high[size_t(k)]);
    noise_ = std::max({percentile(lows, 0.5), 1e-5 * strongest, 1e-20});
    // The noise's own low percentile lies below its mean: for a block's mean of frames that
    // overlap, 0.35 of it with 256 samples and 0.25 with 512, whose frames overlap more
    // (measured; the 95th percentile is 2.5 and 2.8 times the mean).
    const double noiseMean = noise_ / (binCount_ > 200 ? 0.25 : 0.35);

    // What the keying adds to each bin: its marks' power over its gaps'. A carrier adds nothing
    // but the noise's wavering on it, so a keyed signal on a carrier's skirt is a peak of its own.
    std::vector<double> keyed(size_t(binCount_), 0.0);
    for (int k = from; k <= to; ++k) keyed[size_t(k)] = std::max(high[size_t(k)] - low[size_t(k)], 0.0);
    std::vector<int> peaks;
    for (int k = lowBin_; k <= highBin_; ++k) {
        const double m = keyed[size_t(k)];
        if (m < markOverNoise * noiseMean) continue;
        if (m < keyed[size_t(k - 1)] || m <= keyed[size_t(k + 1)]) continue;
        if (low[size_t(k)] * markOverGap > high[size_t(k)]) continue;
        peaks.push_back(k);
    }
    std::sort(peaks.begin(), peaks.end(), [&](int a, int b) { return keyed[size_t(a)] > keyed[size_t(b)]; });
    candidates_.clear();
    std::vector<int> kept;
    for (int k : peaks) {
        bool skirt = false;
        for (int s : kept)
            if (std::abs(s - k) <= skirtBins && keyed[size_t(s)] > skirtRatio * keyed[size_t(k)]) skirt = true;
        if (skirt) continue;
        kept.push_back(k);
        // The peak's centre: a parabola through the logarithms of three bins.
        const double l = std::log(keyed[size_t(k - 1)] + 1e-30), c = std::log(keyed[size_t(k)] + 1e-30),
                     r = std::log(keyed[size_t(k + 1)] + 1e-30);
        const double den = l - 2 * c + r;
        const double shift = den < 0 ? std::clamp(0.5 * (l - r) / den, -0.5, 0.5) : 0.0;
        candidates_.push_back({(k + shift) * binHz_, high[size_t(k)], low[size_t(k)]});
    }
}

}  // namespace dsp
