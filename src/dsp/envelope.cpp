/*
 * Keeps a sum over the newest length_ samples of a complex history ring, adding it up afresh when
 * the length changes or the phasor is renormalised.
 */
#include "dsp/envelope.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

Envelope::Envelope(double sampleRate, double longestSeconds, size_t length)
    : rate_(sampleRate), firstLength_(length), history_(size_t(longestSeconds * sampleRate) + 2, {0, 0}),
      length_(length) {}

void Envelope::setTone(double hz) {
    const double w = 2 * std::numbers::pi * hz / rate_;
    // The conjugate turn, e^-jw; phasor_ is untouched, so a retune leaves no phase jump.
    step_ = {std::cos(w), -std::sin(w)};
}

bool Envelope::setLength(size_t length) {
    length = std::clamp<size_t>(length, 1, history_.size() - 1);
    if (length == length_) return false;
    length_ = length;
    resum();
    return true;
}

void Envelope::resum() {
    sum_ = {0, 0};
    // Adding the ring's size first keeps the unsigned index from wrapping below zero.
    for (size_t i = 1; i <= length_; ++i)
        sum_ += std::complex<double>(history_[(historyAt_ + history_.size() - i) % history_.size()]);
}

void Envelope::renormalise() {
    sinceRenormalise_ = 0;
    phasor_ /= std::abs(phasor_);
    resum();  // the running sum drifts by rounding: start it afresh now and then
}

void Envelope::reset() {
    // The tone is forgotten too: a step of 1 is 0 Hz until setTone.
    phasor_ = step_ = {1, 0};
    std::fill(history_.begin(), history_.end(), std::complex<float>(0, 0));
    historyAt_ = 0;
    length_ = firstLength_;
    sum_ = {0, 0};
    sinceRenormalise_ = 0;
}

}  // namespace dsp
