// The most likely keying given the envelope: marks and spaces as whole elements, found by a
// Viterbi search over segments (a semi-Markov model) instead of a threshold crossed sample by
// sample. A mark lasts about one or three units, a space one, three, seven or longer; what each
// step of the envelope says is the likelihood of a tone of the local signal level in the noise
// (Rice) against the noise alone (Rayleigh). The local level is the highest envelope a unit and a
// half either side, so the decision rides a fade as fast as the marks show it.
//
// It runs on steps of 2 ms of the envelope and decides each step 0.55 s after the audio (a few
// units), when the best path through everything heard since rarely changes.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace dsp {

// What the coherent detector says of a step (see CoherentDetector): while it holds the phase, the
// in-phase box is weighed in place of the envelope.
struct InPhaseStep {
    bool locked = false;
    double value = 0, amplitude = 0, variance = 0;
};

class KeyingDecoder {
public:
    struct Edge {
        int64_t at;  // the sample the envelope's step was taken at
        bool down;
    };

    // `sampleRate`: the envelope's.
    explicit KeyingDecoder(double sampleRate);

    // The unit the durations are expected in, and the matched filter's length in samples (how
    // much of the envelope is one independent look at the tone).
    void setUnit(double dotSeconds, size_t filterLength);
    // The weakest envelope a mark of the station heard may have (0: no station known): a noise
    // peak in a long silence, weaker than that, is no mark.
    void setFaintestMark(double level) { faintestMark_ = level; }
    // The tone flutters (its level swings deeply within a mark, see FlutterWatch): each step is
    // then weighed by how far its power stands above or below a low share of the local top's,
    // in logarithms, so that a dip inside a mark costs little.
    void setFlutter(bool fluttering) { flutter_ = fluttering; }
    // The marks' tops swing from mark to mark (a fade): an edge's ramp is then measured against
    // its own plateau where that lies well under the local top.
    void setFading(bool fading) { fading_ = fading; }
    using InPhase = InPhaseStep;
    // Takes the envelope at sample `at` with the noise envelope's mean `noise`; appends to
    // `edges` the edges decided by it, in order.
    // `mean`: the matched filter's complex output the envelope is the magnitude of.
    void execute(double envelope, double noise, int64_t at, std::vector<Edge>& edges, const InPhase& inPhase = {},
                 std::complex<double> mean = {}) {
        if (++sinceStep_ < stepSamples_) return;
        sinceStep_ = 0;
        inPhase_ = inPhase;
        mean_ = std::complex<float>(mean);
        step(envelope, noise, at, edges);
    }
    // The samples of a step: the coherent detector's box.
    size_t stepSamples() const { return stepSamples_; }
    // The next execute() takes a step (the others only count the samples).
    bool stepsNext() const { return sinceStep_ + 1 >= stepSamples_; }
    // Decides everything heard so far, as the best path has it now, ending with the key up;
    // the next envelope starts afresh.
    void flush(std::vector<Edge>& edges);
    // How far behind the envelope the decisions are made, in samples, half the filter included:
    // 0.55 s, more only slower than about 5 WPM.
    int64_t latency() const;
    // What the latency is at any speed from 6 WPM up, in samples.
    int64_t budget() const;
    bool keyDown() const { return committedDown_; }
    void reset();

private:
    struct Step {
        int64_t at = 0;
        double envelope = 0, noise = 0;
        InPhase inPhase;
        std::complex<float> mean;
    };
    double coherentEvidence(const Step& s, size_t here);
    void step(double envelope, double noise, int64_t at, std::vector<Edge>& edges);
    void scoreStep(std::vector<Edge>& edges);
    void commitTo(int64_t upTo, std::vector<Edge>& edges);
    void plan();
    int64_t placed(int64_t first, bool down) const;
    int window() const;
    int lag() const;

    double rate_;
    size_t stepSamples_, sinceStep_ = 0;
    double dot_ = 0.06;
    double faintestMark_ = 0;
    bool flutter_ = false;
    bool fading_ = false;
    size_t filterLength_ = 1;
    int unitSteps_ = 30;
    int maxMark_ = 0, maxSpace_ = 0;
    std::vector<double> markPrior_, spacePrior_;  // log probability of each duration in steps
    double longSpacePrior_ = 0;
    std::vector<double> coherentMarkPrior_, coherentSpacePrior_;  // the same, for coherent steps
    void planPriors(double spread, double cost, std::vector<double>& mark, std::vector<double>& space) const;

    // Envelope steps waiting for the look ahead the local level needs.
    std::deque<Step> ahead_;
    std::deque<std::pair<int64_t, double>> peaks_;  // the sliding maximum: step index, envelope
    int64_t taken_ = 0;  // steps taken in
    int64_t scored_ = 0;  // steps scored by the trellis

    // The trellis, a ring of steps indexed by step number.
    std::vector<double> cumMark_, bestMark_, bestSpace_;
    std::vector<int32_t> markLength_, spaceLength_;
    std::vector<double> spaceLessCum_;  // the best space ending at a step, less the marks' evidence so far
    std::vector<int64_t> at_;
    std::vector<float> envelope_, top_, noise_;  // each step's envelope, local top and noise
    std::vector<std::complex<float>> means_;  // each step's matched filter output
    double longSpace_ = 0;
    int64_t longSpaceFrom_ = 0;
    InPhase inPhase_;  // the step being taken's
    std::complex<float> mean_;  // the same
    std::vector<uint8_t> coherent_;  // each step weighed coherently
    double longMark_ = 0;  // the best mark longer than the longest searched, ending now
    int64_t longMarkFrom_ = 0;
    int64_t start_ = 0;  // the first step of this trellis
    int64_t committed_ = 0;  // steps decided
    bool committedDown_ = false;
};

}  // namespace dsp
