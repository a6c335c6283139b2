#include "platform/hosts/tone_detector.h"

#include <fftw3.h>
#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// The search band of a CW receiver's audio, and the part of it the decimation must keep clean.
constexpr double searchLowHz = 300, searchHighHz = 1500, keptHz = 1600;
constexpr double minDot = 0.025, maxDot = 0.300;  // 48 WPM to 4 WPM
constexpr double startDot = 0.030;
// The running mean is a little shorter than a dot: a dot then reaches the tone's full amplitude,
// so the lengths heard stay true (a filter longer than the dot would lengthen every dot it hears
// and, matched to those, grow on); the price is 0.5 dB of noise.
constexpr double matchedShare = 0.88;                // wide enough for 40 WPM until the speed is heard

// Thresholds, as multiples of the noise envelope's mean or as fractions of the way from it to
// the signal's. A noise envelope exceeds 3 times its mean about once in a thousand dot lengths.
constexpr double acquireRatio = 3.0;      // a first mark, before a signal level is known
constexpr double establishedRatio = 2.5;  // a signal level this far above the noise is one
constexpr double onFraction = 0.55, offFraction = 0.35;
constexpr double minOnRatio = 2.0, minOffRatio = 1.5;
// How much longer than the key the envelope stays above the threshold, in filter lengths: the
// filter turns each edge into a ramp one length long, entered at onFraction and left at
// offFraction of the way up; the shaped edges of real keying add a little (measured: a tenth).
constexpr double edgeSpread = std::max(0.0, 1 - onFraction - offFraction) + 0.1;
constexpr double bridgeShare = 0.3;
// The top of a mark's envelope stands above the tone by about a noise sigma: its square by this
// many noise powers (measured).
constexpr double peakNoise = 2.0;
// A tone of -70 dB full scale (as the mixer's output, half the tone's amplitude) is silence.
constexpr double floorAmplitude = 1.6e-4;

double alpha(double seconds, double rate) { return 1.0 / std::max(1.0, seconds * rate); }

// The noise envelope's mean over its 8th percentile (Rayleigh: 0.886 sigma over 0.289 sigma).
// Five seconds hold a word space or two even in dense code, where the matched filter fills the
// one-unit gaps.
constexpr double floorPercentile = 0.08, meanOverPercentile = 3.068;
constexpr double floorSeconds = 5.0;
// Where the noise is alone, its median: 0.833 sigma.
constexpr double meanOverMedian = 1.064;
// No Morse mark lasts this long (a dash at 4 WPM is 0.9 s): a carrier, or noise that rose.
constexpr double carrierSeconds = 3.0;

}  // namespace

// The noise floor: a low percentile of the envelope over the last seconds, taken from a sliding
// histogram of its level. Even dense Morse leaves the envelope at the noise for more than a tenth
// of the time, whatever the signal does; a carrier that stays for seconds becomes the floor.
class ToneDetector::EnvelopeFloor {
public:
    static constexpr int bins = 640;
    static constexpr double binDb = 0.25, lowestDb = -160;

    explicit EnvelopeFloor(size_t window) : ring_(window, 0), counts_(bins, 0) {}
    void add(double a) {
        const int b = bin(a);
        if (filled_ == ring_.size()) {
            --counts_[size_t(ring_[at_])];
        } else {
            ++filled_;
        }
        ring_[at_] = int16_t(b);
        ++counts_[size_t(b)];
        at_ = (at_ + 1) % ring_.size();
    }
    size_t filled() const { return filled_; }
    double percentile(double p) const {
        const auto want = size_t(p * double(filled_));
        size_t seen = 0;
        for (int b = 0; b < bins; ++b) {
            seen += counts_[size_t(b)];
            if (seen > want) return std::pow(10.0, (lowestDb + (b + 0.5) * binDb) / 20);
        }
        return 0;
    }
    // Every level moved by `db` (the filter's length changed).
    void shift(double db) {
        const int by = int(std::lround(db / binDb));
        std::fill(counts_.begin(), counts_.end(), 0u);
        for (size_t i = 0; i < filled_; ++i) {
            const size_t k = (at_ + ring_.size() - 1 - i) % ring_.size();
            ring_[k] = int16_t(std::clamp(ring_[k] + by, 0, bins - 1));
            ++counts_[size_t(ring_[k])];
        }
    }
    void clear() {
        std::fill(counts_.begin(), counts_.end(), 0u);
        filled_ = at_ = 0;
    }

private:
    static int bin(double a) {
        const double db = 20 * std::log10(std::max(a, 1e-9));
        return std::clamp(int((db - lowestDb) / binDb), 0, bins - 1);
    }
    std::vector<int16_t> ring_;
    std::vector<uint32_t> counts_;
    size_t filled_ = 0, at_ = 0;
};

