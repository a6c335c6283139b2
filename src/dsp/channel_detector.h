// The keying of one signal in the filter bank: its nearest bin mixed down by the signal's own
// frequency, a matched filter (a running mean about as long as its dots), and the key decided
// between the noise and the mark level of that filter's output, with hysteresis. It follows
// the signal as it drifts (from the turn of its phase during the marks), its speed (from the
// lengths of its marks, which the filter's length follows) and its level as it fades.
//
// This is the whole of a channel's detection: a better detector for one signal replaces it by
// taking the same frames and giving the same key, frequency and signal-to-noise ratio.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "dsp/filter_bank.h"

namespace dsp {

class ChannelDetector {
public:
    explicit ChannelDetector(double hz);

    // Frames heard before the signal was found, oldest first: the levels and the speed are
    // learnt from all of them, then they are decided in order. Returns their keys (1 down).
    std::vector<uint8_t> catchUp(const std::vector<const Bins*>& frames);
    // The next frame: true while the key is down.
    bool execute(const Bins& frame);

    double hz() const { return hz_; }
    // The signal's power over the noise's in 500 Hz, in dB (the way the skimmer networks state
    // it); 0 until a mark and a gap have been measured.
    double snr500Db() const;
    // The noise of that ratio has been measured from half a second of gaps clear of the
    // neighbours' edges, this channel's own or those of the channels it is pooled with (in a
    // crowd, the first seconds' ratio reads their keying as noise).
    bool snrSettled() const;
    // The noise from this channel's own clean stretches (the noise's variance per sample, 0
    // until a few were measured) and how many there were.
    double cleanNoise() const { return ownCleanNoise_; }
    size_t cleanCount() const { return cleanFilled_; }
    // The noise as measured by the channels near this one, pooled (this one's own among them),
    // and their clean stretches in all; 0 and 0 when there is none: in a crowd each channel has
    // few stretches clear of its neighbours, the band many.
    void shareNoise(double variance, size_t count);
    double dotSeconds() const { return dotFrames_ * FilterBank::frameSeconds; }
    // How far the latest marks' levels spread (their 90th over their 10th percentile), in dB: a
    // few dB from the noise on a steady signal, more on one that fades.
    double fadingDb() const;
    // Frames since the last mark ended (or since the start).
    uint64_t framesSinceMark() const { return sinceMark_; }
    bool keyDown() const { return key_; }
    // The matched filter's length in frames.
    size_t filterLength() const { return length_; }
    // A neighbour near enough to be heard in this channel's bin (through its keying sidebands)
    // turned his key in the frame just taken; his filter is `neighbourLength` frames long. The
    // noise is then measured away from his edges.
    void neighbourKeyed(size_t neighbourLength);
    // The power of the signal's tone in its bin, and of the noise there (0 until measured).
    double toneBinPower() const;
    double noiseBinPower() const;
    // A bin's power of white noise of `variance` per sample (over the Hann window, 6 / size of it).
    static double binPowerOfNoise(double variance) { return variance * 6.0 / FilterBank::size; }
    // The most of a neighbour's tone power `offsetHz` away that one of his edges (shaped as a
    // transmitter's, 5 ms) puts into a quiet stretch of this channel's.
    static double edgeLeakage(double offsetHz);
    // The matched filter's noise and mark levels (amplitudes).
    double noiseLevel() const { return noise_; }
    double markLevel() const { return signal_; }

private:
    std::complex<float> mix(const Bins& frame);
    bool step(std::complex<float> d);
    void learnLevels(const std::vector<std::complex<float>>& mixed);
    void setLength(size_t length);
    void markEnded(uint64_t frames);
    void updateLevels();

    double hz_;
    std::complex<double> phasor_{1, 0}, turn_{1, 0};
    uint32_t sinceRenormalise_ = 0;

    // Matched filter: the mixed frames, a ring, and the running sum of the last length_.
    std::vector<std::complex<float>> ring_;
    size_t ringAt_ = 0, length_ = 4;
    std::complex<double> sum_{0, 0};
    uint32_t sinceResum_ = 0;

    // Levels: the filter's output over the last three seconds, a ring.
    std::vector<float> levels_;
    size_t levelsAt_ = 0, levelsFilled_ = 0, sinceUpdate_ = 0;
    double noise_ = 0, signal_ = 0;

    // The decision.
    bool key_ = false;
    uint64_t run_ = 0, sinceMark_ = 0;
    double markSum_ = 0, markPeak_ = 0;  // the mark in progress
    uint64_t markCount_ = 0;

    // Speed: the last marks' lengths in frames.
    std::vector<double> marks_;
    double dotFrames_ = 12;
    // A short filter's marks beside them, the way out of a dot that has merged a faster
    // sender's marks.
    void probe();
    std::vector<double> probeMarks_;
    bool probeKey_ = false;
    uint64_t probeRun_ = 0;

    // Drift: the phase turned from frame to frame inside the marks.
    std::complex<double> turning_{0, 0};
    std::complex<double> previous_{0, 0};
    bool inMark_ = false;
    uint32_t sinceRetune_ = 0;

    // Signal-to-noise: the mixed power inside the marks and in the settled gaps.
    double markPower_ = 0, gapPower_ = 0;
    bool haveMarkPower_ = false, haveGapPower_ = false;
    uint64_t markFrames_ = 0, gapFrames_ = 0;
    // The noise: the power of the mean of a few frames wholly inside the signal's gaps, each
    // stretch its own, kept in a ring; their low quartile, which the neighbours' marks and key
    // clicks (in some of those stretches) move little.
    void setQuietGain();
    std::vector<float> quiet_;
    size_t quietAt_ = 0, quietFilled_ = 0;
    uint64_t sinceRealMark_ = 0;
    // The levels of the latest marks (amplitudes), a ring.
    std::vector<float> markLevels_ = std::vector<float>(24, 0.0f);
    size_t markLevelAt_ = 0, markLevelsFilled_ = 0;  // frames since a mark longer than a flicker ended
    double quietNoise_ = 0;   // the noise's variance per sample from them, 0 until measured
    double quietGain_ = 0;    // that filter's output power for noise of variance 1
    double quietGainHz_ = -1; // the frequency it was worked out for
    // The quiet stretches again, those clear of the neighbours' edges; each stretch waits till
    // the neighbours have had time to report an edge inside it.
    void settleQuiet();
    struct Span {
        uint64_t from, to;  // frames, both in
    };
    struct PendingQuiet {
        float power;
        uint64_t from, to;
    };
    uint64_t frame_ = 0;  // frames taken
    bool settled_ = false;  // the noise is from the clean stretches
    std::deque<Span> edges_;
    std::deque<PendingQuiet> pendingQuiet_;
    std::vector<float> clean_;
    size_t cleanAt_ = 0, cleanFilled_ = 0;
    double ownCleanNoise_ = 0, bandNoise_ = 0;
    size_t bandCount_ = 0;
};

}  // namespace dsp
