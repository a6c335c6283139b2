// The tone detector, its stages composed, keeps its promises: true keying at any rate and speed,
// the tone found and followed, no marks from noise, silence or clipping, fading and gain changes
// ridden out, whatever blocks the audio comes in.
#include "dsp/tone_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "support/cw_audio.h"

namespace {

using cwaudio::KeyInterval;
using dsp::ToneDetector;
using dsp::ToneDetectorSettings;

struct Heard {
    std::vector<KeyInterval> marks;  // key-down intervals, seconds
    double toneHz = 0;
    uint64_t toneVersion = 0;
    double snrDb = 0, levelDb = 0, dotSeconds = 0, bandwidthHz = 0;
};

// Feeds the audio in blocks of about a millisecond and notes where the key went down and up,
// less the delay the line plays behind the audio at that moment (it follows the filter's length).
Heard hear(const std::vector<float>& samples, int rate, ToneDetectorSettings s = {}) {
    s.sampleRate = rate;
    ToneDetector d(s);
    Heard h;
    const size_t block = std::max<size_t>(1, size_t(rate / 1000));
    bool down = false;
    double since = 0;
    auto note = [&](double end) {
        const double t = end - d.lineDelaySeconds();
        if (d.keyDown() != down) {
            if (down) h.marks.push_back({since, t, true});
            down = d.keyDown();
            since = t;
        }
    };
    for (size_t at = 0; at < samples.size(); at += block) {
        const size_t n = std::min(block, samples.size() - at);
        d.process(samples.data() + at, n);
        note(double(at + n) / rate);
    }
    // The line plays on after the audio for as long as it lags.
    for (size_t at = samples.size(); at < samples.size() + size_t(rate); at += block) {
        d.idle(block);
        note(double(at + block) / rate);
    }
    h.toneHz = d.toneHz();
    h.toneVersion = d.toneVersion();
    h.snrDb = d.snrDb();
    h.levelDb = d.levelDb();
    h.dotSeconds = d.dotSeconds();
    h.bandwidthHz = d.bandwidthHz();
    return h;
}

Heard hear(const cwaudio::Audio& a, ToneDetectorSettings s = {}) { return hear(a.samples, a.sampleRate, s); }

std::vector<KeyInterval> marksOf(const std::vector<KeyInterval>& keying) {
    std::vector<KeyInterval> m;
    for (const KeyInterval& k : keying)
        if (k.down) m.push_back(k);
    return m;
}

// The sent marks from `from` seconds on against the heard ones, after the detector's constant
// delay (the median offset of the starts) is taken off.
struct Match {
    int matched = 0, missed = 0, extra = 0;
    double delay = 0, worstEdge = 0;
    std::string firstMiss;
};

Match match(const std::vector<KeyInterval>& sent, const std::vector<KeyInterval>& heard, double from,
            double tolerance) {
    Match m;
    std::vector<double> offsets;
    for (const KeyInterval& s : sent) {
        if (s.start < from || heard.empty()) continue;
        const auto near = std::min_element(heard.begin(), heard.end(), [&](const KeyInterval& a, const KeyInterval& b) {
            return std::abs(a.start - s.start) < std::abs(b.start - s.start);
        });
        offsets.push_back(near->start - s.start);
    }
    if (offsets.empty()) {
        m.missed = int(std::count_if(sent.begin(), sent.end(), [&](const KeyInterval& s) { return s.start >= from; }));
        return m;
    }
    std::nth_element(offsets.begin(), offsets.begin() + long(offsets.size() / 2), offsets.end());
    m.delay = offsets[offsets.size() / 2];
    std::vector<bool> used(heard.size(), false);
    // Marks sent before `from` are not counted but still claim what they were heard as: one sent
    // just before it may be heard just after.
    for (const KeyInterval& s : sent) {
        const bool counted = s.start >= from;
        bool found = false;
        for (size_t i = 0; i < heard.size(); ++i) {
            const double ds = heard[i].start - m.delay - s.start, de = heard[i].end - m.delay - s.end;
            if (!used[i] && std::abs(ds) <= tolerance && std::abs(de) <= tolerance) {
                used[i] = found = true;
                if (counted) m.worstEdge = std::max({m.worstEdge, std::abs(ds), std::abs(de)});
                break;
            }
        }
        if (!counted) continue;
        (found ? m.matched : m.missed)++;
        if (!found && m.firstMiss.empty()) m.firstMiss = std::to_string(s.start) + "-" + std::to_string(s.end);
    }
    for (size_t i = 0; i < heard.size(); ++i)
        if (!used[i] && heard[i].start - m.delay >= from) ++m.extra;
    return m;
}

std::ostream& operator<<(std::ostream& out, const Match& m) {
    return out << m.matched << " matched, " << m.missed << " missed, " << m.extra << " extra, delay "
               << m.delay << " s, worst edge " << m.worstEdge << " s, first missed " << m.firstMiss;
}

cwaudio::Options band(const std::string& text, double wpm, double snrDb, int rate = 8000) {
    cwaudio::Options o;
    o.text = text;
    o.wpm = wpm;
    o.snrDb = snrDb;
    o.sampleRate = rate;
    o.leadSeconds = 1.0;
    return o;
}

// How far an edge may be from where it was sent at 20 WPM: a third of a dot, well inside what
// the receiver's classification of marks and gaps allows (a whole dot either way).
constexpr double kEdge = 0.021;

const char* const kText = "CQ CQ DE DL1ABC DL1ABC PSE K  QRZ? 599 TU 73";

TEST(ToneDetectorKeying, MarksKeepTheirLengthsAtAnyRateAndSpeed) {
    struct Case {
        int rate;
        double wpm;
    };
    for (Case c : {Case{8000, 20}, Case{11025, 12}, Case{22050, 30}, Case{44100, 20}, Case{48000, 40},
                   Case{6000, 25}, Case{16000, 8}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.wpm << " WPM");
        const auto audio = cwaudio::generate(band(kText, c.wpm, 20, c.rate));
        const Heard h = hear(audio);
        // Past the first seconds (the tone search and the speed it learns), every mark is heard
        // once, each edge within 10 % of a dot of where it was sent, and nothing else.
        const double dot = 1.2 / c.wpm;
        const Match m = match(marksOf(audio.keying), h.marks, 3.0 + 20 * dot, 0.25 * dot + 0.003);
        EXPECT_EQ(m.missed, 0) << m;
        EXPECT_EQ(m.extra, 0) << m;
        EXPECT_GT(m.matched, 40);
        EXPECT_NEAR(h.dotSeconds, dot, 0.15 * dot);
        EXPECT_LT(m.delay, 1.5 * dot + 0.01);  // the filter's own delay: half its length and a little
    }
}

TEST(ToneDetectorKeying, TheSpeedFollowsAFasterAndASlowerSender) {
    // A sender going from 12 to 24 WPM or from 24 to 12 twenty seconds in: within six seconds
    // (ten characters at 24 WPM) the marks keep their lengths again, and the dot is the new one.
    struct Case {
        double from, to;
    };
    for (Case c : {Case{12, 24}, Case{24, 12}}) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " WPM");
        auto o = band(std::string(kText) + " " + kText + " " + kText, c.from, 15);
        o.laterWpm = c.to;
        o.laterAtSeconds = 20;
        const auto a = cwaudio::generate(o);
        const Heard h = hear(a);
        const double dot = 1.2 / c.to;
        EXPECT_NEAR(h.dotSeconds, dot, 0.15 * dot);
        const Match m = match(marksOf(a.keying), h.marks, 26, 0.25 * dot + 0.003);
        EXPECT_EQ(m.missed, 0) << m;
        EXPECT_EQ(m.extra, 0) << m;
        EXPECT_GT(m.matched, 40);
    }
}

