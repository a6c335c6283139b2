#include "dsp/filter_bank.h"

#include <fftw3.h>

#include <cmath>
#include <numbers>

namespace dsp {

struct FilterBank::Fft {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    explicit Fft(int size) {
        in = fftwf_alloc_real(size_t(size));
        out = fftwf_alloc_complex(size_t(size / 2 + 1));
        plan = fftwf_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE);
    }
    ~Fft() {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
};

FilterBank::FilterBank(int windowSize)
    : size_(windowSize), fft_(std::make_unique<Fft>(windowSize)), ring_(size_t(windowSize), 0.0f),
      window_(size_t(windowSize)), frame_(size_t(windowSize / 2 + 1)) {
    for (int n = 0; n < size_; ++n)
        window_[size_t(n)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / size_));
}

FilterBank::~FilterBank() = default;

bool FilterBank::push(float sample) {
    const auto n = size_t(size_);
    ring_[at_] = sample;
    at_ = (at_ + 1) % n;
    if (filled_ < n) ++filled_;
    if (++sinceHop_ < hop || filled_ < n) return false;
    sinceHop_ = 0;
    // The window's middle goes to index 0, so every bin is referred to the frame's centre and a
    // tone gives adjacent bins the same phase.
    for (int i = 0; i < size_; ++i) {
        const int at = (i + size_ / 2) % size_;  // position in the window, oldest sample first
        fft_->in[i] = ring_[(at_ + size_t(at)) % n] * window_[size_t(at)];
    }
    fftwf_execute(fft_->plan);
    // The window sums to size / 2; a tone of amplitude A gives A / 2 of it in its bin.
    const float scale = 4.0f / float(size_);
    for (int k = 0; k < bins(); ++k) frame_[size_t(k)] = {fft_->out[k][0] * scale, fft_->out[k][1] * scale};
    ++frames_;
    return true;
}

double FilterBank::response(double offsetBins) {
    const double d = std::abs(offsetBins);
    if (d < 1e-9) return 1;
    if (d >= 2) return 0;
    if (std::abs(d - 1) < 1e-9) return 0.5;
    // The Hann window's transform, normalised to its centre: sinc(d) / (1 - d^2).
    return std::sin(std::numbers::pi * d) / (std::numbers::pi * d) / (1 - d * d);
}

}  // namespace dsp
