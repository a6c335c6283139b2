#include "dsp/tone_search.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

struct ToneSearch::Fft {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    explicit Fft(size_t size) {
        in = fftwf_alloc_real(size);
        out = fftwf_alloc_complex(size / 2 + 1);
        plan = fftwf_plan_dft_r2c_1d(int(size), in, out, FFTW_ESTIMATE);
    }
    ~Fft() {
        if (plan) fftwf_destroy_plan(plan);
        if (in) fftwf_free(in);
        if (out) fftwf_free(out);
    }
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;
};

ToneSearch::ToneSearch(double sampleRate) : rate_(sampleRate) {
    size_ = 256;
    while (size_ < 0.25 * rate_) size_ *= 2;
    hop_ = size_ / 4;
    ring_.assign(size_, 0.0f);
    window_.resize(size_);
    for (size_t i = 0; i < size_; ++i)
        window_[i] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(size_)));
    fft_ = std::make_unique<Fft>(size_);
    average_.assign(size_ / 2 + 1, 0.0);
    lastDrop_.assign(size_ / 2 + 1, -1);
}

ToneSearch::~ToneSearch() = default;

void ToneSearch::reset() {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    std::fill(average_.begin(), average_.end(), 0.0);
    std::fill(lastDrop_.begin(), lastDrop_.end(), -1);
    at_ = sinceHop_ = filled_ = 0;
    frames_ = 0;
    candidateBin_ = -1;
    candidateFrames_ = rivalFrames_ = 0;
    toneHz_ = 0;
}

void ToneSearch::search(Retune& retune) {
    for (size_t i = 0; i < size_; ++i) fft_->in[i] = ring_[(at_ + i) % size_] * window_[i];
    fftwf_execute(fft_->plan);
    // About two seconds of memory: a keyed tone stands out of the noise long before that, and a
    // pause of a few seconds does not make it forget the tone.
    const double a = std::max(1.0 / (frames_ + 1), double(hop_) / (2.0 * rate_));
    const fftwf_complex* out = fft_->out;
    std::vector<double> power(average_.size());
    for (size_t k = 0; k < average_.size(); ++k) {
        power[k] = double(out[k][0]) * out[k][0] + double(out[k][1]) * out[k][1];
        average_[k] += a * (power[k] - average_[k]);
    }
    ++frames_;
    const double binHz = rate_ / double(size_);
    const auto bin = [&](double hz) { return std::clamp(int(std::lround(hz / binHz)), 1, int(average_.size()) - 2); };
    const int lo = bin(lowHz), hi = bin(std::min(highHz, 0.45 * rate_));
    // The noise floor: the median of the search band and a little around it.
    std::vector<double> band(average_.begin() + bin(200), average_.begin() + bin(std::min(2000.0, 0.48 * rate_)) + 1);
    std::nth_element(band.begin(), band.begin() + long(band.size() / 2), band.end());
    const double floor = std::max(band[band.size() / 2], 1e-20);
    // Narrow: 60 Hz to either side it has fallen well away (a keyed carrier's sidebands at
    // 40 WPM are within 35 Hz).
    const int side = std::max(2, int(std::lround(60 / binHz)));
    auto standsOutAt = [&](int k) {
        const double top = average_[size_t(k)];
        return top > 4 * floor && average_[size_t(std::max(k - side, 1))] < top / 4 &&
               average_[size_t(std::min(k + side, int(average_.size()) - 1))] < top / 4;
    };
    // A keyed signal's power falls to the noise in every word space, a steady carrier's never:
    // the last frame a bin that stands out fell below a third of its mean, and whether that was
    // within four seconds.
    for (int k = lo; k <= hi; ++k)
        if (average_[size_t(k)] > 4 * floor && power[size_t(k)] < average_[size_t(k)] / 3) lastDrop_[size_t(k)] = frames_;
    const int recent = int(4.0 * rate_ / double(hop_));
    auto steady = [&](int k) { return lastDrop_[size_t(k)] < 0 || frames_ - lastDrop_[size_t(k)] > recent; };
    int peak = lo;
    for (int k = lo; k <= hi; ++k)
        if (average_[size_t(k)] > average_[size_t(peak)]) peak = k;
    // A steady carrier gives way to a keyed signal that stands out too and is not much weaker:
    // the station is the one keying.
    if (steady(peak)) {
        int keyed = -1;
        for (int k = lo; k <= hi; ++k)
            if (std::abs(k - peak) > side && !steady(k) && standsOutAt(k) && average_[size_t(k)] > 0.5 * average_[size_t(peak)] &&
                (keyed < 0 || average_[size_t(k)] > average_[size_t(keyed)]))
                keyed = k;
        if (keyed >= 0) peak = keyed;
    }
    const double top = average_[size_t(peak)];
    const bool standsOut = standsOutAt(peak);
    // The peak's frequency between bins: a parabola through the logarithms of three bins.
    auto refined = [&](int k) {
        const double l = std::log(average_[size_t(k - 1)] + 1e-30), c = std::log(average_[size_t(k)] + 1e-30),
                     r = std::log(average_[size_t(k + 1)] + 1e-30);
        const double den = l - 2 * c + r;
        const double shift = den < 0 ? std::clamp(0.5 * (l - r) / den, -0.5, 0.5) : 0.0;
        return (k + shift) * binHz;
    };
    if (toneHz_ == 0) {
        if (frames_ < 10 || !standsOut) {
            candidateFrames_ = 0;
            return;
        }
        if (candidateBin_ >= 0 && std::abs(peak - candidateBin_) <= 2) {
            ++candidateFrames_;
        } else {
            candidateBin_ = peak;
            candidateFrames_ = 1;
        }
        if (candidateFrames_ >= 3) retune.stationHz = toneHz_ = refined(peak);
        return;
    }
    // Following: the peak near the tone pulls it slowly; a clearly stronger one elsewhere,
    // for two seconds running, replaces it. In a pause neither happens and the tone is held.
    const int here = bin(toneHz_);
    const int reach = std::max(2, int(std::lround(25 / binHz)));
    int near = here;
    for (int k = std::max(lo, here - reach); k <= std::min(hi, here + reach); ++k)
        if (average_[size_t(k)] > average_[size_t(near)]) near = k;
    if (average_[size_t(near)] > 2 * floor && near > 1) {
        const double target = refined(near);
        retune.followedHz = toneHz_ = toneHz_ + 0.2 * (target - toneHz_);
    }
    // A steady carrier followed gives way to a keyed signal elsewhere, not much weaker, as it would
    // to a stronger one.
    const bool better = top > 2 * average_[size_t(near)] ||
                        (steady(near) && !steady(peak) && top > 0.5 * average_[size_t(near)]);
    if (standsOut && std::abs(peak - near) > reach && better) {
        if (++rivalFrames_ >= int(2.0 * rate_ / double(hop_))) {
            rivalFrames_ = 0;
            retune.stationHz = toneHz_ = refined(peak);
        }
    } else {
        rivalFrames_ = 0;
    }
}

}  // namespace dsp
