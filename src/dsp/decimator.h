// The first stage of the tone detector: audio at any rate brought down to 4-8 kHz, keeping
// 0-1600 Hz clean (the search band and room around it) and stopping what would fold into it; or
// to a higher rate that keeps a higher tone, when one is given.
// Kaiser low-pass filters from liquid-dsp, in two stages when the rate is high.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace dsp {

class Decimator {
public:
    // Keeps 0-`keptHz` clean: the output rate is at least 2.5 times it.
    static constexpr double searchKeptHz = 1600;
    explicit Decimator(int sampleRate, double keptHz = searchKeptHz);
    ~Decimator();
    Decimator(const Decimator&) = delete;
    Decimator& operator=(const Decimator&) = delete;

    // The rate that comes out, in Hz: 1-2 times 2.5 keptHz, 4000-8000 for the search band (the
    // input's own when it is lower).
    double outputRate() const { return outputRate_; }
    // Takes `count` samples and writes to `out`, which has room for `count`, the samples that
    // come out of them; returns how many.
    size_t execute(const float* in, size_t count, float* out);
    // As created: the filters' memories empty.
    void reset();

private:
    class Stage;
    std::vector<std::unique_ptr<Stage>> stages_;
    double outputRate_ = 0;
};

}  // namespace dsp
