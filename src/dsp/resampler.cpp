#include "dsp/resampler.h"

#include <liquid/liquid.h>

#include <cmath>

namespace dsp {

struct Resampler::Stages {
    msresamp_rrrf q = nullptr;
    std::vector<float> in, out;
    ~Stages() {
        if (q) msresamp_rrrf_destroy(q);
    }
};

Resampler::Resampler(double inRate, double outRate) : ratio_(outRate / inRate) {
    if (std::abs(ratio_ - 1) < 1e-9) return;
    stages_ = std::make_unique<Stages>();
    // 60 dB keeps what lies above the bank's band out of it, as the tone detector's decimation does.
    stages_->q = msresamp_rrrf_create(float(ratio_), 60.0f);
}

Resampler::~Resampler() = default;

void Resampler::execute(const float* in, size_t count, std::vector<float>& out) {
    if (!stages_) {
        out.insert(out.end(), in, in + count);
        return;
    }
    Stages& s = *stages_;
    s.in.assign(in, in + count);
    s.out.resize(size_t(std::ceil(double(count) * ratio_)) + 64);
    unsigned produced = 0;
    msresamp_rrrf_execute(s.q, s.in.data(), unsigned(count), s.out.data(), &produced);
    out.insert(out.end(), s.out.begin(), s.out.begin() + produced);
}

}  // namespace dsp
