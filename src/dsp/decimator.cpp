#include "dsp/decimator.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>

namespace dsp {

// One stage: a low-pass that keeps 0-1600 Hz and stops what would fold back into it, taking one
// sample in `factor`.
class Decimator::Stage {
public:
    Stage(int factor, double inRate, double keptHz) : pending_(size_t(factor)) {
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

    // Takes `count` samples and writes the ones that come out to `out`, which may be `in` itself
    // (each is written after the samples it comes from were read); returns how many.
    size_t execute(const float* in, size_t count, float* out) {
        const size_t factor = pending_.size();
        size_t made = 0, i = 0;
        if (count_ > 0) {
            while (count_ < factor && i < count) pending_[count_++] = in[i++];
            if (count_ < factor) return 0;
            count_ = 0;
            firdecim_rrrf_execute(q_, pending_.data(), &out[made++]);
        }
        // liquid-dsp takes the input by a pointer to non-const; it only reads it.
        for (; i + factor <= count; i += factor) firdecim_rrrf_execute(q_, const_cast<float*>(in + i), &out[made++]);
        while (i < count) pending_[count_++] = in[i++];
        return made;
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

Decimator::Decimator(int sampleRate, double keptHz) {
    const int fs = std::max(sampleRate, 1);
    // The lowest rate that keeps 0-keptHz clean with room for the filter's transition: 4 kHz
    // for the search band's 1600 Hz.
    const int lowest = std::max(1, int(std::ceil(2.5 * keptHz)));
    // Two stages when the rate is high: first to 2-4 times the lowest rate, where the filter can
    // be short for its wide transition, then to 1-2 times it; together a fraction of the work of
    // one stage.
    outputRate_ = fs;
    const int first = std::max(1, fs / (2 * lowest));
    if (first > 1) {
        stages_.push_back(std::make_unique<Stage>(first, outputRate_, keptHz));
        outputRate_ /= first;
    }
    const int second = std::max(1, int(outputRate_) / lowest);
    if (second > 1) {
        stages_.push_back(std::make_unique<Stage>(second, outputRate_, keptHz));
        outputRate_ /= second;
    }
}

Decimator::~Decimator() = default;

size_t Decimator::execute(const float* in, size_t count, float* out) {
    if (stages_.empty()) {
        std::copy(in, in + count, out);
        return count;
    }
    // The first stage from the input, each next one over what the last wrote, in place.
    size_t made = stages_[0]->execute(in, count, out);
    for (size_t k = 1; k < stages_.size(); ++k) made = stages_[k]->execute(out, made, out);
    return made;
}

void Decimator::reset() {
    for (auto& s : stages_) s->reset();
}

}  // namespace dsp