// One stage of the decimation: a Kaiser low-pass that keeps 0-1600 Hz and stops what would
// fold back into it, taking one sample in `factor`.
struct ToneDetector::Decimator {
    firdecim_rrrf q = nullptr;
    std::vector<float> pending;
    size_t count = 0;
    Decimator(int factor, double inRate) : pending(size_t(factor)) {
        const double outRate = inRate / factor;
        const double transition = std::max(outRate - 2 * keptHz, 400.0) / inRate;
        auto n = static_cast<unsigned>(std::ceil((60 - 7.95) / (14.36 * transition))) + 1;
        n = std::max(n, unsigned(2 * factor + 1)) | 1u;
        std::vector<float> h(n);
        liquid_firdes_kaiser(n, float(0.5 / factor), 60.0f, 0.0f, h.data());
        double sum = 0;
        for (float v : h) sum += v;
        for (float& v : h) v = float(v / sum);
        q = firdecim_rrrf_create(unsigned(factor), h.data(), n);
    }
    ~Decimator() { firdecim_rrrf_destroy(q); }
    // Takes a sample; true with `out` set when one comes out.
    bool push(float x, float& out) {
        pending[count++] = x;
        if (count < pending.size()) return false;
        count = 0;
        firdecim_rrrf_execute(q, pending.data(), &out);
        return true;
    }
};

struct ToneDetector::Spectrum {
    size_t size = 0, hop = 0;
    std::vector<float> ring, window;
    size_t at = 0, sinceHop = 0, filled = 0;
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    std::vector<double> average;
    int frames = 0;
    int candidateBin = -1, candidateFrames = 0;
    int rivalFrames = 0;
    ~Spectrum() {
        if (plan) fftwf_destroy_plan(plan);
        if (in) fftwf_free(in);
        if (out) fftwf_free(out);
    }
};

ToneDetector::ToneDetector(const ToneDetectorSettings& settings) : settings_(settings) {
    const int fs = std::max(settings.sampleRate, 1);
    // Two stages when the rate is high: first to 8-16 kHz, where the filter can be short for
    // its wide transition, then to 4-8 kHz; together a fraction of the work of one stage.
    rate_ = fs;
    const int first = std::max(1, fs / 8000);
    if (first > 1) {
        decimators_.push_back(std::make_unique<Decimator>(first, rate_));
        rate_ /= first;
    }
    const int second = std::max(1, int(rate_) / 4000);
    if (second > 1) {
        decimators_.push_back(std::make_unique<Decimator>(second, rate_));
        rate_ /= second;
    }
    history_.assign(size_t(maxDot * rate_) + 2, {0, 0});
    msStep_ = std::max<size_t>(1, size_t(std::lround(rate_ / 1000)));
    floor_ = std::make_unique<EnvelopeFloor>(size_t(floorSeconds * rate_ / double(msStep_)));
    quiet_ = std::make_unique<EnvelopeFloor>(size_t(floorSeconds * 1000));
    recent_.assign(size_t(maxDot * 1000) + 2, 0.0f);
    dotSeconds_ = settings.bandwidthHz > 0 ? std::clamp(1.0 / settings.bandwidthHz, 0.002, maxDot) : startDot;
    length_ = std::max<size_t>(1, size_t(std::lround(dotSeconds_ * rate_ * (settings.bandwidthHz > 0 ? 1 : matchedShare))));
    if (settings.toneHz > 0) {
        setTone(settings.toneHz, false);
    } else {
        spectrum_ = std::make_unique<Spectrum>();
        Spectrum& s = *spectrum_;
        s.size = 256;
        while (s.size < 0.25 * rate_) s.size *= 2;
        s.hop = s.size / 4;
        s.ring.assign(s.size, 0.0f);
        s.window.resize(s.size);
        for (size_t i = 0; i < s.size; ++i)
            s.window[i] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(s.size)));
        s.in = fftwf_alloc_real(s.size);
        s.out = fftwf_alloc_complex(s.size / 2 + 1);
        s.plan = fftwf_plan_dft_r2c_1d(int(s.size), s.in, s.out, FFTW_ESTIMATE);
        s.average.assign(s.size / 2 + 1, 0.0);
    }
}

