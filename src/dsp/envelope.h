// The tone's envelope: the audio mixed down from the tone to 0 Hz and averaged over a running
// window about as long as a dot, which is the matched filter of a keyed carrier; its magnitude is
// the tone's amplitude (half its peak) while the key is down, and the noise's in the gaps.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp {

class Envelope {
public:
    // Windows of up to `longestSeconds` at `sampleRate`; the first one `length` samples long.
    Envelope(double sampleRate, double longestSeconds, size_t length);

    // The tone mixed down from the next sample on, in Hz.
    void setTone(double hz);
    // A window of `length` samples, within 1 and the longest; false when it was that already.
    bool setLength(size_t length);
    // Takes a sample and returns the envelope after it.
    double execute(float sample) {
        const std::complex<float> z(float(sample * phasor_.real()), float(sample * phasor_.imag()));
        phasor_ *= step_;
        if (++sinceRenormalise_ == 4096) renormalise();
        const size_t n = history_.size();
        sum_ += std::complex<double>(z) - std::complex<double>(history_[(historyAt_ + n - length_) % n]);
        history_[historyAt_] = z;
        historyAt_ = (historyAt_ + 1) % n;
        // The magnitude without hypot's care for overflow, which a mean of samples within +-1
        // never comes near.
        return std::sqrt(sum_.real() * sum_.real() + sum_.imag() * sum_.imag()) / double(length_);
    }

    // The envelope now.
    double value() const { return std::abs(sum_) / double(length_); }
    // The window's mean itself, and the mixed sample `ago` samples back (0: the last one, up to
    // the longest window).
    std::complex<double> mean() const { return sum_ / double(length_); }
    std::complex<float> mixed(size_t ago) const {
        const size_t n = history_.size();
        return history_[(historyAt_ + n - 1 - ago) % n];
    }
    size_t length() const { return length_; }
    // As created: no tone, the window of the first length and empty.
    void reset();

private:
    void renormalise();
    void resum();

    double rate_;
    size_t firstLength_;
    std::complex<double> phasor_{1, 0}, step_{1, 0};
    std::vector<std::complex<float>> history_;  // the mixed samples, a ring
    size_t historyAt_ = 0;
    size_t length_ = 0;
    std::complex<double> sum_{0, 0};
    uint32_t sinceRenormalise_ = 0;
};

}  // namespace dsp
