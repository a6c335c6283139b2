#include "dsp/channel_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

namespace {

constexpr size_t longestLength = 64;   // frames: a 256 ms filter, for dots of 5 WPM
constexpr size_t levelFrames = 750;    // 3 s for the noise
constexpr size_t topFrames = 300;      // 1.2 s for the marks: a fading signal is followed
constexpr size_t updateFrames = 50;    // the levels looked at every 200 ms
constexpr double lowShare = 0.15, highShare = 0.9;
// A Rayleigh envelope's mean over its 15th percentile.
constexpr double meanOverLow = 2.2;
// The key goes down half-way from the noise to the marks and up a little below: the lengths of
// marks wider than the filter come through as they were sent.
constexpr double onShare = 0.5, offShare = 0.42;
// A noise envelope (Rayleigh) passes 2.2 times its mean in two frames of a hundred: the flickers
// that gives are shorter than any mark and the receiver core's filter takes them out.
constexpr double lowestOnOverNoise = 2.2;
// Marks stand out this far over the noise while a signal is heard; without them the mark level
// is held and fades slowly, so a pause does not lower the threshold into the noise.
constexpr double heardOverNoise = 3.0;
constexpr double holdFrames = 20.0 / FilterBank::frameSeconds;
// The window's frames overlap: a gap is noise alone this many frames after a mark's ramp.
constexpr uint64_t windowFrames = FilterBank::size / FilterBank::hop;
constexpr uint32_t retuneFrames = 125;  // 0.5 s
// The most a retune moves the channel: a drift of 4 Hz a second is followed, but a stronger
// neighbour 40 Hz off does not pull the channel onto himself within the few seconds heard.
constexpr double retuneHz = 2.0;
constexpr double strongMark = 0.7;
constexpr double powerFrames = 2500;    // 10 s
constexpr size_t quietFrames = 4;       // 16 ms
constexpr size_t quietStep = quietFrames;  // end to end: each stretch its own noise
constexpr size_t quietKept = 1024;      // the latest quiet stretches' powers (16 s of gaps)
constexpr size_t quietLeast = 64;       // 1 s of gaps: till then the SNR is over the gaps' mean
constexpr uint64_t flickerFrames = 3;   // a key down shorter is the noise's
// The probe: a filter as short as the first (16 ms) beside the matched one. Its marks, when they
// show dots and dashes this much shorter than the dot followed, say the followed one has merged
// a faster sender's marks (which alone would keep it there).
constexpr size_t probeLength = 4;
constexpr size_t probeMarksKept = 16, probeMarksLeast = 12;
constexpr double probeShorter = 0.6;
// The probe hears marks only of a signal this far over its noise (which a short filter lets
// through more of).
constexpr double probeOverNoise = 4.0;
// Longer than any neighbour takes to turn his key after an edge (half his longest filter and
// the spread of it).
constexpr uint64_t settleFrames = longestLength;
// The low quartile and the median of an exponential variable (the power of complex Gaussian
// noise) over its mean.
constexpr double quartileOverMean = 0.2877, medianOverMean = 0.6931;
// Quiet stretches clear of the neighbours' edges (half a second of gaps) that measure the noise.
constexpr size_t cleanLeast = 32;
// Fewer than this give no median worth sharing.
constexpr size_t cleanFew = 8;

double percentile(std::vector<float>& v, double share) {
    const auto at = v.begin() + long(share * double(v.size() - 1));
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

// Dots and dashes among mark lengths: the split of the sorted lengths that best separates two
// groups (in logarithms, so the ratio counts and not the speed). False when there is none.
bool splitMarks(std::vector<double> v, double* shortMean, double* longMean, double* logMean) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    double total = 0;
    for (double m : v) total += std::log(m);
    *logMean = n > 0 ? total / double(n) : 0;
    size_t best = 0;
    double bestScore = 0, prefix = 0;
    for (size_t k = 1; k < n; ++k) {
        prefix += std::log(v[k - 1]);
        const double m1 = prefix / double(k), m2 = (total - prefix) / double(n - k);
        const double score = double(k) * double(n - k) * (m2 - m1) * (m2 - m1);
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    if (best == 0 || best >= n) return false;
    *shortMean = *longMean = 0;
    for (size_t i = 0; i < n; ++i) (i < best ? *shortMean : *longMean) += v[i];
    *shortMean /= double(best);
    *longMean /= double(n - best);
    return true;
}

}  // namespace

ChannelDetector::ChannelDetector(double hz)
    : hz_(hz), ring_(longestLength, {0, 0}), levels_(levelFrames, 0.0f), quiet_(quietKept, 0.0f),
      clean_(quietKept, 0.0f) {
    const double w = 2 * std::numbers::pi * hz_ * FilterBank::frameSeconds;
    turn_ = {std::cos(w), -std::sin(w)};
}

std::complex<float> ChannelDetector::mix(const Bins& frame) {
    const int k = std::clamp(int(std::lround(hz_ / FilterBank::binHz)), 1, FilterBank::binCount - 2);
    const std::complex<float> d = frame[size_t(k)] * std::complex<float>(phasor_);
    phasor_ *= turn_;
    if (++sinceRenormalise_ == 4096) {
        sinceRenormalise_ = 0;
        phasor_ /= std::abs(phasor_);
    }
    return d;
}

void ChannelDetector::setLength(size_t length) {
    length_ = std::clamp<size_t>(length, 2, longestLength - 1);
    sum_ = {0, 0};
    for (size_t i = 1; i <= length_; ++i) sum_ += std::complex<double>(ring_[(ringAt_ + longestLength - i) % longestLength]);
}

void ChannelDetector::learnLevels(const std::vector<std::complex<float>>& mixed) {
    // The filter over the frames heard, at the length given; the levels from all of them.
    std::vector<float> out;
    out.reserve(mixed.size());
    std::complex<double> s{0, 0};
    for (size_t i = 0; i < mixed.size(); ++i) {
        s += std::complex<double>(mixed[i]);
        if (i >= length_) s -= std::complex<double>(mixed[i - length_]);
        out.push_back(float(std::abs(s) / double(length_)));
    }
    if (out.size() < 10) return;
    std::vector<float> v(out);
    noise_ = meanOverLow * percentile(v, lowShare);
    signal_ = percentile(v, highShare);
}

std::vector<uint8_t> ChannelDetector::catchUp(const std::vector<const Bins*>& frames) {
    std::vector<std::complex<float>> mixed;
    mixed.reserve(frames.size());
    for (const Bins* f : frames) mixed.push_back(mix(*f));
    // The levels at a first guess of the speed, the marks they show, the speed from those, and
    // the levels again with the filter matched to it.
    learnLevels(mixed);
    if (signal_ > heardOverNoise * noise_) {
        const double on = noise_ + onShare * (signal_ - noise_), off = noise_ + offShare * (signal_ - noise_);
        std::complex<double> s{0, 0};
        bool down = false;
        uint64_t run = 0;
        for (size_t i = 0; i < mixed.size(); ++i) {
            s += std::complex<double>(mixed[i]);
            if (i >= length_) s -= std::complex<double>(mixed[i - length_]);
            const double a = std::abs(s) / double(length_);
            ++run;
            if (!down && a > on) {
                down = true;
                run = 0;
            } else if (down && a < off) {
                down = false;
                marks_.push_back(double(run));
                run = 0;
            }
        }
        if (marks_.size() > 16) marks_.erase(marks_.begin(), marks_.end() - 16);
        const std::vector<double> found = marks_;
        marks_.clear();
        for (double m : found) markEnded(uint64_t(m));
        sinceMark_ = 0;
        learnLevels(mixed);
    }
    // Decided from the start, the levels learnt from them all.
    std::vector<uint8_t> keys;
    keys.reserve(mixed.size());
    for (std::complex<float> d : mixed) keys.push_back(step(d) ? 1 : 0);
    // The neighbours' edges in those frames were not heard: none of their stretches is clean.
    pendingQuiet_.clear();
    cleanFilled_ = cleanAt_ = 0;
    return keys;
}

bool ChannelDetector::execute(const Bins& frame) { return step(mix(frame)); }

bool ChannelDetector::step(std::complex<float> d) {
    ++frame_;
    sum_ += std::complex<double>(d) - std::complex<double>(ring_[(ringAt_ + longestLength - length_) % longestLength]);
    ring_[ringAt_] = d;
    ringAt_ = (ringAt_ + 1) % longestLength;
    if (++sinceResum_ == 4096) {
        sinceResum_ = 0;
        setLength(length_);  // the running sum drifts by rounding: start it afresh now and then
    }
    const double a = std::abs(sum_) / double(length_);
    levels_[levelsAt_] = float(a);
    levelsAt_ = (levelsAt_ + 1) % levelFrames;
    levelsFilled_ = std::min(levelsFilled_ + 1, levelFrames);
    if (++sinceUpdate_ >= updateFrames) {
        sinceUpdate_ = 0;
        updateLevels();
    }

    probe();
    const double span = std::max(signal_ - noise_, 0.0);
    const double on = std::max(noise_ + onShare * span, lowestOnOverNoise * noise_);
    const double off = std::max(noise_ + offShare * span, 0.8 * lowestOnOverNoise * noise_);
    ++run_;
    ++sinceMark_;
    ++sinceRealMark_;
    if (!key_ && a > on && noise_ > 0) {
        key_ = true;
        run_ = 0;
        markSum_ = markPeak_ = 0;
        markCount_ = 0;
    } else if (key_ && a < off) {
        key_ = false;
        markEnded(run_);
        if (run_ >= flickerFrames) sinceRealMark_ = 0;
        // The mark level follows the marks themselves, each taking it half-way: a signal that
        // fades by several dB a second keeps its threshold half-way up its marks.
        const double level = markCount_ > 0 ? markSum_ / double(markCount_) : markPeak_;
        if (run_ >= length_ / 2 && level > heardOverNoise * noise_) {
            signal_ += 0.5 * (level - signal_);
            markLevels_[markLevelAt_] = float(level);
            markLevelAt_ = (markLevelAt_ + 1) % markLevels_.size();
            markLevelsFilled_ = std::min(markLevelsFilled_ + 1, markLevels_.size());
        }
        run_ = 0;
        sinceMark_ = 0;
    } else if (key_) {
        // The mark's flat top: clear of the filter's ramp at either end.
        markPeak_ = std::max(markPeak_, a);
        if (run_ >= length_ / 2) {
            markSum_ += a;
            ++markCount_;
        }
    }

    // The signal's power inside its marks and the noise's in the gaps, each clear of the
    // window's ramps (half a window either side of an edge). The filter's output lags the frames
    // by half its length and lets the key up a tenth of it late: a frame that far back, and half
    // a window more, is inside the mark or the gap the key speaks of.
    const size_t ramp = windowFrames / 2 + 1;
    const size_t markLag = length_ / 2 + ramp + length_ / 10, gapLag = length_ / 2 + ramp;
    auto back = [&](size_t lag) { return std::complex<double>(ring_[(ringAt_ + longestLength - lag) % longestLength]); };
    if (key_ && run_ + length_ / 2 >= markLag + ramp) {
        const std::complex<double> m = back(markLag);
        const double p = std::norm(m);
        // A plain mean at first, then one over the last seconds of marks: the fades average out.
        markPower_ += (p - markPower_) / std::min(double(++markFrames_), powerFrames);
        haveMarkPower_ = true;
        // Only marks near the signal's own level turn the channel: a neighbour's, heard through
        // the skirt while this sender pauses, would pull it off him.
        if (inMark_ && a > strongMark * signal_) turning_ += m * std::conj(previous_);
        previous_ = m;
        inMark_ = true;
    } else {
        inMark_ = false;
        if (!key_ && run_ >= windowFrames + 2) {
            const double p = std::norm(back(gapLag));
            gapPower_ += (p - gapPower_) / std::min(double(++gapFrames_), powerFrames);
            haveGapPower_ = true;
        }
        // The quiet stretch ends clear of the next mark's ramp and starts clear of the last's.
        // A stretch every quarter of its length: those kept overlap less, and a second of gaps
        // gives enough of them for the quartile. A flicker of the key in
        // the noise does not end the gap: stretches without one would be the noise's quieter
        // moments, and a weak signal's noise would read low.
        const uint64_t clear = quietFrames + 2 * ramp + 3;
        if (!(key_ && run_ >= flickerFrames) && sinceRealMark_ >= clear && (sinceRealMark_ - clear) % quietStep == 0) {
            std::complex<double> q{0, 0};
            for (size_t i = 0; i < quietFrames; ++i) q += back(gapLag + 2 + i);
            // Digital silence (the stretch after a file's end) is no noise to measure.
            if (const double p = std::norm(q / double(quietFrames)); p > 0) {
                quiet_[quietAt_] = float(p);
                quietAt_ = (quietAt_ + 1) % quietKept;
                quietFilled_ = std::min(quietFilled_ + 1, quietKept);
                // The audio the stretch was heard from: its frames and half a window either side.
                if (frame_ > gapLag + quietFrames + windowFrames) {
                    const uint64_t newest = frame_ - (gapLag + 1), oldest = newest - (quietFrames - 1);
                    pendingQuiet_.push_back({float(p), oldest - windowFrames / 2, newest + windowFrames / 2});
                }
            }
        }
    }
    settleQuiet();
    if (++sinceRetune_ >= retuneFrames) {
        sinceRetune_ = 0;
        if (std::abs(turning_) > 0) {
            // The phase turns by 2 pi df per frame time for a tone df off the channel's frequency.
            const double df = std::arg(turning_) / (2 * std::numbers::pi * FilterBank::frameSeconds);
            hz_ += std::clamp(0.5 * df, -retuneHz, retuneHz);
            const double w = 2 * std::numbers::pi * hz_ * FilterBank::frameSeconds;
            turn_ = {std::cos(w), -std::sin(w)};
        }
        turning_ = {0, 0};
    }
    return key_;
}

void ChannelDetector::neighbourKeyed(size_t neighbourLength) {
    // The neighbour's key turns half his filter after the edge, give or take a quarter of it.
    const uint64_t edge = frame_ > neighbourLength / 2 ? frame_ - neighbourLength / 2 : 0;
    const uint64_t spread = neighbourLength / 4 + 2;
    if (!edges_.empty() && edges_.back().to + 1 >= edge - std::min(edge, spread)) edges_.back().to = edge + spread;
    else edges_.push_back({edge - std::min(edge, spread), edge + spread});
}

void ChannelDetector::settleQuiet() {
    // A stretch is judged once every neighbour's edge inside it has turned his key.
    while (!pendingQuiet_.empty() && pendingQuiet_.front().to + settleFrames < frame_) {
        const PendingQuiet q = pendingQuiet_.front();
        pendingQuiet_.pop_front();
        while (!edges_.empty() && edges_.front().to < q.from) edges_.pop_front();
        // The edges are in order: the first not before the stretch is the only one to look at.
        if (!edges_.empty() && edges_.front().from <= q.to) continue;
        clean_[cleanAt_] = q.power;
        cleanAt_ = (cleanAt_ + 1) % quietKept;
        cleanFilled_ = std::min(cleanFilled_ + 1, quietKept);
    }
}

void ChannelDetector::setQuietGain() {
    // The filter's output for white noise of variance 1: the frames' windows, each turned by
    // the phase the bin's centre gains on the channel's frequency in a hop, summed and squared.
    quietGainHz_ = hz_;
    const int k = std::clamp(int(std::lround(hz_ / FilterBank::binHz)), 1, FilterBank::binCount - 2);
    const double turn = 2 * std::numbers::pi * (k * FilterBank::binHz - hz_) * FilterBank::hop / FilterBank::sampleRate;
    const size_t span = FilterBank::size + (quietFrames - 1) * FilterBank::hop;
    double energy = 0;
    for (size_t n = 0; n < span; ++n) {
        std::complex<double> sum{0, 0};
        for (size_t l = 0; l < quietFrames; ++l) {
            const long at = long(n) - long(l * FilterBank::hop);
            if (at < 0 || at >= FilterBank::size) continue;
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(at) / FilterBank::size);
            sum += w * std::polar(1.0, turn * double(l));
        }
        energy += std::norm(sum);
    }
    const double scale = 4.0 / FilterBank::size / double(quietFrames);
    quietGain_ = energy * scale * scale;
}

