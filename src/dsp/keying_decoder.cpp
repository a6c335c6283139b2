#include "dsp/keying_decoder.h"

#include "dsp/coherent_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace dsp {

namespace {

constexpr double stepSeconds = 0.002;
// The trellis remembers this many steps: the longest segments searched at the slowest speed
// (10 units of 0.3 s) and the lag, with room to spare; a power of two.
constexpr size_t ringSteps = 4096;
static_assert((ringSteps & (ringSteps - 1)) == 0);
// Durations searched, in units: marks up to 7 (a dash of a sender half as fast as the unit),
// spaces up to 10, and any longer space as one of 10.
constexpr double longestMark = 7, longestSpace = 10;
// The local signal level is the highest envelope this many units either side (and half a filter).
constexpr double levelUnits = 0.5;
// The decision is made this long after the audio (7 units at 20 WPM, 2 at 8 WPM), and never
// less than this long after the look ahead (slower than about 6 WPM the whole delay then grows).
constexpr double latencySeconds = 0.55, shortestLag = 0.05;
// A fade: within a unit and a half of the local top the tone may be down to a tenth of it, each
// step paying for how far below the top it is (a log-uniform prior, weighed by fadeCost).
constexpr double deepestFade = 0.5, fadeCost = 1.0;
// The tone's local level is never taken as less than this many noise means: weaker than that
// the envelope is noise.
constexpr double weakestSignal = 2.5;
// A tone of -70 dB full scale (as the mixer's output, half the tone's amplitude) is silence.
constexpr double silence = 1.6e-4;
// The noise is never taken as more than 60 dB under the tone: a clean tone over digital silence
// (a loopback, an edited recording) has no noise at all, and evidence scaled by a zero noise
// swamps in rounding both the priors and the steps' differences.
constexpr double cleanestPower = 1e-6;
// Nor is a tone in a fade taken as weaker than this many noise means: a weak signal's fade cannot
// be told from a space.
constexpr double faintest = 6.0;
// What each mark and each space costs beyond its duration's density: the evidence a noise peak
// must bring to be a mark (with the space after it, twice this).
constexpr double segmentCost = 2.0;
// In flutter: a step's evidence is flutterGain times the logarithm of its power over
// flutterShare of the local top's (and never under flutterNoise noise powers), within
// +-flutterCap; chosen on the bench's flutter files.
constexpr double flutterShare = 0.07, flutterNoise = 4.0, flutterGain = 3.0, flutterCap = 30.0;
// In flutter an edge is placed this many filter lengths inside the step the search moved the key
// in: the search's threshold lies low on the ramps, where a mark's envelope begins and ends.
constexpr double flutterInside = 0.2;
// An edge's ramp is measured against its own plateau when that is under this share of the
// local top.
constexpr double ownLevelShare = 0.85;
// When weighed coherently: the spread of the marks' and short spaces' lengths (log-normal), and
// what each segment costs (the boxes' evidence is sharper, and a noise burst must bring more).
constexpr double coherentSpread = 0.15;
constexpr double coherentSegmentCost = 3.5;
// In a fade, a space of up to nullUnits whose marks' phases (nullInside filter lengths inside
// each, where the filter holds the mark alone) differ by more than nullTurn radians costs
// nullCost more, where both stand above nullPhaseNoise noise means (chosen on the bench's
// "poor" files: through a null the phase turns by about half a turn, across a keyed space by
// what the fade turns it in a unit, a few tenths).
constexpr double nullUnits = 1.3, nullInside = 0.5, nullTurn = 2.0, nullCost = 30.0, nullPhaseNoise = 1.5;
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

double logI0(double x) {
    if (x <= 2) {
        const double q = x * x / 4;
        return std::log1p(q + q * q / 4 + q * q * q / 36);
    }
    return x - 0.5 * std::log(2 * std::numbers::pi * x) + std::log1p(1 / (8 * x) + 9 / (128 * x * x));
}

// Log-normal densities of the durations, in units, mixed.
struct Component {
    double weight, units, spread;
};
double mixture(double u, std::initializer_list<Component> parts) {
    double p = 0;
    for (const Component& c : parts) {
        const double z = (std::log(u) - std::log(c.units)) / c.spread;
        p += c.weight * std::exp(-0.5 * z * z) / (u * c.spread);
    }
    return p;
}

}  // namespace

