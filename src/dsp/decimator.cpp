#include "dsp/decimator.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {
// The part of the audio the decimation must keep clean: the search band, 300-1500 Hz, and a little.
constexpr double keptHz = 1600;
}  // namespace

// One stage: a low-pass that keeps 0-1600 Hz and stops what would fold back into it, taking one
// sample in `factor`.
class Decimator::Stage {
public:
    Stage(int factor, double inRate) : pending_(size_t(factor)) {
        const double outRate = inRate / factor;
        const double transition = std::max(outRate - 2 * keptHz, 400.0) / inRate;
        auto n = static_cast<unsigned>(std::ceil((60 - 7.95) / (14.36 * transition))) + 1;
        n = std::max(n, unsigned(2 * factor + 1)) | 1u;
        std::vector<float> h(n);
        liquid_firdes_kaiser(n, float(0.5 / factor), 60.0f, 0.0f, h.data());
        double sum = 0;
        for (float v : h) sum += v;
        for (float& v : h) v = float(v / sum);
        q_ = firdecim_rrrf_create(unsigned(factor), h.data(), n);
    }
    ~Stage() { firdecim_rrrf_destroy(q_); }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Takes a sample; true with `out` set when one comes out.
    bool push(float x, float& out) {
        pending_[count_++] = x;
        if (count_ < pending_.size()) return false;
        count_ = 0;
        firdecim_rrrf_execute(q_, pending_.data(), &out);
        return true;
    }
    void reset() {
        firdecim_rrrf_reset(q_);
        count_ = 0;
    }

private:
    firdecim_rrrf q_ = nullptr;
    std::vector<float> pending_;
    size_t count_ = 0;
};

Decimator::Decimator(int sampleRate) {
    const int fs = std::max(sampleRate, 1);
    // Two stages when the rate is high: first to 8-16 kHz, where the filter can be short for
    // its wide transition, then to 4-8 kHz; together a fraction of the work of one stage.
    outputRate_ = fs;
    const int first = std::max(1, fs / 8000);
    if (first > 1) {
        stages_.push_back(std::make_unique<Stage>(first, outputRate_));
        outputRate_ /= first;
    }
    const int second = std::max(1, int(outputRate_) / 4000);
    if (second > 1) {
        stages_.push_back(std::make_unique<Stage>(second, outputRate_));
        outputRate_ /= second;
    }
}

Decimator::~Decimator() = default;

size_t Decimator::execute(const float* in, size_t count, float* out) {
    size_t made = 0;
    for (size_t i = 0; i < count; ++i) {
        float x = in[i];
        bool comes = true;
        for (size_t k = 0; k < stages_.size() && comes; ++k) comes = stages_[k]->push(x, x);
        if (comes) out[made++] = x;
    }
    return made;
}

void Decimator::reset() {
    for (auto& s : stages_) s->reset();
}

}  // namespace dsp