void ChannelDetector::updateLevels() {
    if (quietFilled_ >= quietLeast) {
        if (std::abs(hz_ - quietGainHz_) > 1) setQuietGain();
        // Once a half second of gaps is clear of the neighbours' edges, the noise is theirs
        // alone: the keying sidebands of a signal 50 Hz off fall in this channel's bin at each
        // edge. Those stretches are few and the neighbours' other edges rarely reach them, so
        // their median is taken, the steadier figure.
        ownCleanNoise_ = 0;
        if (cleanFilled_ >= cleanFew) {
            std::vector<float> q(clean_.begin(), clean_.begin() + long(cleanFilled_));
            ownCleanNoise_ = percentile(q, 0.5) / medianOverMean / quietGain_;
        }
        if (bandCount_ >= cleanLeast) {
            settled_ = true;
            quietNoise_ = bandNoise_;
        } else if (cleanFilled_ >= cleanLeast) {
            settled_ = true;
            quietNoise_ = ownCleanNoise_;
        } else {
            settled_ = false;
            std::vector<float> q(quiet_.begin(), quiet_.begin() + long(quietFilled_));
            quietNoise_ = percentile(q, 0.25) / quartileOverMean / quietGain_;
        }
    }
    if (levelsFilled_ < 100) return;
    std::vector<float> v(levels_.begin(), levels_.begin() + long(levelsFilled_));
    // Never more than 60 dB under the loudest of the last levels: gaps of digital silence have
    // no noise at all, and a key needs some to stand on.
    const double loudest = *std::max_element(v.begin(), v.end());
    const double noise = std::max(meanOverLow * percentile(v, lowShare), 1e-3 * loudest);
    std::vector<float> recent;
    for (size_t i = 1; i <= std::min(topFrames, levelsFilled_); ++i)
        recent.push_back(levels_[(levelsAt_ + levelFrames - i) % levelFrames]);
    const double top = percentile(recent, highShare);
    noise_ = noise;
    if (sinceMark_ < topFrames) {
        // Marks lately: they set the level themselves, never above what the envelope has
        // reached while it still stands over the noise (a fade); in the pause after them the
        // level is held.
        if (top > heardOverNoise * noise) signal_ = std::min(signal_, top);
    } else if (top > heardOverNoise * noise) {
        // A signal, but no mark decided: the level comes down to what it reaches.
        signal_ = top;
    } else {
        // Nothing heard lately: the mark level is held, fading slowly towards the noise.
        signal_ = std::max(noise, signal_ * (1 - double(updateFrames) / holdFrames));
    }
}