TEST(ToneDetectorKeying, AFixedBandwidthIsKeptWhateverTheSpeed) {
    ToneDetectorSettings s;
    s.bandwidthHz = 50;
    const Heard h = hear(cwaudio::generate(band(kText, 12, 10)), s);
    EXPECT_NEAR(h.bandwidthHz, 50, 2);
    EXPECT_NEAR(h.dotSeconds, 0.02, 1e-9);
}

TEST(ToneDetectorKeying, FadingAndAGainStepDoNotBreakTheMarks) {
    // QSB of 12 dB every ten seconds over a good signal: the threshold rides with it.
    auto fading = band(kText, 20, 15);
    fading.fadingHz = 0.1;
    fading.fadingDb = 12;
    fading.text = std::string(kText) + " " + kText;
    const auto faded = cwaudio::generate(fading);
    const Match mf = match(marksOf(faded.keying), hear(faded).marks, 5.0, kEdge);
    EXPECT_EQ(mf.missed, 0) << mf;
    EXPECT_EQ(mf.extra, 0) << mf;

    // The receiver's volume turned down 20 dB in a gap: after a few marks the key is true again.
    auto loud = band(kText, 20, 15);
    auto quiet = loud;
    quiet.gain = 0.1;
    quiet.leadSeconds = 0.3;
    quiet.seed = 2;
    const auto a = cwaudio::generate(loud), b = cwaudio::generate(quiet);
    std::vector<float> both(a.samples);
    both.insert(both.end(), b.samples.begin(), b.samples.end());
    std::vector<KeyInterval> sent = marksOf(a.keying);
    const double offset = a.seconds();
    for (KeyInterval k : marksOf(b.keying)) sent.push_back({k.start + offset, k.end + offset, true});
    const Match mg = match(sent, hear(both, 8000).marks, offset + 2.0, kEdge);
    EXPECT_EQ(mg.missed, 0) << mg;
    EXPECT_EQ(mg.extra, 0) << mg;
}

