#include "dsp/resampler.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>

namespace dsp {

struct Resampler::Stages {
    resamp_rrrf q = nullptr;
    ~Stages() {
        if (q) resamp_rrrf_destroy(q);
    }
};

Resampler::Resampler(double inRate, double outRate) : ratio_(outRate / inRate) {
    if (std::abs(ratio_ - 1) < 1e-9) return;
    stages_ = std::make_unique<Stages>();
    // One polyphase filter (liquid's multi-stage resampler would be cheaper at high rates, but its
    // half-band stages leak what they allocate). Its cut-off is under the lower of the two
    // Nyquist frequencies, 60 dB down beyond: what lies above the bank's band stays out of it.
    // The filter is as long, in output samples, whatever the ratio: its transition then stays a
    // tenth of the output rate wide (3.6 kHz kept at 8 kHz, nothing from 4.4 kHz up let in).
    const double down = std::min(ratio_, 1.0);
    const auto semiLength = unsigned(std::ceil(16 / down));
    stages_->q = resamp_rrrf_create(float(ratio_), semiLength, float(0.45 * down), 60.0f, 64);
}

Resampler::~Resampler() = default;

void Resampler::execute(const float* in, size_t count, std::vector<float>& out) {
    if (!stages_) {
        out.insert(out.end(), in, in + count);
        return;
    }
    float y[8];
    for (size_t i = 0; i < count; ++i) {
        unsigned produced = 0;
        resamp_rrrf_execute(stages_->q, in[i], y, &produced);
        out.insert(out.end(), y, y + produced);
    }
}

}  // namespace dsp
