// Notices flutter: a tone whose phase wanders within a mark (auroral or scatter propagation, a
// Doppler spread of several hertz), as against one that is steady or fades slowly. It measures
// how alike the filtered tone is to itself 40 ms later, on the strong parts of the marks: a
// steady tone keeps its phase (any offset from the tone it is mixed with turns every pair alike,
// so it does not count), a slowly fading one nearly so, a fluttering one loses it within a dot.
// Another station beating with this one inside the filter loses some of it too, but keeps the
// stronger station's share over 200 ms, where flutter keeps none.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace dsp {

class FlutterWatch {
public:
    // `sampleRate`: the envelope's.
    explicit FlutterWatch(double sampleRate);

    // Takes the matched filter's output (the complex mean) with the noise envelope's mean.
    void execute(std::complex<double> z, double noise) {
        if (++sinceStep_ < stepSamples_) return;
        sinceStep_ = 0;
        step(z, noise);
    }
    // How alike the tone stays over the lag, 0 to 1: above 0.97 on a steady or slowly fading
    // tone, 0.3 to 0.8 in flutter; 1 until a strong pair has been heard.
    double coherence() const;
    // The same over 200 ms: near 0 in flutter; a steady station beaten by a weaker one inside the
    // filter keeps its own share of it.
    double farCoherence() const;
    // Flutter heard: the coherence has fallen (with some hysteresis).
    bool fluttering() const { return fluttering_; }
    // Another station, or as created.
    void reset();

private:
    void step(std::complex<double> z, double noise);

    size_t stepSamples_, sinceStep_ = 0;
    std::vector<std::complex<double>> ring_;
    size_t lag_;
    size_t at_ = 0, filled_ = 0;
    std::complex<double> pair_{0, 0};  // the mean of the pairs' products
    double strength_ = 0;  // the mean of their magnitudes: what that would be were every pair alike
    std::complex<double> farPair_{0, 0};  // the same over the long lag
    double farStrength_ = 0;
    double weight_ = 0;  // pairs heard
    double keep_;
    bool fluttering_ = false;
};

}  // namespace dsp
