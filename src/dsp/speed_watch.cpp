#include "dsp/speed_watch.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {
// Only where the marks stand this far above the half filter's noise mean (about 16 dB): weaker,
// noise breaks marks into pieces that would pass for a faster sender.
constexpr double clearRatio = 6.0;
// The middle between the noise and the marks' tops, with a little hysteresis.
constexpr double onShare = 0.55, offShare = 0.45;
// A dot this much shorter than the one learnt, from this many marks on, is a faster sender.
constexpr double fasterShare = 0.7;
constexpr int marksNeeded = 6;
}  // namespace

SpeedWatch::SpeedWatch(double sampleRate, double longestSeconds, size_t mainLength, double dotSeconds,
                       double shortestDot)
    : rate_(sampleRate), shortestDot_(shortestDot), longestDot_(longestSeconds), mainLength_(mainLength),
      mainDot_(dotSeconds), envelope_(sampleRate, longestSeconds, std::max<size_t>(1, mainLength / 2)),
      dots_(dotSeconds, shortestDot, longestSeconds) {}

void SpeedWatch::follow(size_t mainLength, double dotSeconds) {
    mainLength_ = mainLength;
    mainDot_ = dotSeconds;
    envelope_.setLength(std::max<size_t>(1, mainLength / 2));
    dots_ = DotEstimator(dotSeconds, shortestDot_, longestDot_);
    marks_ = 0;
}

void SpeedWatch::setMain(size_t mainLength, double dotSeconds) {
    mainLength_ = mainLength;
    mainDot_ = dotSeconds;
    envelope_.setLength(std::max<size_t>(1, mainLength / 2));
}

bool SpeedWatch::execute(float sample, double level, double noise) {
    const double a = envelope_.execute(sample);
    ++clock_;
    // The noise of a mean half as long is sqrt(2) times as high.
    const double ownNoise = noise * std::sqrt(double(mainLength_) / double(envelope_.length()));
    if (level < clearRatio * ownNoise) {
        down_ = false;
        return false;
    }
    if (!down_ && a > onShare * level) {
        down_ = true;
        since_ = clock_;
    } else if (down_ && a < offShare * level) {
        down_ = false;
        const double seconds = double(clock_ - since_) / rate_;
        // Shorter than half the filter is a flicker.
        if (seconds < 0.5 * double(envelope_.length()) / rate_) return false;
        if (dots_.execute(seconds)) ++marks_;
        return marks_ >= marksNeeded && dots_.dotSeconds() < fasterShare * mainDot_;
    }
    return false;
}

void SpeedWatch::reset() {
    envelope_.reset();
    follow(mainLength_, mainDot_);
    down_ = false;
    clock_ = since_ = 0;
}

}  // namespace dsp