// A transmitter's oscillator runs on between the marks, and its phase is held: the marks are
// weighed coherently. An oscillator keyed afresh at each mark (its phase anew each time) is heard
// by the envelope. Either way every mark is heard where it was sent.
TEST(ToneDetectorKeying, CoherentWhereThePhaseHoldsAndNotWhereItJumps) {
    const int rate = 8000;
    cwaudio::Options o = band(std::string(kText) + " " + kText, 20, 0, rate);
    o.snrDb = std::numeric_limits<double>::infinity();
    const cwaudio::Audio clean = cwaudio::generate(o);
    const double sigma = std::sqrt(o.amplitude * o.amplitude / 2 / std::pow(10.0, 0.0 / 10) * (rate / 2.0) / 3000);
    for (bool jumps : {false, true}) {
        SCOPED_TRACE(jumps ? "the phase anew at each mark" : "the phase held");
        std::mt19937 rng(11);
        std::normal_distribution<float> gauss(0.0f, float(sigma));
        std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
        std::vector<float> samples(clean.samples.size());
        const std::vector<KeyInterval> marks = marksOf(clean.keying);
        size_t next = 0;
        double offset = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const double t = double(i) / rate;
            if (next < marks.size() && t >= marks[next].start - 0.01) {
                if (jumps) offset = phase(rng);
                ++next;
            }
            // The generator's own keyed tone, its phase moved by the mark's offset: the same
            // envelope, the carrier turned.
            const double k = std::clamp(std::min(t - marks[std::max<size_t>(next, 1) - 1].start,
                                                 marks[std::max<size_t>(next, 1) - 1].end - t) / 0.005 + 0.5, 0.0, 1.0);
            const bool in = next > 0 && t < marks[next - 1].end + 0.005;
            samples[i] = float((in ? o.amplitude * k * std::sin(2 * std::numbers::pi * o.toneHz * t + offset) : 0.0) + gauss(rng));
        }
        ToneDetectorSettings s;
        s.sampleRate = rate;
        s.toneHz = o.toneHz;
        ToneDetector d(s);
        std::vector<KeyInterval> heard;
        bool down = false;
        double since = 0;
        size_t coherent = 0, looked = 0;
        for (size_t at = 0; at < samples.size(); at += 8) {
            d.process(samples.data() + at, std::min<size_t>(8, samples.size() - at));
            const double t = double(at + 8) / rate - d.lineDelaySeconds();
            if (d.keyDown() != down) {
                if (down) heard.push_back({since, t, true});
                down = d.keyDown();
                since = t;
            }
            if (double(at) / rate > 8) {
                ++looked;
                if (d.detectsCoherently()) ++coherent;
            }
        }
        const Match m = match(marks, heard, 3.0, kEdge);
        EXPECT_EQ(m.missed, 0) << m;
        EXPECT_EQ(m.extra, 0) << m;
        EXPECT_GT(m.matched, 150);
        if (jumps) {
            EXPECT_EQ(coherent, 0u);
        } else {
            EXPECT_GT(double(coherent) / double(looked), 0.9);
        }
    }
}

