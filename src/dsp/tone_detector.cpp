#include "dsp/tone_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

namespace {

constexpr double minDot = 0.025, maxDot = 0.300;  // 48 WPM to 4 WPM
constexpr double startDot = 0.030;                // wide enough for 40 WPM until the speed is heard
// The running mean is a little shorter than a dot: a dot then reaches the tone's full amplitude,
// so the lengths heard stay true (a filter longer than the dot would lengthen every dot it hears
// and, matched to those, grow on); the price is 0.5 dB of noise.
constexpr double matchedShare = 0.88;
// The top of a mark's envelope stands above the tone by about a noise sigma: its square by this
// many noise powers (measured).
constexpr double peakNoise = 2.0;
// Decimated samples taken at a time: the decimation works on blocks, the rest sample by sample.
constexpr size_t chunk = 4096;
// While the line is behind (the backlog heard), silences longer than this are shortened to it:
// longer than any word space.
constexpr double longGapSeconds = 1.0, longGapDots = 10;
// How far the noise raises the top of a mark's envelope, in noise sigmas (measured).
constexpr double risingBias = 0.5, fallingBias = 1.2;
// The weakest mark of a station, as a share of its recent marks' tops: steady, and fading (when
// the tops swing from mark to mark by more than steadySwingDb beyond the noise's own swing, about
// noiseSwingDb times the noise over the signal, up to fadingSwingDb).
constexpr double steadyShare = 0.8, fadingShare = 0.1;
constexpr double noiseSwingDb = 10, steadySwingDb = 0.5, fadingSwingDb = 2.0;
// How long after the marks' tops last swung the detection stays noncoherent.
constexpr double unsteadySeconds = 4;
// The audio kept while the tone is searched for.
constexpr double backlogSeconds = 10;

double alpha(double seconds, double rate) { return 1.0 / std::max(1.0, seconds * rate); }

double firstDot(const ToneDetectorSettings& s) {
    return s.bandwidthHz > 0 ? std::clamp(1.0 / s.bandwidthHz, 0.002, maxDot) : startDot;
}

// A fixed bandwidth is the mean's own; one matched to the speed is a little shorter than a dot.
size_t firstLength(const ToneDetectorSettings& s, double rate) {
    return std::max<size_t>(1, size_t(std::lround(firstDot(s) * rate * (s.bandwidthHz > 0 ? 1 : matchedShare))));
}

}  // namespace

ToneDetector::ToneDetector(const ToneDetectorSettings& settings)
    : settings_(settings), decimator_(settings.sampleRate, std::max(Decimator::searchKeptHz, settings.toneHz + 200)),
      rate_(decimator_.outputRate()),
      dotSeconds_(firstDot(settings)), unitSeconds_(startDot), dots_(startDot, minDot, maxDot),
      blanker_(rate_), envelope_(rate_, maxDot, firstLength(settings, rate_)),
      speed_(rate_, maxDot, firstLength(settings, rate_), startDot, minDot), flutter_(rate_),
      floor_(rate_, maxDot, firstLength(settings, rate_), dotSeconds_), slicer_(rate_, firstLength(settings, rate_)),
      keying_(rate_), coherent_(rate_, keying_.stepSamples()),
      line_(0) {
    keying_.setUnit(unitSeconds_, envelope_.length());
    line_.setDelay(std::max(keying_.budget(), keying_.latency()) + int64_t(blanker_.delay()));
    unfilled_ = envelope_.length() + blanker_.delay();
    if (settings.toneHz > 0) {
        setTone(settings.toneHz, true);
    } else {
        search_ = std::make_unique<ToneSearch>(rate_);
    }
}

void ToneDetector::reset() {
    decimator_.reset();
    samplesIn_ = 0;
    power_ = 0;
    toneHz_ = reportedToneHz_ = 0;
    toneVersion_ = 0;
    dotSeconds_ = firstDot(settings_);
    unitSeconds_ = startDot;
    dots_.reset();
    blanker_.reset();
    envelope_.reset();
    coherent_.reset();
    speed_.reset();
    speed_.follow(envelope_.length(), startDot);
    flutter_.reset();
    floor_.reset();
    slicer_.reset();
    keying_.reset();
    decided_.clear();
    line_.reset();
    keying_.setUnit(unitSeconds_, envelope_.length());
    line_.setDelay(std::max(keying_.budget(), keying_.latency()) + int64_t(blanker_.delay()));
    unfilled_ = envelope_.length() + blanker_.delay();
    clock_ = detectAt_ = 0;
    unsteadyUntil_ = 0;
    pushedDown_ = false;
    backlog_.clear();
    backlogStart_ = 0;
    if (search_) {
        search_->reset();
    } else {
        setTone(settings_.toneHz, true);
    }
}

double ToneDetector::bandwidthHz() const { return rate_ / double(envelope_.length()); }

double ToneDetector::levelDb() const { return 10 * std::log10(std::max(power_, 1e-12)); }