KeyingDecoder::KeyingDecoder(double sampleRate)
    : rate_(sampleRate), stepSamples_(std::max<size_t>(1, size_t(std::lround(stepSeconds * sampleRate)))),
      cumMark_(ringSteps), bestMark_(ringSteps), bestSpace_(ringSteps), markLength_(ringSteps),
      spaceLength_(ringSteps), spaceLessCum_(ringSteps), at_(ringSteps),
      envelope_(ringSteps), top_(ringSteps), noise_(ringSteps), means_(ringSteps), coherent_(ringSteps) {
    plan();
    reset();
}

void KeyingDecoder::setUnit(double dotSeconds, size_t filterLength) {
    filterLength_ = std::max<size_t>(1, filterLength);
    const int steps = std::max(2, int(std::lround(dotSeconds * rate_ / double(stepSamples_))));
    dot_ = dotSeconds;
    if (steps != unitSteps_) {
        unitSteps_ = steps;
        plan();
    }
}

void KeyingDecoder::plan() {
    maxMark_ = std::max(3, int(std::ceil(longestMark * unitSteps_)));
    maxSpace_ = std::max(3, int(std::ceil(longestSpace * unitSteps_)));
    // The trellis must reach back over the longest segments, the lag and the look ahead.
    const int room = int(ringSteps) - 8 - lag() - window();
    maxMark_ = std::min(maxMark_, room / 2);
    maxSpace_ = std::min(maxSpace_, room / 2);
    planPriors(0.3, segmentCost, markPrior_, spacePrior_);
    // Coherent boxes weigh every few milliseconds on their own, so a noise burst a third of a
    // unit long can outweigh the loose durations the envelope's dot-long filter needs: the
    // elements' lengths are held closer to the unit.
    planPriors(coherentSpread, coherentSegmentCost, coherentMarkPrior_, coherentSpacePrior_);
    // Longer silences all cost what the longest searched does.
    longSpacePrior_ = spacePrior_[size_t(maxSpace_)];
}

void KeyingDecoder::planPriors(double spread, double cost, std::vector<double>& mark, std::vector<double>& space) const {
    const double unit = unitSteps_;
    mark.assign(size_t(maxMark_) + 1, minusInfinity);
    space.assign(size_t(maxSpace_) + 1, minusInfinity);
    // Log densities in units, not probabilities of each step: the envelope cannot say where
    // within a step an edge was, so a segment's cost does not grow with the resolution. Marks
    // and spaces of one and three units spread by `spread`, word spaces always by 0.35.
    for (int d = 1; d <= maxMark_; ++d)
        mark[size_t(d)] = std::log(std::max(mixture(d / unit, {{0.5, 1, spread}, {0.5, 3, spread}}), 1e-300)) - cost;
    for (int d = 1; d <= maxSpace_; ++d)
        space[size_t(d)] =
            std::log(std::max(mixture(d / unit, {{0.45, 1, spread}, {0.35, 3, spread}, {0.2, 7, 0.35}}), 1e-300)) - cost;
}

int KeyingDecoder::window() const {
    return int(std::lround(levelUnits * unitSteps_ + double(filterLength_) / (2.0 * double(stepSamples_))));
}

int KeyingDecoder::lag() const {
    // The decisions, look ahead and edge placing included, are made a fixed time after the audio
    // whatever the speed, so the line's delay never has to grow (which would stretch a gap).
    const auto budget = int64_t(std::lround(latencySeconds * rate_)) - int64_t(3 * filterLength_ / 2);
    const int64_t steps = budget / int64_t(stepSamples_) - 2 - window();
    return int(std::max<int64_t>(steps, int64_t(std::lround(shortestLag * rate_ / double(stepSamples_)))));
}

int64_t KeyingDecoder::budget() const { return int64_t(std::lround(latencySeconds * rate_)); }

int64_t KeyingDecoder::latency() const {
    // An edge is placed up to a filter length before the step decided (see placed()).
    return int64_t(lag() + window() + 2) * int64_t(stepSamples_) + int64_t(3 * filterLength_ / 2);
}