TEST(ToneDetectorKeying, NoiseSilenceAndClippingGiveNoFalseMarks) {
    // Noise alone: no tone is found and the key never goes down.
    std::vector<float> noiseOnly(8000 * 30);
    std::mt19937 rng(1);
    std::normal_distribution<float> gauss(0.0f, 0.05f);
    for (float& v : noiseOnly) v = gauss(rng);
    const Heard hn = hear(noiseOnly, 8000);
    EXPECT_EQ(hn.toneHz, 0);
    EXPECT_TRUE(hn.marks.empty());

    // Digital silence and a whisper of dither, with the tone given: nothing.
    std::vector<float> silence(8000 * 20, 0.0f), dither(8000 * 20);
    for (size_t i = 0; i < dither.size(); ++i) dither[i] = float(3e-5 * std::sin(double(i) * 1.7) * std::cos(double(i) * 0.31));
    ToneDetectorSettings fixed;
    fixed.toneHz = 700;
    EXPECT_TRUE(hear(silence, 8000, fixed).marks.empty());
    EXPECT_TRUE(hear(dither, 8000, fixed).marks.empty());

    // A signal driven hard into clipping is keyed as sent, its harmonics notwithstanding.
    auto hot = band(kText, 20, 15);
    hot.toneHz = 450;  // the third harmonic, 1350 Hz, lies in the search band
    hot.gain = 30;
    const auto clipped = cwaudio::generate(hot);
    ASSERT_GT(std::count_if(clipped.samples.begin(), clipped.samples.end(), [](float v) { return std::abs(v) >= 1.0f; }), 1000);
    const Heard hc = hear(clipped);
    EXPECT_NEAR(hc.toneHz, 450, 3);
    const Match mc = match(marksOf(clipped.keying), hc.marks, 3.0, kEdge);
    EXPECT_EQ(mc.missed, 0) << mc;
    EXPECT_EQ(mc.extra, 0) << mc;
}

TEST(ToneDetectorSearch, FindsTheToneAnywhereInTheBandAndOnlyThere) {
    for (double tone : {320.0, 700.0, 1000.0, 1450.0}) {
        SCOPED_TRACE(tone);
        auto o = band(kText, 20, 0);
        o.toneHz = tone;
        const Heard h = hear(cwaudio::generate(o));
        EXPECT_NEAR(h.toneHz, tone, 2.0);
        EXPECT_EQ(h.toneVersion, 1u);  // found once, never replaced
    }
    auto outside = band(kText, 20, 10);
    outside.toneHz = 2000;
    const Heard h = hear(cwaudio::generate(outside));
    EXPECT_EQ(h.toneHz, 0);
    EXPECT_TRUE(h.marks.empty());
}

TEST(ToneDetectorSearch, TakesTheStrongerOfTwoStations150HzApart) {
    for (double offset : {150.0, -150.0}) {
        SCOPED_TRACE(offset);
        auto o = band(kText, 20, 6);
        o.toneHz = 700;
        o.secondText = "QRL? QRL? DE IK1ABC IK1ABC QRL? QRL? DE IK1ABC";
        o.secondOffsetHz = offset;
        o.secondDb = -6;
        o.secondWpm = 25;
        const auto a = cwaudio::generate(o);
        const Heard h = hear(a);
        EXPECT_NEAR(h.toneHz, 700, 2.0);
        // And the neighbour does not key it: once the stronger one is held, the marks are its own.
        const Match m = match(marksOf(a.keying), h.marks, 8.0, kEdge);
        EXPECT_EQ(m.missed, 0) << m;
        EXPECT_EQ(m.extra, 0) << m;
    }
}

TEST(ToneDetectorSearch, TakesTheKeyedStationNotASteadyCarrier) {
    // A carrier 300 Hz above or below, 3 dB under the station's marks and on from the start (so
    // it is heard first): the station keying is the one followed, and its marks are heard.
    for (double offset : {300.0, -300.0}) {
        SCOPED_TRACE(offset);
        auto o = band(std::string(kText) + " " + kText, 20, 10);
        o.carrierOffsetHz = offset;
        o.carrierDb = -3;
        const auto a = cwaudio::generate(o);
        const Heard h = hear(a);
        EXPECT_NEAR(h.toneHz, 700, 3.0);
        const Match m = match(marksOf(a.keying), h.marks, 10.0, kEdge);
        EXPECT_EQ(m.missed, 0) << m;
        EXPECT_EQ(m.extra, 0) << m;
    }
}

TEST(ToneDetectorSearch, HoldsTheToneThroughAPauseAndFollowsADrift) {
    // Ten seconds of noise between two overs: the tone is held, not searched for again.
    auto first = band(kText, 20, 3);
    first.tailSeconds = 10;
    auto second = band(kText, 20, 3);
    second.seed = 7;
    second.leadSeconds = 0;
    const auto a = cwaudio::generate(first), b = cwaudio::generate(second);
    std::vector<float> both(a.samples);
    both.insert(both.end(), b.samples.begin(), b.samples.end());
    std::vector<KeyInterval> sent = marksOf(a.keying);
    for (KeyInterval k : marksOf(b.keying)) sent.push_back({k.start + a.seconds(), k.end + a.seconds(), true});
    const Heard h = hear(both, 8000);
    EXPECT_EQ(h.toneVersion, 1u);
    // The second over is heard from its first character on.
    const Match m = match(sent, h.marks, a.seconds() + 0.5, kEdge);
    EXPECT_EQ(m.missed, 0) << m;
    EXPECT_EQ(m.extra, 0) << m;

    // A transmitter drifting 40 Hz in a minute: followed to where it ends up.
    auto drifting = band(std::string(kText) + " " + kText + " " + kText, 20, 6);
    drifting.toneHz = 600;
    drifting.driftHz = 40;
    const auto d = cwaudio::generate(drifting);
    const Heard hd = hear(d);
    EXPECT_NEAR(hd.toneHz, 640, 4);
    const Match md = match(marksOf(d.keying), hd.marks, d.seconds() - 15, kEdge);
    EXPECT_EQ(md.missed, 0) << md;
}