double ToneDetector::snrDb() const {
    const double markLevel = slicer_.markLevel(), noise = floor_.noise();
    if (!floor_.known() || markLevel == 0) return 0;
    // The noise envelope's mean is sigma * sqrt(pi) / 2 (Rayleigh); the top of a mark is the
    // tone's amplitude raised by the noise on it.
    const double sigma2 = 4 * noise * noise / std::numbers::pi;
    const double tone2 = std::max(markLevel * markLevel - peakNoise * sigma2, sigma2 * 1e-2);
    return 10 * std::log10(tone2 / sigma2 * bandwidthHz() / 3000);
}

void ToneDetector::process(const float* samples, size_t count) {
    // The level: the mean square of each block, into a mean of about a second.
    if (count > 0) {
        float sums[4] = {0, 0, 0, 0};
        size_t i = 0;
        for (; i + 4 <= count; i += 4)
            for (size_t k = 0; k < 4; ++k) sums[k] += samples[i + k] * samples[i + k];
        for (; i < count; ++i) sums[0] += samples[i] * samples[i];
        const double mean = (double(sums[0]) + sums[1] + sums[2] + sums[3]) / double(count);
        const double keep = std::pow(1 - alpha(1.0, settings_.sampleRate), double(count));
        power_ = keep * power_ + (1 - keep) * mean;
    }
    float out[chunk];
    for (size_t at = 0; at < count; at += chunk) {
        const size_t made = decimator_.execute(samples + at, std::min(chunk, count - at), out);
        for (size_t i = 0; i < made; ++i) decimated(out[i]);
    }
    samplesIn_ += count;
    playLine();
}

void ToneDetector::idle(size_t count) {
    const double perSample = rate_ / settings_.sampleRate;
    const auto before = int64_t(double(samplesIn_) * perSample);
    samplesIn_ += count;
    const int64_t made = int64_t(double(samplesIn_) * perSample) - before;
    clock_ += made;
    detectAt_ += made;
    // The audio has ended: what the keying decoder still weighs is decided now.
    keying_.flush(decided_);
    placeDecided();
    playLine();
}

void ToneDetector::playLine() {
    line_.execute(clock_, int64_t(std::max(longGapSeconds, longGapDots * dotSeconds_) * rate_));
}

void ToneDetector::decimated(float y) {
    ++clock_;
    if (search_) {
        const bool searching = toneHz_ == 0;
        if (searching) {
            if (backlog_.size() >= size_t(backlogSeconds * rate_)) {
                const size_t drop = backlog_.size() / 4;
                backlog_.erase(backlog_.begin(), backlog_.begin() + long(drop));
                backlogStart_ += int64_t(drop);
            }
            if (backlog_.empty()) backlogStart_ = clock_ - 1;
            backlog_.push_back(y);
        }
        const ToneSearch::Retune retune = search_->execute(y);
        if (retune.followedHz) setTone(*retune.followedHz, false);
        if (retune.stationHz) setTone(*retune.stationHz, true);
        if (searching && toneHz_ > 0) {
            hearBacklog();
            return;
        }
    }
    if (toneHz_ > 0) {
        detectAt_ = clock_ - 1;
        detect(y);
    }
}

void ToneDetector::hearBacklog() {
    // The tone was found in audio already heard: the detector hears it now, and the line goes
    // back to where it began.
    line_.fallBackTo(backlogStart_, clock_);
    std::vector<float> kept;
    kept.swap(backlog_);
    for (size_t i = 0; i < kept.size(); ++i) {
        detectAt_ = backlogStart_ + int64_t(i);
        detect(kept[i]);
    }
}

void ToneDetector::setTone(double hz, bool newStation) {
    toneHz_ = hz;
    envelope_.setTone(hz);
    speed_.setTone(hz);
    if (newStation) {
        // Another station: what was learnt of the last one's levels does not hold for it.
        floor_.restart();
        slicer_.restart();
        flutter_.reset();
        coherent_.restart();
        keying_.flush(decided_);
        placeDecided();
        if (pushedDown_) line_.push(detectAt_, pushedDown_ = false);
    }
    if (newStation || std::abs(hz - reportedToneHz_) >= 10) {
        reportedToneHz_ = hz;
        ++toneVersion_;
    }
}

void ToneDetector::setFilterLength(size_t length) {
    if (!envelope_.setLength(length)) return;
    floor_.setFilterLength(envelope_.length());
    slicer_.setFilterLength(envelope_.length());
    speed_.setMain(envelope_.length(), dotSeconds_);
}

