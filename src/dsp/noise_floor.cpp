#include "dsp/noise_floor.h"

#include <cmath>

namespace dsp {

namespace {

// The noise envelope's mean over its 8th percentile (Rayleigh: 0.886 sigma over 0.289 sigma).
// Five seconds hold a word space or two even in dense code, where the matched filter fills the
// one-unit gaps.
constexpr double floorPercentile = 0.08, meanOverPercentile = 3.068;
constexpr double floorSeconds = 5.0;
// Where the noise is alone, its median: 0.833 sigma.
constexpr double meanOverMedian = 1.064;

}  // namespace

NoiseFloor::NoiseFloor(double sampleRate, double longestSeconds, size_t length, double dotSeconds)
    : msStep_(std::max<size_t>(1, size_t(std::lround(sampleRate / 1000)))),
      length_(length), firstLength_(length), dotSeconds_(dotSeconds), firstDotSeconds_(dotSeconds),
      floor_(size_t(floorSeconds * sampleRate / double(msStep_))), quiet_(size_t(floorSeconds * 1000)),
      recent_(size_t(longestSeconds * 1000) + 2, 0.0f) {}

void NoiseFloor::look(double a, bool inSettledGap, bool signalKnown) {
    floor_.add(a);
    // Once the key is known, the noise is measured where it is alone: in the gaps, a filter
    // length after the last mark's ramp and before the next one's (the envelope of a filter
    // length ago, while the key has been up for two).
    const size_t back = std::min(recent_.size() - 1, size_t(double(length_) / double(msStep_)) + 1);
    recent_[recentAt_] = float(a);
    if (inSettledGap) quiet_.add(recent_[(recentAt_ + recent_.size() - back) % recent_.size()]);
    recentAt_ = (recentAt_ + 1) % recent_.size();
    // The highest envelope of the last ten dots or so (at least 1.5 s), in 100 ms blocks.
    blockTop_ = std::max(blockTop_, a);
    if (++blockMs_ == 100) {
        blockMs_ = 0;
        blocks_[blockAt_] = blockTop_;
        blockAt_ = (blockAt_ + 1) % blocks_.size();
        blockTop_ = 0;
        const size_t span = std::clamp<size_t>(size_t(std::ceil(std::max(1.5, 10 * dotSeconds_) / 0.1)), 1, blocks_.size());
        recentTop_ = 0;
        for (size_t i = 1; i <= span; ++i)
            recentTop_ = std::max(recentTop_, blocks_[(blockAt_ + blocks_.size() - i) % blocks_.size()]);
    }
    if (++looks_ % 10 == 0 && floor_.filled() >= 300) {
        noise_ = signalKnown && quiet_.filled() >= 200 ? quiet_.percentile(0.5) * meanOverMedian
                                                       : floor_.percentile(floorPercentile) * meanOverPercentile;
        known_ = true;
    }
}

void NoiseFloor::setFilterLength(size_t length) {
    noise_ *= std::sqrt(double(length_) / double(length));
    const double db = 10 * std::log10(double(length_) / double(length));
    floor_.shift(db);
    quiet_.shift(db);
    length_ = length;
}

void NoiseFloor::restart() {
    std::fill(blocks_.begin(), blocks_.end(), 0.0);
    recentTop_ = blockTop_ = 0;
    known_ = false;
    floor_.reset();
    quiet_.reset();
}

void NoiseFloor::reset() {
    restart();
    length_ = firstLength_;
    dotSeconds_ = firstDotSeconds_;
    std::fill(recent_.begin(), recent_.end(), 0.0f);
    recentAt_ = blockAt_ = blockMs_ = 0;
    sinceMs_ = looks_ = 0;
    noise_ = 0;
}

}  // namespace dsp