ToneDetector::~ToneDetector() = default;

double ToneDetector::bandwidthHz() const { return rate_ / double(length_); }

double ToneDetector::levelDb() const { return 10 * std::log10(std::max(power_, 1e-12)); }

double ToneDetector::snrDb() const {
    if (!haveNoise_ || markLevel_ == 0) return 0;
    // The noise envelope's mean is sigma * sqrt(pi) / 2 (Rayleigh); the top of a mark is the
    // tone's amplitude raised by the noise on it.
    const double sigma2 = 4 * noise_ * noise_ / std::numbers::pi;
    const double tone2 = std::max(markLevel_ * markLevel_ - peakNoise * sigma2, sigma2 * 1e-2);
    return 10 * std::log10(tone2 / sigma2 * bandwidthHz() / 3000);
}

void ToneDetector::process(const float* samples, size_t count) {
    // The level: the mean square of each block, into a mean of about a second.
    if (count > 0) {
        float sums[4] = {0, 0, 0, 0};
        size_t i = 0;
        for (; i + 4 <= count; i += 4)
            for (size_t k = 0; k < 4; ++k) sums[k] += samples[i + k] * samples[i + k];
        for (; i < count; ++i) sums[0] += samples[i] * samples[i];
        const double mean = (double(sums[0]) + sums[1] + sums[2] + sums[3]) / double(count);
        const double keep = std::pow(1 - alpha(1.0, settings_.sampleRate), double(count));
        power_ = keep * power_ + (1 - keep) * mean;
    }
    for (size_t i = 0; i < count; ++i) {
        float x = samples[i];
        bool out = true;
        for (size_t k = 0; k < decimators_.size() && out; ++k) out = decimators_[k]->push(x, x);
        if (out) decimated(x);
    }
    samplesIn_ += count;
}

void ToneDetector::decimated(float y) {
    if (spectrum_) {
        Spectrum& s = *spectrum_;
        s.ring[s.at] = y;
        s.at = (s.at + 1) % s.size;
        s.filled = std::min(s.filled + 1, s.size);
        if (++s.sinceHop >= s.hop && s.filled == s.size) {
            s.sinceHop = 0;
            searchTone();
        }
    }
    if (toneHz_ > 0) detect(y);
}