void ToneDetector::detect(float y) {
    const float blanked = blanker_.execute(y);
    const double a = envelope_.execute(blanked);
    coherent_.execute(envelope_, slicer_.signal());
    const bool faster = speed_.execute(blanked, slicer_.markLevel(), floor_.known() ? floor_.noise() : 1.0);
    // Until the filter has filled, the envelope is its ramp up from nothing, not the noise.
    if (unfilled_ > 0) {
        --unfilled_;
        return;
    }
    const bool look = floor_.execute(a, slicer_.inSettledGap(), slicer_.established(floor_.noise()));
    // Until the floor is known (a third of a second after a tone is set) nothing is decided.
    if (!floor_.known()) return;
    // The slicer's decision still measures the signal level and finds the settled gaps the
    // floor is measured in; the key line is the keying decoder's.
    if (slicer_.execute(a, floor_.noise(), floor_.latelyTop(), look) == Slicer::Event::carrier) {
        keying_.flush(decided_);
        placeDecided();
        floor_.forgetGaps();
        return;
    }
    // In a fade the half filter's marks break up as often as they shorten: no faster sender then.
    if (faster && settings_.bandwidthHz == 0 && fading() < 0.5) fasterSender(speed_.dotSeconds());
    flutter_.execute(envelope_.mean(), floor_.noise());
    keying_.setUnit(unitSeconds_, envelope_.length());
    keying_.setFaintestMark(faintestMark());
    keying_.setFlutter(flutter_.fluttering());
    keying_.setFading(fading() >= 0.5);
    // Any swing of the marks' tops beyond the noise's own keeps the detection noncoherent for a
    // while: the in-phase weighing expects one amplitude, which a fade does not hold.
    if (!coherent_.steady()) unsteadyUntil_ = detectAt_ + int64_t(unsteadySeconds * rate_);
    // The in-phase box is summed only where the keying decoder takes a step.
    keying_.execute(a, floor_.noise(), detectAt_, decided_, keying_.stepsNext() ? inPhase() : KeyingDecoder::InPhase{},
                    envelope_.mean());
    if (!decided_.empty()) placeDecided();
}

double ToneDetector::fading() const {
    // How much the marks' tops swing from mark to mark beyond what the noise gives them: 0 on a
    // steady signal, 1 in a fade.
    const double level = slicer_.markLevel();
    if (level <= 0) return 0;
    const double excess = slicer_.swingDb() - noiseSwingDb * floor_.noise() / level;
    return std::clamp((excess - steadySwingDb) / (fadingSwingDb - steadySwingDb), 0.0, 1.0);
}

KeyingDecoder::InPhase ToneDetector::inPhase() const {
    // Coherent while the phase is held, on a steady signal: a fade's level moves faster than the
    // marks' amplitude is followed, and flutter holds no phase.
    if (!coherent_.locked() || detectAt_ < unsteadyUntil_ || flutter_.fluttering()) return {};
    return {true, coherent_.inPhase(envelope_), coherent_.amplitude(), coherent_.noiseVariance()};
}

double ToneDetector::faintestMark() const {
    // A steady station's marks are never much weaker than its last ones: 0.8 of their tops; in a
    // fade, a tenth.
    return slicer_.markLevel() * (steadyShare + fading() * (fadingShare - steadyShare));
}

void ToneDetector::placeDecided() {
    // The envelope of a running mean crosses the middle of each ramp half a filter after the
    // edge, which the blanker delays too.
    const auto half = int64_t(envelope_.length() / 2 + blanker_.delay());
    for (const KeyingDecoder::Edge& e : decided_) {
        const int64_t at = e.at - half;
        line_.push(at, e.down);
        pushedDown_ = e.down;
        if (e.down) {
            downAt_ = at;
        } else {
            markEnded(double(std::max<int64_t>(at - downAt_, 1)));
        }
    }
    decided_.clear();
    const int64_t delay = keying_.latency() + int64_t(blanker_.delay());
    if (delay > line_.delay()) line_.setDelay(delay);
}

void ToneDetector::fasterSender(double dotSeconds) {
    // The sender has sped up: the speed is learnt again from the faster dot.
    dots_.restartAt(dotSeconds);
    unitSeconds_ = dotSeconds_ = dots_.dotSeconds();
    floor_.setDot(dotSeconds_);
    setFilterLength(size_t(std::lround(dotSeconds_ * rate_ * matchedShare)));
    speed_.follow(envelope_.length(), dotSeconds_);
}

void ToneDetector::markEnded(double samples) {
    const double seconds = samples / rate_;
    if (seconds < 0.35 * double(envelope_.length()) / rate_) return;  // a flicker, not a mark
    if (!dots_.execute(seconds)) return;
    // The keying decoder expects the sender's unit whatever the filter; a filter of a given
    // bandwidth stays as it is.
    unitSeconds_ = dots_.dotSeconds();
    if (settings_.bandwidthHz > 0) return;
    dotSeconds_ = dots_.dotSeconds();
    floor_.setDot(dotSeconds_);
    const auto length = size_t(std::lround(dotSeconds_ * rate_ * matchedShare));
    const size_t now = envelope_.length();
    if (std::abs(double(length) - double(now)) > 0.08 * double(now)) setFilterLength(length);
}

}  // namespace dsp