void ChannelDetector::probe() {
    std::complex<double> sum{0, 0};
    for (size_t i = 1; i <= probeLength; ++i) sum += std::complex<double>(ring_[(ringAt_ + longestLength - i) % longestLength]);
    const double a = std::abs(sum) / double(probeLength);
    // The noise's mean amplitude falls as the root of a filter's length (taken here as if the
    // frames were apart, the most it can be).
    const double noise = noise_ * std::sqrt(double(length_) / double(probeLength));
    ++probeRun_;
    if (signal_ < probeOverNoise * noise) {
        probeKey_ = false;
        return;
    }
    if (!probeKey_ && a > noise + onShare * (signal_ - noise)) {
        probeKey_ = true;
        probeRun_ = 0;
    } else if (probeKey_ && a < noise + offShare * (signal_ - noise)) {
        probeKey_ = false;
        if (probeRun_ >= flickerFrames) {
            probeMarks_.push_back(double(probeRun_));
            if (probeMarks_.size() > probeMarksKept) probeMarks_.erase(probeMarks_.begin());
        }
        probeRun_ = 0;
        if (probeMarks_.size() < probeMarksLeast) return;
        double shortMean = 0, longMean = 0, logMean = 0;
        if (!splitMarks(probeMarks_, &shortMean, &longMean, &logMean)) return;
        const double ratio = longMean / shortMean;
        if (ratio < 2.0 || ratio > 4.5) return;
        const double dot = 0.5 * (shortMean + longMean / 3);
        if (dot >= probeShorter * dotFrames_) return;
        // The way out: the followed dot starts again from the probe's, its marks forgotten.
        dotFrames_ = std::clamp(dot, 5.0, 75.0);
        marks_.clear();
        probeMarks_.clear();
        setLength(size_t(std::lround(0.6 * dotFrames_)));
    }
}

