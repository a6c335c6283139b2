// Watches for a sender who has sped up. The matched filter, as long as the dot it has learnt,
// merges the shorter dots and gaps of a faster sender into longer marks, so the speed learnt from
// what it hears never comes down. A second filter half as long hears the marks as they are when
// the signal stands well out of the noise: once their dot is clearly shorter than the one learnt,
// over a few characters, it is the sender's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dot_estimator.h"
#include "dsp/envelope.h"

namespace dsp {

class SpeedWatch {
public:
    // `sampleRate`: the decimated audio's; `longestSeconds`: the longest main filter; the main
    // filter's length now, in samples, and the dot it is matched to.
    SpeedWatch(double sampleRate, double longestSeconds, size_t mainLength, double dotSeconds, double shortestDot);

    void setTone(double hz) { envelope_.setTone(hz); }
    // The main filter is matched to this dot now (its length in samples): watch afresh from it.
    void follow(size_t mainLength, double dotSeconds);
    // The main filter has moved with the dot it learns: compared with that from now on, the
    // marks heard so far still counting.
    void setMain(size_t mainLength, double dotSeconds);
    // Takes a sample with the station's level (the main envelope's marks' tops) and the main
    // envelope's noise mean; true when a shorter dot, dotSeconds(), has been heard.
    bool execute(float sample, double level, double noise);
    double dotSeconds() const { return dots_.dotSeconds(); }
    void reset();

private:
    double rate_, shortestDot_, longestDot_;
    size_t mainLength_;
    double mainDot_;
    Envelope envelope_;
    DotEstimator dots_;
    bool down_ = false;
    uint64_t clock_ = 0, since_ = 0;
    int marks_ = 0;
};

}  // namespace dsp