void KeyingDecoder::reset() {
    ahead_.clear();
    peaks_.clear();
    taken_ = scored_ = start_ = committed_ = 0;
    sinceStep_ = 0;
    longSpace_ = 0;
    longSpaceFrom_ = -1;
    longMark_ = minusInfinity;
    longMarkFrom_ = -1;
    committedDown_ = false;
    faintestMark_ = 0;
    flutter_ = fading_ = false;
}

void KeyingDecoder::step(double envelope, double noise, int64_t at, std::vector<Edge>& edges) {
    const int64_t index = taken_++;
    ahead_.push_back({at, envelope, noise, inPhase_, mean_});
    while (!peaks_.empty() && peaks_.back().second <= envelope) peaks_.pop_back();
    peaks_.emplace_back(index, envelope);
    // Score each step once the envelope a window after it is in.
    while (scored_ + window() <= index && !ahead_.empty()) scoreStep(edges);
}

void KeyingDecoder::scoreStep(std::vector<Edge>& edges) {
    const int64_t t = scored_++;
    const Step s = ahead_.front();
    ahead_.pop_front();
    while (!peaks_.empty() && peaks_.front().first < t - window()) peaks_.pop_front();
    const double top = peaks_.empty() ? s.envelope : std::max(peaks_.front().second, s.envelope);

    // What this step says: the tone at some level between the local top and a deep fade under
    // it, at its likeliest, against the noise alone.
    const double level = std::max({top, weakestSignal * s.noise, silence, faintestMark_});
    const double noisePower = std::max(4 * s.noise * s.noise / std::numbers::pi, cleanestPower * level * level);
    double llr;
    if (flutter_) {
        // A fluttering mark's power is spread exponentially about its mean (Rayleigh), so a
        // step says only how far its power stands above or below a low share of the local top,
        // in logarithms: a deep dip within a mark costs little more than a shallow one.
        const double threshold = std::max(flutterShare * level * level, flutterNoise * noisePower);
        llr = std::clamp(flutterGain * std::log(std::max(s.envelope * s.envelope, 1e-30) / threshold), -flutterCap,
                         flutterCap);
    } else {
        const double a = std::clamp(s.envelope, std::min(level, std::max(deepestFade * level, faintest * s.noise)), level);
        llr = -a * a / noisePower + logI0(2 * a * s.envelope / noisePower) - fadeCost * std::log(level / a);
    }
    const double weight = double(stepSamples_) / double(filterLength_);

    const size_t here = size_t(t) & (ringSteps - 1);
    auto idx = [](int64_t k) { return size_t(k) & (ringSteps - 1); };
    at_[here] = s.at;
    envelope_[here] = float(s.envelope);
    top_[here] = float(top);
    noise_[here] = float(s.noise);
    means_[here] = s.mean;
    const double cumBefore = t > start_ ? cumMark_[idx(t - 1)] : 0.0;
    coherent_[here] = s.inPhase.locked;
    const double evidence = s.inPhase.locked ? coherentEvidence(s, here) : weight * llr;
    const std::vector<double>& markPrior = s.inPhase.locked ? coherentMarkPrior_ : markPrior_;
    const std::vector<double>& spacePrior = s.inPhase.locked ? coherentSpacePrior_ : spacePrior_;
    cumMark_[here] = cumBefore + evidence;

    // The space before the first mark, from the trellis's start.
    auto spaceEnding = [&](int64_t k) { return k < start_ ? 0.0 : bestSpace_[idx(k)]; };
    auto cumAt = [&](int64_t k) { return k < start_ ? 0.0 : cumMark_[idx(k)]; };

    // A space ending here, after a mark ending d steps before.
    double bestS = minusInfinity;
    int32_t lenS = 0;
    const int spaces = int(std::min<int64_t>(maxSpace_, t - start_));
    // In a fade the tone's phase turns slowly, except through a null, where it jumps by about
    // half a turn: a short space between marks whose phases, half a filter inside each, differ
    // by more than nullTurn is likelier a null within one mark than the key lifted.
    const int inside = std::min(int(ahead_.size()) - 1, int(nullInside * double(filterLength_) / double(stepSamples_)));
    const bool nullCheck = fading_ && !flutter_ && !s.inPhase.locked && inside >= 0 &&
                           double(std::abs(ahead_[size_t(inside)].mean)) > nullPhaseNoise * ahead_.front().noise;
    const std::complex<float> after = nullCheck ? ahead_[size_t(inside)].mean : std::complex<float>();
    const int nullSpaces = nullCheck ? std::min(spaces, int(nullUnits * unitSteps_)) : 0;
    for (int d = 1; d <= spaces; ++d) {
        double v = bestMark_[idx(t - d)] + spacePrior[size_t(d)];
        if (d <= nullSpaces && t - d - inside >= start_) {
            const std::complex<float> before = means_[idx(t - d - inside)];
            if (double(std::abs(before)) > nullPhaseNoise * double(noise_[idx(t - d)]) &&
                std::abs(std::arg(after * std::conj(before))) > nullTurn)
                v -= nullCost;
        }
        if (v > bestS) {
            bestS = v;
            lenS = d;
        }
    }
    const int64_t longFrom = t - maxSpace_ - 1;
    if (longFrom >= start_ && bestMark_[idx(longFrom)] + longSpacePrior_ > longSpace_) {
        longSpace_ = bestMark_[idx(longFrom)] + longSpacePrior_;
        longSpaceFrom_ = longFrom;
    }
    if (longSpace_ >= bestS) {
        bestS = longSpace_;
        lenS = int32_t(t - longSpaceFrom_);
    }
    bestSpace_[here] = bestS;
    spaceLength_[here] = lenS;
    spaceLessCum_[here] = bestS - cumMark_[here];

    // A mark ending here, after a space ending d steps before; or one longer than any searched
    // (a slow sender's dash while the unit is still being learnt), which costs what the longest
    // does.
    double bestM = minusInfinity;
    int32_t lenM = 0;
    const int64_t longMarkFrom = t - maxMark_ - 1;
    if (longMark_ > minusInfinity) longMark_ += evidence;
    if (longMarkFrom >= start_ - 1) {
        const double v = spaceEnding(longMarkFrom) + cumMark_[here] - cumAt(longMarkFrom) + markPrior[size_t(maxMark_)];
        if (v > longMark_) {
            longMark_ = v;
            longMarkFrom_ = longMarkFrom;
        }
    }
    if (longMark_ > minusInfinity) {
        bestM = longMark_;
        lenM = int32_t(t - longMarkFrom_);
    }
    // A space ending before the trellis's start (the silence before it) scores 0.
    const int marks = int(std::min<int64_t>(maxMark_, t - start_ + 1));
    double bestEarlier = minusInfinity;
    int32_t lenEarlier = 0;
    for (int d = 1; d <= marks; ++d) {
        const double v = (t - d >= start_ ? spaceLessCum_[idx(t - d)] : 0.0) + markPrior[size_t(d)];
        if (v > bestEarlier) {
            bestEarlier = v;
            lenEarlier = d;
        }
    }
    if (lenEarlier > 0 && bestEarlier + cumMark_[here] > bestM) {
        bestM = bestEarlier + cumMark_[here];
        lenM = lenEarlier;
    }
    bestMark_[here] = bestM;
    markLength_[here] = lenM;

    commitTo(t - lag(), edges);
}