void ToneDetector::searchTone() {
    Spectrum& s = *spectrum_;
    for (size_t i = 0; i < s.size; ++i) s.in[i] = s.ring[(s.at + i) % s.size] * s.window[i];
    fftwf_execute(s.plan);
    // About two seconds of memory: a keyed tone stands out of the noise long before that, and a
    // pause of a few seconds does not make it forget the tone.
    const double a = std::max(1.0 / (s.frames + 1), double(s.hop) / (2.0 * rate_));
    for (size_t k = 0; k < s.average.size(); ++k) {
        const double p = double(s.out[k][0]) * s.out[k][0] + double(s.out[k][1]) * s.out[k][1];
        s.average[k] += a * (p - s.average[k]);
    }
    ++s.frames;
    const double binHz = rate_ / double(s.size);
    const auto bin = [&](double hz) { return std::clamp(int(std::lround(hz / binHz)), 1, int(s.average.size()) - 2); };
    const int lo = bin(searchLowHz), hi = bin(std::min(searchHighHz, 0.45 * rate_));
    // The noise floor: the median of the search band and a little around it.
    std::vector<double> band(s.average.begin() + bin(200), s.average.begin() + bin(std::min(2000.0, 0.48 * rate_)) + 1);
    std::nth_element(band.begin(), band.begin() + long(band.size() / 2), band.end());
    const double floor = std::max(band[band.size() / 2], 1e-20);
    int peak = lo;
    for (int k = lo; k <= hi; ++k)
        if (s.average[size_t(k)] > s.average[size_t(peak)]) peak = k;
    // Narrow: 60 Hz to either side it has fallen well away (a keyed carrier's sidebands at
    // 40 WPM are within 35 Hz).
    const int side = std::max(2, int(std::lround(60 / binHz)));
    const double top = s.average[size_t(peak)];
    const bool narrow = s.average[size_t(std::max(peak - side, 1))] < top / 4 &&
                        s.average[size_t(std::min(peak + side, int(s.average.size()) - 1))] < top / 4;
    const bool standsOut = top > 4 * floor && narrow;
    // The peak's frequency between bins: a parabola through the logarithms of three bins.
    auto refined = [&](int k) {
        const double l = std::log(s.average[size_t(k - 1)] + 1e-30), c = std::log(s.average[size_t(k)] + 1e-30),
                     r = std::log(s.average[size_t(k + 1)] + 1e-30);
        const double den = l - 2 * c + r;
        const double shift = den < 0 ? std::clamp(0.5 * (l - r) / den, -0.5, 0.5) : 0.0;
        return (k + shift) * binHz;
    };
    if (toneHz_ == 0) {
        if (s.frames < 10 || !standsOut) {
            s.candidateFrames = 0;
            return;
        }
        if (s.candidateBin >= 0 && std::abs(peak - s.candidateBin) <= 2) {
            ++s.candidateFrames;
        } else {
            s.candidateBin = peak;
            s.candidateFrames = 1;
        }
        if (s.candidateFrames >= 3) setTone(refined(peak), false);
        return;
    }
    // Following: the peak near the tone pulls it slowly; a clearly stronger one elsewhere,
    // for two seconds running, replaces it. In a pause neither happens and the tone is held.
    const int here = bin(toneHz_);
    const int reach = std::max(2, int(std::lround(25 / binHz)));
    int near = here;
    for (int k = std::max(lo, here - reach); k <= std::min(hi, here + reach); ++k)
        if (s.average[size_t(k)] > s.average[size_t(near)]) near = k;
    if (s.average[size_t(near)] > 2 * floor && near > 1) {
        const double target = refined(near);
        setTone(toneHz_ + 0.2 * (target - toneHz_), false);
    }
    if (standsOut && std::abs(peak - near) > reach && top > 2 * s.average[size_t(near)]) {
        if (++s.rivalFrames >= int(2.0 * rate_ / double(s.hop))) {
            s.rivalFrames = 0;
            setTone(refined(peak), true);
        }
    } else {
        s.rivalFrames = 0;
    }
}

void ToneDetector::setTone(double hz, bool replaced) {
    const bool first = toneHz_ == 0;
    toneHz_ = hz;
    const double w = 2 * std::numbers::pi * hz / rate_;
    step_ = {std::cos(w), -std::sin(w)};
    if (first || replaced) {
        // Another station: what was learnt of the last one's levels does not hold for it.
        signal_ = markLevel_ = 0;
        std::fill(blocks_.begin(), blocks_.end(), 0.0);
        recentTop_ = blockTop_ = 0;
        haveNoise_ = false;
        floor_->clear();
        quiet_->clear();
        keyDown_ = above_ = false;
        runSamples_ = 0;
    }
    if (first || replaced || std::abs(hz - reportedToneHz_) >= 10) {
        reportedToneHz_ = hz;
        ++toneVersion_;
    }
}