void ChannelDetector::markEnded(uint64_t frames) {
    // A flicker shorter than half a dot is none of the sender's marks (noise passes the
    // threshold now and then for a few frames); a faster sender's dots still count, and pull
    // the dot down.
    if (double(frames) < std::max(3.0, 0.5 * dotFrames_)) return;
    marks_.push_back(double(frames));
    if (marks_.size() > 16) marks_.erase(marks_.begin());
    if (marks_.size() < 5) return;
    double shortMean = 0, longMean = 0, logMean = 0;
    double dot = dotFrames_;
    if (splitMarks(marks_, &shortMean, &longMean, &logMean)) {
        const double ratio = longMean / shortMean;
        if (ratio >= 2.0 && ratio <= 4.5) dot = 0.5 * (shortMean + longMean / 3);
        else if (ratio < 1.5 && logMean < std::log(1.6 * dotFrames_)) dot = std::exp(logMean);
    }
    dotFrames_ = std::clamp(0.6 * dotFrames_ + 0.4 * dot, 5.0, 75.0);
    const auto length = size_t(std::lround(0.6 * dotFrames_));
    if (std::abs(double(length) - double(length_)) > 0.1 * double(length_)) setLength(length);
}

double ChannelDetector::fadingDb() const {
    if (markLevelsFilled_ < 8) return 0;
    std::vector<float> v(markLevels_.begin(), markLevels_.begin() + long(markLevelsFilled_));
    const double high = percentile(v, 0.9), low = percentile(v, 0.1);
    return low > 0 ? 20 * std::log10(high / low) : 0;
}