double KeyingDecoder::coherentEvidence(const Step& s, size_t here) {
    // The box holds a step of samples: its in-phase mean is all they say, Gaussian about the
    // marks' amplitude or about zero. Its ramps are crossed where the in-phase is half that (the
    // amplitude its top, no noise under it).
    const double variance =
        std::max({s.inPhase.variance, cleanestPower * s.inPhase.amplitude * s.inPhase.amplitude, 1e-30});
    envelope_[here] = float(s.inPhase.value);
    top_[here] = float(s.inPhase.amplitude);
    noise_[here] = 0;
    return CoherentDetector::evidence(s.inPhase.value, s.inPhase.amplitude, variance);
}

void KeyingDecoder::commitTo(int64_t upTo, std::vector<Edge>& edges) {
    const int64_t t = scored_ - 1;
    upTo = std::min(upTo, t);
    if (upTo <= committed_ - 1 || t < start_) return;
    // Back along the best path from now to what is decided already.
    struct Segment {
        int64_t from;
        bool mark;
    };
    std::vector<Segment> path;
    bool mark = bestMark_[size_t(t) & (ringSteps - 1)] > bestSpace_[size_t(t) & (ringSteps - 1)];
    int64_t pos = t;
    while (pos >= committed_ && pos >= start_) {
        const size_t i = size_t(pos) & (ringSteps - 1);
        const int64_t length = mark ? markLength_[i] : spaceLength_[i];
        const int64_t from = std::max<int64_t>(pos - std::max<int64_t>(length, 1) + 1, start_);
        path.push_back({from, mark});
        pos = from - 1;
        mark = !mark;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const int64_t first = std::max(it->from, committed_);
        if (first > upTo) break;
        if (it->mark != committedDown_) {
            committedDown_ = it->mark;
            edges.push_back({placed(first, committedDown_), committedDown_});
        }
    }
    committed_ = upTo + 1;
}