TEST(ToneDetectorReports, SnrAndLevelReadTrue) {
    for (double snr : {10.0, 0.0, -6.0}) {
        SCOPED_TRACE(snr);
        const auto a = cwaudio::generate(band(std::string(kText) + " " + kText, 20, snr));
        EXPECT_NEAR(hear(a).snrDb, a.measuredSnrDb, 1.5);
    }
    // A steady tone of 0.25 peak is 3 dB below its peak in power: -15 dB full scale.
    auto steady = band("T", 1, std::numeric_limits<double>::infinity());
    steady.leadSeconds = steady.tailSeconds = 0;
    EXPECT_NEAR(hear(cwaudio::generate(steady)).levelDb, 20 * std::log10(0.25 / std::sqrt(2.0)), 0.5);
}

// The key after each block (at the sample count it had then), fed `block()` samples at a time,
// and everything the detector reports at the end.
struct Stream {
    std::vector<std::pair<uint64_t, bool>> keyAfter;
    std::vector<double> reports;
    double levelDb = 0;  // a mean over blocks, so a little different for other blocks
    bool operator==(const Stream&) const = default;
};

template <typename Blocks>
Stream stream(ToneDetector& d, const std::vector<float>& samples, Blocks block) {
    Stream s;
    for (size_t at = 0; at < samples.size();) {
        const size_t n = std::min(block(), samples.size() - at);
        d.process(samples.data() + at, n);
        at += n;
        s.keyAfter.push_back({d.samplesIn(), d.keyDown()});
    }
    s.reports = {d.toneHz(), double(d.toneVersion()), d.snrDb(), d.dotSeconds(), d.bandwidthHz(),
                 d.noiseLevel(), d.signalLevel(), d.envelope(), double(d.samplesIn())};
    s.levelDb = d.levelDb();
    return s;
}

TEST(ToneDetectorStream, TheBlocksTheAudioComesInDoNotChangeWhatIsHeard) {
    // A tick may bring a few samples or, after a pause, many thousands: after each block the key
    // is what it was after that sample fed one at a time, and the reports are the same.
    const auto audio = cwaudio::generate(band(kText, 25, 6, 44100));
    ToneDetector one({audio.sampleRate, 0, 0});
    const Stream exact = stream(one, audio.samples, [] { return size_t(1); });
    ASSERT_GT(std::count_if(exact.keyAfter.begin(), exact.keyAfter.end(), [](auto k) { return k.second; }), 40000);
    std::mt19937 rng(4);
    for (size_t b : {size_t(7), size_t(220), size_t(4096), size_t(10000), size_t(0)}) {
        SCOPED_TRACE(b);
        ToneDetector d({audio.sampleRate, 0, 0});
        const Stream got = stream(d, audio.samples, [&] { return b ? b : 1 + rng() % 20000; });
        size_t wrong = 0;
        for (const auto& [samples, down] : got.keyAfter) wrong += exact.keyAfter[samples - 1].second != down;
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(got.reports, exact.reports);
        EXPECT_NEAR(got.levelDb, exact.levelDb, 0.1);
    }
}

TEST(ToneDetectorStream, AResetDetectorHearsAsANewOne) {
    const auto first = cwaudio::generate(band(kText, 20, 10)), second = cwaudio::generate(band("TEST DE IK1ABC", 15, 3));
    for (double tone : {0.0, 700.0}) {
        SCOPED_TRACE(tone);
        ToneDetector used({8000, tone, 0}), fresh({8000, tone, 0});
        stream(used, first.samples, [] { return size_t(40); });
        used.reset();
        EXPECT_EQ(used.samplesIn(), 0u);
        EXPECT_EQ(used.keyDown(), false);
        EXPECT_EQ(stream(used, second.samples, [] { return size_t(40); }),
                  stream(fresh, second.samples, [] { return size_t(40); }));
    }
}

}  // namespace
