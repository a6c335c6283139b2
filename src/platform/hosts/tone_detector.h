// Hears a Morse tone in audio: finds the tone (or takes the one it is given), filters it with a
// bandwidth matched to the marks it hears, tracks the noise floor and the signal level apart and
// decides key down or up with a threshold between them that has hysteresis.
//
// The chain: anti-alias decimation to 4-8 kHz (liquid-dsp), a spectrum of the last quarter
// second every 64 ms (FFTW) for the tone search, a mixer to the tone and a running mean as long
// as a dot (the matched filter of a keyed carrier), the envelope of that, and the decision.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct ToneDetectorSettings {
    int sampleRate = 8000;
    double toneHz = 0;       // 0: search 300-1500 Hz and follow the tone found
    double bandwidthHz = 0;  // 0: matched to the dots heard (25-300 ms: 40 to 4 Hz)
};

class ToneDetector {
public:
    explicit ToneDetector(const ToneDetectorSettings& settings);
    ~ToneDetector();
    ToneDetector(const ToneDetector&) = delete;
    ToneDetector& operator=(const ToneDetector&) = delete;

    // Any number of samples at the sample rate, full scale +-1.
    void process(const float* samples, size_t count);

    bool keyDown() const { return keyDown_; }
    // The tone followed, in Hz; 0 while none has been found.
    double toneHz() const { return toneHz_; }
    // Bumped when a tone is found, replaced by another, or has drifted 10 Hz from the last
    // report: the moments the operator is told.
    uint64_t toneVersion() const { return toneVersion_; }
    // The signal level over the noise floor in the filter, stated for a 3 kHz bandwidth (the
    // convention of the receivers' specifications); 0 before a signal has been heard.
    double snrDb() const;
    // The input's RMS level over the last second or so, dB full scale.
    double levelDb() const;
    double bandwidthHz() const;
    // The dot length the filter is matched to, in seconds.
    double dotSeconds() const { return dotSeconds_; }
    // The envelope's noise floor and signal level (the mixer's amplitude: half the tone's peak),
    // and the envelope itself now.
    double noiseLevel() const { return noise_; }
    double signalLevel() const { return signal_; }
    double envelope() const { return std::abs(sum_) / double(length_); }
    // Samples processed so far (at the input rate).
    uint64_t samplesIn() const { return samplesIn_; }

private:
    void decimated(float y);
    void searchTone();
    void setTone(double hz, bool replaced);
    void detect(float y);
    void markEnded(double samples);
    double edgeDelay() const;
    void setFilterLength(size_t length);
    void resum();

    ToneDetectorSettings settings_;
    double rate_ = 0;  // after decimation
    struct Decimator;
    std::vector<std::unique_ptr<Decimator>> decimators_;
    uint64_t samplesIn_ = 0;

    // Tone search.
    struct Spectrum;
    std::unique_ptr<Spectrum> spectrum_;
    double toneHz_ = 0;
    double reportedToneHz_ = 0;
    uint64_t toneVersion_ = 0;

    // Mixer and matched filter.
    std::complex<double> phasor_{1, 0}, step_{1, 0};
    std::vector<std::complex<float>> history_;  // the mixed samples, a ring
    size_t historyAt_ = 0;
    size_t length_ = 0;  // the running mean's length, in samples
    std::complex<double> sum_{0, 0};
    uint32_t sinceRenormalise_ = 0;

    // Envelope, levels and decision.
    class EnvelopeFloor;
    std::unique_ptr<EnvelopeFloor> floor_;  // all of the envelope
    std::unique_ptr<EnvelopeFloor> quiet_;  // the envelope in the gaps, away from the marks
    std::vector<float> recent_;             // the envelope of the last 300 ms, a ring
    size_t recentAt_ = 0;
    uint64_t keyUpAt_ = 0;
    std::vector<double> blocks_ = std::vector<double>(30, 0.0);  // the envelope's top per 100 ms
    size_t blockAt_ = 0, blockMs_ = 0;
    double blockTop_ = 0, recentTop_ = 0;
    size_t msStep_ = 1, sinceMs_ = 0, floorLooks_ = 0;
    double noise_ = 0, signal_ = 0, peak_ = 0;
    double markLevel_ = 0;  // the tops of the marks, for the SNR report
    bool haveNoise_ = false;
    bool above_ = false;    // the envelope above the threshold (with its hysteresis)
    bool keyDown_ = false;  // the decision: above it, and for longer than the filter spreads
    uint64_t runSamples_ = 0;  // since the envelope last crossed the threshold
    uint64_t clock_ = 0, markStart_ = 0;
    double power_ = 0;  // the input's mean square, for levelDb
    // The dot estimate: recent mark lengths in seconds.
    std::vector<double> marks_;
    double dotSeconds_ = 0.03;
};

}  // namespace platform
