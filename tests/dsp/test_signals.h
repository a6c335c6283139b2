// Plain signals for the DSP stages' tests: tones, noise, and the RMS and envelope measures the
// tests read them by.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace dsp_test {

inline std::vector<float> tone(size_t n, double hz, double rate, double amplitude) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return s;
}

inline std::vector<float> noise(size_t n, double sigma, uint32_t seed) {
    std::vector<float> s(n);
    std::mt19937 rng(seed);
    std::normal_distribution<float> gauss(0.0f, float(sigma));
    for (float& v : s) v = gauss(rng);
    return s;
}

inline void add(std::vector<float>& to, const std::vector<float>& s) {
    for (size_t i = 0; i < to.size() && i < s.size(); ++i) to[i] += s[i];
}

inline double rms(const std::vector<float>& s, size_t from = 0) {
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
    return s.size() > from ? std::sqrt(sum / double(s.size() - from)) : 0;
}

// The magnitude of complex Gaussian noise, as a matched filter's envelope shows noise alone: a
// Rayleigh distribution whose mean is `mean`.
class RayleighEnvelope {
public:
    RayleighEnvelope(double mean, uint32_t seed)
        : rng_(seed), gauss_(0.0, mean / std::sqrt(std::numbers::pi / 2)) {}
    double next() { return std::abs(std::complex<double>(gauss_(rng_), gauss_(rng_))); }

private:
    std::mt19937 rng_;
    std::normal_distribution<double> gauss_;
};

}  // namespace dsp_test