void ToneDetector::setFilterLength(size_t length) {
    length = std::clamp<size_t>(length, 1, history_.size() - 1);
    if (length == length_) return;
    // The noise envelope of a mean over n samples falls as 1 / sqrt(n); the tone's stays.
    noise_ *= std::sqrt(double(length_) / double(length));
    floor_->shift(10 * std::log10(double(length_) / double(length)));
    quiet_->shift(10 * std::log10(double(length_) / double(length)));
    length_ = length;
    resum();
}

void ToneDetector::resum() {
    sum_ = {0, 0};
    for (size_t i = 1; i <= length_; ++i)
        sum_ += std::complex<double>(history_[(historyAt_ + history_.size() - i) % history_.size()]);
}

void ToneDetector::detect(float y) {
    const std::complex<float> z(float(y * phasor_.real()), float(y * phasor_.imag()));
    phasor_ *= step_;
    if (++sinceRenormalise_ == 4096) {
        sinceRenormalise_ = 0;
        phasor_ /= std::abs(phasor_);
        resum();  // the running sum drifts by rounding: start it afresh now and then
    }
    const size_t n = history_.size();
    sum_ += std::complex<double>(z) - std::complex<double>(history_[(historyAt_ + n - length_) % n]);
    history_[historyAt_] = z;
    historyAt_ = (historyAt_ + 1) % n;
    const double a = std::abs(sum_) / double(length_);

    if (++sinceMs_ >= msStep_) {
        sinceMs_ = 0;
        floor_->add(a);
        // Once the key is known, the noise is measured where it is alone: in the gaps, a filter
        // length after the last mark's ramp and before the next one's (the envelope of a filter
        // length ago, while the key has been up for two).
        const size_t back = std::min(recent_.size() - 1, size_t(double(length_) / double(msStep_)) + 1);
        recent_[recentAt_] = float(a);
        if (!above_ && !keyDown_ && double(clock_ - keyUpAt_) >= 2.0 * double(length_))
            quiet_->add(recent_[(recentAt_ + recent_.size() - back) % recent_.size()]);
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
        if (++floorLooks_ % 10 == 0 && floor_->filled() >= 300) {
            const bool established = signal_ > noise_ * establishedRatio;
            noise_ = established && quiet_->filled() >= 200
                         ? quiet_->percentile(0.5) * meanOverMedian
                         : floor_->percentile(floorPercentile) * meanOverPercentile;
            haveNoise_ = true;
        }
    }
    // Until the floor is known (a third of a second after a tone is set) nothing is decided.
    if (!haveNoise_) return;
    // The signal level is never above what the envelope has lately reached: when the volume
    // drops, or the signal fades faster than the marks can report it, the threshold comes down
    // with the envelope at once instead of waiting for marks that no longer reach it.
    signal_ = std::min(signal_, std::max(recentTop_, blockTop_));
    const bool established = signal_ > noise_ * establishedRatio;
    double on, off;
    if (established) {
        on = std::max(noise_ + onFraction * (signal_ - noise_), noise_ * minOnRatio);
        off = std::max(noise_ + offFraction * (signal_ - noise_), noise_ * minOffRatio);
    } else {
        on = noise_ * acquireRatio;
        off = noise_ * minOnRatio;
    }
    on = std::max(on, floorAmplitude);
    off = std::max(off, floorAmplitude * 0.7);

    ++runSamples_;
    ++clock_;
    if (!above_) {
        if (a > on) {
            above_ = true;
            runSamples_ = 0;
            if (!established) signal_ = a;
        } else {
            // In the gaps the signal level fades slowly, so a station that has gone quiet
            // stops holding the threshold up, while a word space does not lower it.
            signal_ -= alpha(10.0, rate_) * signal_;
        }
    } else if (a < off) {
        above_ = false;
        runSamples_ = 0;
    } else {
        peak_ = std::max(peak_, a);
    }
    // The key follows the envelope once it has stayed across the threshold for a third of the
    // filter's length: a dip in a dash or a flicker in a gap that short is noise, since the
    // filter lets no real gap or mark through that short. When the thresholds sit low on the
    // ramps the envelope stays above them longer than the key was down: the key then goes down
    // that much later, so marks and gaps keep their lengths.
    const double bridge = bridgeShare * double(length_);
    if (above_ && !keyDown_ && double(runSamples_) >= bridge + edgeDelay()) {
        keyDown_ = true;
        markStart_ = clock_;
        peak_ = a;
    } else if (keyDown_ && double(clock_ - markStart_) > carrierSeconds * rate_) {
        // Start again from the envelope as it is, which the floor will soon take as the noise.
        keyDown_ = above_ = false;
        signal_ = markLevel_ = 0;
        quiet_->clear();
        keyUpAt_ = clock_;
    } else if (!above_ && keyDown_ && double(runSamples_) >= bridge) {
        keyDown_ = false;
        keyUpAt_ = clock_;
        // The signal level is the tone's amplitude: the top of each mark's envelope, where
        // the filter holds all of it, averaged over the last few marks.
        signal_ += 0.7 * (peak_ - signal_);
        markLevel_ += (markLevel_ == 0 ? 1.0 : 0.1) * (peak_ - markLevel_);
        markEnded(double(clock_ - markStart_));
    }
}