int64_t KeyingDecoder::placed(int64_t first, bool down) const {
    // The search says which step the key moved in; where, the envelope's crossing of the middle
    // between the noise and the local top says better (the search, which forgives a fade, lets a
    // mark run on down its ramps): the crossing nearest within a filter length, between steps.
    auto idx = [](int64_t k) { return size_t(k) & (ringSteps - 1); };
    // A coherent step's box is the mark's own evidence: the key moved where the box begins.
    if (coherent_[idx(first)]) return at_[idx(first)] - int64_t(stepSamples_ / 2);
    // In flutter the envelope crosses its middle within the marks too: the edge is the step's,
    // moved inside the mark by what the search's low threshold adds to it.
    if (flutter_)
        return at_[idx(first)] - int64_t(stepSamples_ / 2) +
               int64_t(std::lround((down ? 1 : -1) * flutterInside * double(filterLength_)));
    const int64_t reach = int64_t(filterLength_ / stepSamples_) + 1;
    const int64_t newest = scored_ - 1;
    // In a fade the local top may come from a stronger part of the window than the mark at this
    // edge, whose ramp would then cross the middle late (down) or early (up), stretching the gap:
    // where the edge's own plateau (the highest envelope a filter inside the mark) lies well
    // under the top, the middle is taken from it. (On a steady signal the two differ by the
    // noise alone, and the top is the better measure.)
    double plateau = 0;
    for (int64_t k = std::max(down ? first : first - reach, start_); k <= std::min(down ? first + reach : first, newest); ++k)
        plateau = std::max(plateau, double(envelope_[idx(k)]));
    auto middle = [&](int64_t k) {
        const double noise = noise_[idx(k)], top = top_[idx(k)];
        return 0.5 * (noise + (fading_ && plateau < ownLevelShare * top ? plateau : top));
    };
    double best = -1;
    int64_t bestDistance = reach + 1;
    for (int64_t k = std::max(first - reach, start_ + 1); k <= std::min(first + reach, newest); ++k) {
        const double before = envelope_[idx(k - 1)] - middle(k - 1), after = envelope_[idx(k)] - middle(k);
        const bool crosses = down ? before < 0 && after >= 0 : before >= 0 && after < 0;
        if (!crosses || std::abs(k - first) >= bestDistance) continue;
        bestDistance = std::abs(k - first);
        const double share = before / (before - after);
        best = double(at_[idx(k - 1)]) + share * double(at_[idx(k)] - at_[idx(k - 1)]);
    }
    if (best < 0) return at_[idx(first)] - int64_t(stepSamples_ / 2);
    return int64_t(std::lround(best));
}

void KeyingDecoder::flush(std::vector<Edge>& edges) {
    // Everything waiting for its look ahead is scored with what there is.
    while (!ahead_.empty()) scoreStep(edges);
    if (scored_ > start_) commitTo(scored_ - 1, edges);
    if (committedDown_) {
        committedDown_ = false;
        const int64_t last = scored_ > start_ ? at_[size_t(scored_ - 1) & (ringSteps - 1)] : 0;
        edges.push_back({last + int64_t(stepSamples_ / 2), false});
    }
    // Afresh: a new trellis from the next step on.
    ahead_.clear();
    peaks_.clear();
    start_ = committed_ = scored_ = taken_;
    longSpace_ = 0;
    longSpaceFrom_ = start_ - 1;
    longMark_ = minusInfinity;
    longMarkFrom_ = start_ - 1;
}

}  // namespace dsp
