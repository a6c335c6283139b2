// The decision on its own, fed the envelope a matched filter gives a keyed tone: marks and gaps
// keep their lengths, flickers and dips shorter than the filter are ignored, a carrier is let go,
// and the signal level follows the marks' tops.
#include "dsp/slicer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using dsp::Slicer;

constexpr double kRate = 4000;
constexpr size_t kLength = 200;  // the filter: 50 ms
constexpr size_t kUnit = 240;    // 20 WPM: 60 ms
constexpr double kNoise = 0.01, kTone = 0.5;

// The envelope of a keyed tone through a mean of kLength samples, as the envelope stage gives it:
// the tone mixed down to a steady level while the key is down, complex noise on it, and the
// magnitude of their running mean. Each edge becomes a ramp one length long, and the noise's
// envelope (a Rayleigh one, of mean kNoise) wanders as slowly as the filter lets it.
class Keying {
public:
    explicit Keying(uint32_t seed = 1) : rng_(seed), gauss_(0.0, kNoise * std::sqrt(2 * kLength / std::numbers::pi)) {}
    Keying& mark(size_t samples, double level = kTone) { return add(samples, level); }
    Keying& gap(size_t samples) { return add(samples, 0); }
    std::vector<double> envelope() {
        std::vector<double> e(key_.size());
        std::vector<std::complex<double>> x(key_.size());
        std::complex<double> inWindow = 0;
        for (size_t i = 0; i < key_.size(); ++i) {
            if (i >= noise_.size()) noise_.push_back({gauss_(rng_), gauss_(rng_)});
            x[i] = key_[i] + noise_[i];
            inWindow += x[i] - (i >= kLength ? x[i - kLength] : 0.0);
            e[i] = std::abs(inWindow) / kLength;
        }
        return e;
    }
    // Where each mark starts and ends, in samples.
    std::vector<std::pair<size_t, size_t>> marks() const { return marks_; }

private:
    Keying& add(size_t samples, double level) {
        if (level > 0) marks_.push_back({key_.size(), key_.size() + samples});
        key_.insert(key_.end(), samples, level);
        return *this;
    }
    std::mt19937 rng_;
    std::normal_distribution<double> gauss_;
    std::vector<std::complex<double>> noise_;  // kept, so the envelope of a longer keying begins the same
    std::vector<double> key_;
    std::vector<std::pair<size_t, size_t>> marks_;
};

struct Decided {
    std::vector<std::pair<size_t, size_t>> marks;  // key down and up, in samples
    std::vector<uint64_t> markSamples;            // as each markEnded said
    std::vector<size_t> carriers;
};

Decided decide(Slicer& s, const std::vector<double>& envelope, double latelyTop = 1.0, size_t from = 0) {
    Decided d;
    size_t down = 0;
    for (size_t i = 0; i < envelope.size(); ++i) {
        const bool was = s.keyDown();
        const Slicer::Event e = s.execute(envelope[i], kNoise, latelyTop, (from + i) % 4 == 0);
        if (!was && s.keyDown()) down = i;
        if (e == Slicer::Event::markEnded) {
            d.marks.push_back({down, i});
            d.markSamples.push_back(s.markSamples());
        }
        if (e == Slicer::Event::carrier) d.carriers.push_back(i);
    }
    return d;
}

// The signal level on the top of the last mark of a keying (it follows the marks, and fades in
// the gaps after them).
double levelOnTheLastMark(Keying& k) {
    const std::vector<double> e = k.envelope();
    const auto last = k.marks().back();
    Slicer s(kRate, kLength);
    decide(s, std::vector<double>(e.begin(), e.begin() + long(last.second)));
    return s.signal();
}