double ChannelDetector::noiseBinPower() const {
    if (quietNoise_ > 0) return binPowerOfNoise(quietNoise_);
    return haveGapPower_ ? gapPower_ : 0;
}

double ChannelDetector::toneBinPower() const {
    if (!haveMarkPower_) return signal_ * signal_;
    return std::max(markPower_ - noiseBinPower(), 0.0);
}

double ChannelDetector::edgeLeakage(double offsetHz) {
    // Worked out once, every 10 Hz: a tone keyed on with a 5 ms raised-cosine rise, through the
    // bank's window and a quiet stretch's mean of frames, at each position of the edge; the
    // highest power, over the tone's.
    constexpr int stepHz = 10, steps = 40;
    static const std::vector<double> table = [] {
        std::vector<double> t;
        const double rise = 0.005;
        for (int i = 0; i <= steps; ++i) {
            const double d = double(i * stepHz);
            double most = 0;
            for (int c = -12; c <= 12; ++c) {
                std::complex<double> mean{0, 0};
                for (size_t l = 0; l < quietFrames; ++l) {
                    std::complex<double> bin{0, 0};
                    for (int n = 0; n < FilterBank::size; ++n) {
                        const double t = (double((c - int(l)) * FilterBank::hop) + n - FilterBank::size / 2.0) / FilterBank::sampleRate;
                        const double key = t <= 0 ? 0 : t >= rise ? 1 : 0.5 - 0.5 * std::cos(std::numbers::pi * t / rise);
                        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / FilterBank::size);
                        bin += w * key * std::polar(1.0, 2 * std::numbers::pi * d * t);
                    }
                    mean += bin * (4.0 / FilterBank::size);
                }
                most = std::max(most, std::norm(mean / double(quietFrames)));
            }
            t.push_back(most);
        }
        return t;
    }();
    const double at = std::abs(offsetHz) / stepHz;
    if (at >= steps) return table.back();
    const auto i = size_t(at);
    const double f = at - double(i);
    // Between the steps in decibels: the leakage falls steeply with the offset.
    return std::exp((1 - f) * std::log(std::max(table[i], 1e-30)) + f * std::log(std::max(table[i + 1], 1e-30)));
}

bool ChannelDetector::snrSettled() const { return settled_; }

void ChannelDetector::shareNoise(double variance, size_t count) {
    bandNoise_ = variance;
    bandCount_ = count;
}

double ChannelDetector::snr500Db() const {
    if (!haveMarkPower_ || !haveGapPower_ || markPower_ <= 0) return 0;
    const double offset = hz_ / FilterBank::binHz - std::lround(hz_ / FilterBank::binHz);
    const double gain = std::max(FilterBank::response(offset), 0.5);
    // A bin's noise over the Hann window is 6 / size of the noise power per sample; 500 Hz hold
    // 500 / 4000 of that power: the tone (amplitude squared, twice its power) over 500 Hz of noise.
    // Gaps of digital silence have no noise to measure: the tone is then taken as 60 dB over it.
    const double binNoise = std::max(noiseBinPower(), markPower_ * 1e-6);
    const double tone = std::max(markPower_ - binNoise, binNoise * 1e-3) / (gain * gain);
    const double noise500 = binNoise * FilterBank::size / 6.0 * 500.0 / (FilterBank::sampleRate / 2.0);
    return 10 * std::log10(tone / 2 / noise500);
}

}  // namespace dsp
