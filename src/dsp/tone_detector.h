// Hears a Morse tone in audio: finds the tone (or takes the one it is given), filters it with a
// bandwidth matched to the marks it hears, and decides the keying as whole marks and spaces from
// a model of the signal and the noise.
//
// The chain, one object a stage: the decimation to 4-8 kHz (Decimator), the tone search
// (ToneSearch), the noise blanker (NoiseBlanker), the mixer and matched filter that give the
// envelope (Envelope), its noise floor (NoiseFloor), a first decision that measures the station's
// level and its fading (Slicer), the phase of a steady carrier (CoherentDetector, whose
// in-phase component is weighed while it holds), the keying decoder that decides the line
// (KeyingDecoder), the key line played a fixed delay behind the audio (KeyLine), and the speed
// heard (DotEstimator, and SpeedWatch for a sender who speeds up), which the filter's length
// follows. Until the tone is found the audio is kept, and once it is, heard after all, so the
// first characters are not lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/coherent_detector.h"
#include "dsp/decimator.h"
#include "dsp/dot_estimator.h"
#include "dsp/envelope.h"
#include "dsp/flutter_watch.h"
#include "dsp/key_line.h"
#include "dsp/keying_decoder.h"
#include "dsp/noise_blanker.h"
#include "dsp/noise_floor.h"
#include "dsp/slicer.h"
#include "dsp/speed_watch.h"
#include "dsp/tone_search.h"

namespace dsp {

struct ToneDetectorSettings {
    int sampleRate = 8000;
    double toneHz = 0;       // 0: search 300-1500 Hz and follow the tone found
    double bandwidthHz = 0;  // 0: matched to the dots heard (25-300 ms: 40 to 4 Hz)
};

class ToneDetector {
public:
    explicit ToneDetector(const ToneDetectorSettings& settings);
    ToneDetector(const ToneDetector&) = delete;
    ToneDetector& operator=(const ToneDetector&) = delete;

    // Any number of samples at the sample rate, full scale +-1.
    void process(const float* samples, size_t count);
    // Time goes on by `count` samples with nothing to hear (the audio has ended): the key line
    // plays on what was decided.
    void idle(size_t count);
    // As created: nothing heard yet.
    void reset();

    // The key line: the decisions with their edges where the key moved, `lineDelaySeconds()`
    // behind the audio.
    bool keyDown() const { return line_.down(); }
    double lineDelaySeconds() const { return double(line_.delay() + line_.behind()) / rate_; }
    // Edges decided and not yet played.
    bool linePending() const { return line_.pending(); }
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
    double noiseLevel() const { return floor_.noise(); }
    double signalLevel() const { return slicer_.signal(); }
    double envelope() const { return envelope_.value(); }
    // The coherent detector's state: it holds the tone's phase (and is then what the keying
    // decoder weighs).
    const CoherentDetector& coherent() const { return coherent_; }
    // The keying decoder weighs the in-phase component now (the phase held on a steady signal).
    bool detectsCoherently() const { return inPhase().locked; }
    // Samples processed so far (at the input rate).
    uint64_t samplesIn() const { return samplesIn_; }

private:
    void decimated(float y);
    void setTone(double hz, bool newStation);
    void hearBacklog();
    void detect(float y);
    void playLine();
    void markEnded(double samples);
    void placeDecided();
    double faintestMark() const;
    double fading() const;
    KeyingDecoder::InPhase inPhase() const;
    void fasterSender(double dotSeconds);
    void setFilterLength(size_t length);

    ToneDetectorSettings settings_;
    Decimator decimator_;
    double rate_;  // after decimation
    uint64_t samplesIn_ = 0;
    double power_ = 0;  // the input's mean square, for levelDb

    std::unique_ptr<ToneSearch> search_;  // none when the tone is given
    double toneHz_ = 0;
    double reportedToneHz_ = 0;
    uint64_t toneVersion_ = 0;

    double dotSeconds_;
    double unitSeconds_;  // the sender's unit heard, which the keying decoder expects
    size_t unfilled_ = 0;  // samples before the filter has filled since the start
    DotEstimator dots_;
    NoiseBlanker blanker_;
    Envelope envelope_;
    SpeedWatch speed_;
    FlutterWatch flutter_;
    NoiseFloor floor_;
    Slicer slicer_;
    KeyingDecoder keying_;
    CoherentDetector coherent_;  // steps of the keying decoder's
    std::vector<KeyingDecoder::Edge> decided_;
    KeyLine line_;
    int64_t clock_ = 0;     // decimated samples in
    int64_t detectAt_ = 0;  // the decimated sample the detection is at (behind clock_ while it hears the backlog)
    int64_t unsteadyUntil_ = 0;  // the signal is taken as fading until this decimated sample
    bool pushedDown_ = false;
    int64_t downAt_ = 0;  // where the mark being heard began
    std::vector<float> backlog_;  // the decimated audio since the search began, until a tone is found
    int64_t backlogStart_ = 0;
};

}  // namespace dsp
