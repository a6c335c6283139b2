// The audio at the filter bank's rate, from whatever rate the source has: liquid-dsp's polyphase
// resampler (a source already at that rate passes untouched).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace dsp {

class Resampler {
public:
    Resampler(double inRate, double outRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Appends what `count` samples give at the output rate to `out`.
    void execute(const float* in, size_t count, std::vector<float>& out);

private:
    struct Stages;
    std::unique_ptr<Stages> stages_;  // none when the rates are the same
    double ratio_;
};

}  // namespace dsp