// A few words of Morse: dots, dashes, and the gaps between elements, letters and words, after
// "T T T" while the slicer learns the signal's level (before it, the one-unit gaps do not go
// below the threshold for long enough).
Keying text(uint32_t seed = 1) {
    Keying k(seed);
    k.gap(4 * kUnit);
    for (int t = 0; t < 3; ++t) k.mark(3 * kUnit).gap(7 * kUnit);
    for (int word = 0; word < 6; ++word) {
        for (int letter = 0; letter < 4; ++letter) {
            for (int element = 0; element < 3; ++element) {
                k.mark(((word + letter + element) % 2 ? 3 : 1) * kUnit);
                if (element < 2) k.gap(kUnit);
            }
            k.gap((letter < 3 ? 3 : 7) * kUnit);
        }
    }
    return k;
}

TEST(Slicer, MarksAndGapsKeepTheirLengths) {
    Keying k = text();
    Slicer s(kRate, kLength);
    const Decided d = decide(s, k.envelope());
    const auto sent = k.marks();
    ASSERT_EQ(d.marks.size(), sent.size());
    // From the fourth mark on the signal level is known: each mark is as long as sent and
    // starts a constant delay after it (the filter's length and the hold), give or take a tenth
    // of the filter for the start and a fifth for the length. (The straight ramps here make the
    // marks a tenth of the filter short; the shaped edges of real keying make up for it.)
    const double delay = double(d.marks[3].first) - double(sent[3].first);
    for (size_t m = 3; m < sent.size(); ++m) {
        SCOPED_TRACE(m);
        EXPECT_NEAR(double(d.marks[m].first) - double(sent[m].first), delay, 0.1 * kLength);
        EXPECT_NEAR(double(d.marks[m].second - d.marks[m].first), double(sent[m].second - sent[m].first),
                    0.2 * kLength);
        EXPECT_EQ(d.markSamples[m], d.marks[m].second - d.marks[m].first);
    }
    EXPECT_GT(delay, 0.5 * kLength);
    EXPECT_LT(delay, 1.5 * kLength);
    EXPECT_NEAR(levelOnTheLastMark(k), kTone + kNoise, 0.1 * kTone);
    EXPECT_NEAR(s.markLevel(), kTone + kNoise, 0.1 * kTone);
    EXPECT_TRUE(d.carriers.empty());
}

TEST(Slicer, FlickersAndDipsShorterThanTheHoldAreIgnored) {
    // Noise that lifts the envelope over the threshold in a gap, or drops it under in a dash, for
    // less than the filter lets a real mark or gap through: a quarter of its length. Twice its
    // length is a mark or a gap.
    struct Case {
        const char* what;
        size_t samples;
        bool inGap;
        size_t marksAfterText;
    };
    for (Case c : {Case{"flicker", kLength / 4, true, 1}, Case{"dip", kLength / 4, false, 1},
                   Case{"short mark", 2 * kLength, true, 2}, Case{"short gap", 2 * kLength, false, 2}}) {
        SCOPED_TRACE(c.what);
        Keying k = text();
        const size_t textEnd = k.envelope().size();
        k.gap(20 * kUnit).mark(6 * kUnit).gap(10 * kUnit);
        std::vector<double> e = k.envelope();
        const size_t dash = k.marks().back().first;
        const size_t at = c.inGap ? textEnd + 10 * kUnit : dash + 3 * kUnit;
        std::fill(e.begin() + long(at), e.begin() + long(at + c.samples), c.inGap ? kTone + kNoise : kNoise);
        Slicer s(kRate, kLength);
        const Decided d = decide(s, e);
        EXPECT_EQ(d.marks.size(), text().marks().size() + c.marksAfterText);
    }
}

TEST(Slicer, ThresholdsHaveHysteresis) {
    // Between the thresholds (at 0.35 and 0.55 of the way from the noise to the signal), for a
    // quarter of a second: the key stays as it was.
    for (bool fromDown : {false, true}) {
        SCOPED_TRACE(fromDown);
        Keying k = text();
        k.gap(10 * kUnit);
        if (fromDown) k.mark(kUnit);
        Slicer s(kRate, kLength);
        decide(s, k.envelope());
        EXPECT_EQ(s.keyDown(), fromDown);
        const double between = kNoise + 0.45 * (s.signal() - kNoise);
        const Decided d = decide(s, std::vector<double>(size_t(kRate / 4), between));
        EXPECT_EQ(s.keyDown(), fromDown);
        EXPECT_TRUE(d.marks.empty());
    }
}

