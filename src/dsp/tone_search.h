// The tone search: a spectrum (FFTW) of the last quarter second or a little more (a power of two
// of samples) each time a quarter of it has come in (every 64 ms at 4 kHz), averaged over about
// two seconds, in which a keyed tone between 300 and 1500 Hz stands out as a narrow peak (a keyed
// one before a steady carrier, whose power never falls back to the noise). Once a
// tone is found it is followed as it drifts, held through pauses, and given up only for a clearly
// stronger station elsewhere.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace dsp {

class ToneSearch {
public:
    static constexpr double lowHz = 300, highHz = 1500;

    // `sampleRate`: the decimated audio's, 4-8 kHz.
    explicit ToneSearch(double sampleRate);
    ~ToneSearch();
    ToneSearch(const ToneSearch&) = delete;
    ToneSearch& operator=(const ToneSearch&) = delete;

    // What a sample changed, in this order: the tone followed moved (a drift, pulled slowly), then
    // a station was taken (the first found, or a stronger one in place of the last).
    struct Retune {
        std::optional<double> followedHz;
        std::optional<double> stationHz;
    };
    Retune execute(float sample) {
        Retune retune;
        ring_[at_] = sample;
        at_ = (at_ + 1) % size_;
        filled_ = std::min(filled_ + 1, size_);
        if (++sinceHop_ >= hop_ && filled_ == size_) {
            sinceHop_ = 0;
            search(retune);
        }
        return retune;
    }

    // The tone followed, in Hz; 0 while none has been found.
    double toneHz() const { return toneHz_; }
    // As created: no tone, the spectrum forgotten.
    void reset();

private:
    void search(Retune& retune);

    double rate_;
    size_t size_ = 0, hop_ = 0;
    std::vector<float> ring_, window_;
    size_t at_ = 0, sinceHop_ = 0, filled_ = 0;
    struct Fft;
    std::unique_ptr<Fft> fft_;
    std::vector<double> average_;
    std::vector<int> lastDrop_;  // the last frame each bin fell to the noise while standing out
    int frames_ = 0;
    int candidateBin_ = -1, candidateFrames_ = 0;
    int rivalFrames_ = 0;
    double toneHz_ = 0;
};

}  // namespace dsp