double ToneDetector::edgeDelay() const { return edgeSpread * double(length_); }

void ToneDetector::markEnded(double samples) {
    const double seconds = samples / rate_;
    if (settings_.bandwidthHz > 0) return;
    if (seconds < 0.35 * double(length_) / rate_) return;  // a flicker, not a mark
    marks_.push_back(seconds);
    if (marks_.size() > 24) marks_.erase(marks_.begin());
    if (marks_.size() < 4) return;
    // Dots and dashes: the split of the sorted lengths that best separates two groups (in
    // logarithms, so the ratio counts and not the speed).
    std::vector<double> v(marks_);
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    std::vector<double> logs(n);
    for (size_t i = 0; i < n; ++i) logs[i] = std::log(v[i]);
    double total = 0;
    for (double l : logs) total += l;
    size_t best = 0;
    double bestScore = 0, prefix = 0;
    for (size_t k = 1; k < n; ++k) {
        prefix += logs[k - 1];
        const double m1 = prefix / double(k), m2 = (total - prefix) / double(n - k);
        const double score = double(k) * double(n - k) * (m2 - m1) * (m2 - m1);
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    double dot = dotSeconds_;
    double shortMean = 0, longMean = 0;
    for (size_t i = 0; i < n; ++i) (i < best ? shortMean : longMean) += v[i];
    if (best > 0) {
        shortMean /= double(best);
        longMean /= double(n - best);
    }
    if (best > 0 && longMean / shortMean >= 1.4 && longMean / shortMean <= 5.0) {
        // The dashes say more than the dots: in noise a dash is now and then broken into
        // pieces that pass for dots, and a filter too long for the dots makes them all about
        // its own length, while a dash stays three dots long through either.
        dot = 0.75 * longMean / 3 + 0.25 * shortMean;
    } else {
        // One group: dots if they are no longer than the dots we know; dashes alone say little.
        const double mean = (shortMean * double(best) + longMean * double(n - best)) / double(n);
        if (mean < 1.6 * dotSeconds_) dot = mean;
    }
    dotSeconds_ = std::clamp(0.7 * dotSeconds_ + 0.3 * dot, minDot, maxDot);
    const auto length = size_t(std::lround(dotSeconds_ * rate_ * matchedShare));
    if (std::abs(double(length) - double(length_)) > 0.08 * double(length_)) setFilterLength(length);
}

}  // namespace platform