TEST(Slicer, ACarrierIsLetGoAfterThreeSeconds) {
    Keying k = text();
    k.gap(10 * kUnit).mark(size_t(5 * kRate));
    const size_t carrierFrom = k.marks().back().first;
    Slicer s(kRate, kLength);
    const Decided d = decide(s, k.envelope());
    ASSERT_FALSE(d.carriers.empty());
    EXPECT_NEAR(double(d.carriers[0] - carrierFrom), 3 * kRate + kLength, 0.2 * kLength);
    // No mark was reported for it, and the levels start again from what the envelope is now.
    EXPECT_EQ(std::count_if(d.marks.begin(), d.marks.end(), [&](auto m) { return m.second <= d.carriers[0]; }),
              long(text().marks().size()));
    Slicer again(kRate, kLength);
    std::vector<double> e = k.envelope();
    e.resize(d.carriers[0] + 1);
    decide(again, e);
    EXPECT_FALSE(again.keyDown());
    EXPECT_EQ(again.signal(), 0.0);
    EXPECT_EQ(again.markLevel(), 0.0);
}

TEST(Slicer, TheSignalLevelFollowsTheEnvelopeDownAndFadesInLongGaps) {
    Keying k = text();
    ASSERT_NEAR(levelOnTheLastMark(k), kTone + kNoise, 0.1 * kTone);
    Slicer s(kRate, kLength);
    decide(s, k.envelope());
    const double learnt = s.signal();
    // Three seconds without a mark: a station gone quiet stops holding the threshold up.
    Keying quiet(2);
    quiet.gap(size_t(3 * kRate));
    decide(s, quiet.envelope());
    EXPECT_NEAR(s.signal(), learnt * std::exp(-1.0), 0.02 * learnt);
    // The envelope has lately reached no more than a quarter of that: the level comes down to it.
    decide(s, std::vector<double>(1, kNoise), learnt / 4);
    EXPECT_NEAR(s.signal(), learnt / 4, 1e-4 * learnt);
}

TEST(Slicer, TheGapSettlesTwoFilterLengthsAfterTheKeyGoesUp) {
    Keying k(3);
    k.gap(4 * kUnit);
    for (int i = 0; i < 6; ++i) k.mark(kUnit).gap(kUnit);
    k.mark(3 * kUnit).gap(10 * kUnit);
    const std::vector<double> e = k.envelope();
    Slicer s(kRate, kLength);
    size_t up = 0, settled = 0;
    for (size_t i = 0; i < e.size(); ++i) {
        const bool was = s.keyDown();
        s.execute(e[i], kNoise, 1.0, i % 4 == 0);
        if (s.keyDown()) {
            EXPECT_FALSE(s.inSettledGap()) << i;
        }
        if (was && !s.keyDown()) up = i, settled = 0;
        if (!s.keyDown() && s.inSettledGap() && settled == 0 && up > 0) settled = i;
    }
    EXPECT_EQ(settled - up, 2 * kLength);
}

TEST(Slicer, ARestartForgetsTheStationAndAResetEverything) {
    Keying k = text();
    const std::vector<double> e = k.envelope();
    Slicer s(kRate, kLength), fresh(kRate, kLength);
    std::vector<double> toDown(e.begin(), e.begin() + long(k.marks()[5].first + 2 * kLength));
    decide(s, toDown);
    ASSERT_TRUE(s.keyDown());
    s.restart();
    EXPECT_FALSE(s.keyDown());
    EXPECT_EQ(s.signal(), 0.0);
    EXPECT_EQ(s.markLevel(), 0.0);

    s.setFilterLength(120);
    s.reset();
    const Decided a = decide(s, e), b = decide(fresh, e);
    EXPECT_EQ(a.marks, b.marks);
    EXPECT_EQ(s.signal(), fresh.signal());
}

}  // namespace
