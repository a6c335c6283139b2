// Coherent detection of a steady tone: a phase-locked loop on the matched filter's output holds
// the carrier's phase across the key-up gaps (a transmitter's oscillator runs on between the
// elements), and the in-phase component of short boxes of the mixed audio, which a segment of
// marks sums into a matched filter as long as the segment itself, is weighed as Gaussian about
// the marks' amplitude against about zero. Noncoherent detection throws away the half of the
// noise that lies in quadrature; this keeps it out, worth about a dB near the threshold.
//
// The lock is judged by the phase error's spread over the recent marks (the quadrature energy
// against the in-phase, less what the noise puts there): a tone that drifts faster than the loop
// follows, flutters, fades through nulls, or comes from an oscillator keyed afresh at each mark
// has no steady phase, and then the envelope is used instead.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>

#include "dsp/envelope.h"

namespace dsp {

class CoherentDetector {
public:
    // `sampleRate`: the envelope's; `boxLength`: the samples in each in-phase box (the keying
    // decoder's step, so that its steps tile the audio).
    CoherentDetector(double sampleRate, size_t boxLength);

    // Takes the envelope's state after each sample, with the station's mark level (the
    // envelope's tops, 0 before any mark).
    void execute(const Envelope& envelope, double markLevel);

    // The phase is held steadily enough for coherent detection.
    bool locked() const { return locked_; }
    // The in-phase component of the box of the envelope's last samples, centred where the
    // matched filter's window is.
    double inPhase(const Envelope& envelope) const;
    // The marks' amplitude has stayed about where it was for the last seconds: no fade, which
    // the one amplitude the coherent weighing expects would not follow.
    bool steady() const;
    // The marks' in-phase amplitude, and the variance of the box's in-phase noise.
    double amplitude() const { return amplitude_; }
    double noiseVariance() const { return boxNoise_; }
    // The phase error's spread on the recent marks, in radians (large while unlocked).
    double phaseSpread() const;
    // The frequency offset the loop follows, in Hz.
    double offsetHz() const;
    // What each box says: the log-likelihood of a mark of the amplitude against none.
    static double evidence(double inPhase, double amplitude, double variance) {
        return (2 * amplitude * inPhase - amplitude * amplitude) / (2 * variance);
    }

    // Another station or tone: the phase and levels are learnt afresh.
    void restart();
    void reset() { restart(); }

private:
    std::complex<double> box(const Envelope& envelope) const;
    void judge(std::complex<double> r, double magnitude, double inPhase, double rest, double markLevel);

    double rate_;
    size_t box_, filterLength_ = 0;
    size_t sinceUpdate_ = 0;
    // The loop: the reference phasor (e^-j phase) and the frequency step per sample.
    std::complex<double> reference_{1, 0};
    double frequency_ = 0;
    // The lock measures, means over the recent marks and gaps.
    double markInPhase2_ = 0, markQuadrature2_ = 0;
    double boxNoise_ = 0;
    double amplitude_ = 0;
    double settled_ = 0;  // the amplitude's slow mean
    uint64_t amplitudeSamples_ = 0;  // the samples it was learnt from since the lock was won
    bool inMark_ = false;
    uint32_t marks_ = 0;
    bool locked_ = false;
};

}  // namespace dsp
