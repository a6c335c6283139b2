// Speed tracking on senders of every kind, on a receiver core of its own (no machine): a bug,
// noise pulses inside gaps, wide Farnsworth spacing, sudden slow-downs, a slower sender after a
// long silence, two stations without a pause, a jittery hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "morse/morse_groups.h"
#include "morse/morse_tables.h"
#include "receiver/receiver_core.h"
#include "receiver/receiver_reports.h"
#include "state/receiver_state.h"
#include "state/speed_tracker.h"

namespace {

using didah::ReceiverCore;

// What the core reports: the text as a screen would show it, and the rest for the checks.
struct Heard final : didah::ReceiverReports {
    std::string text;
    int64_t loggedTicks = 0;  // every element's length, marks and gaps alike
    int unitReports = 0;
    int pauses = 0;
    void element(int16_t signedTicks) override { loggedTicks += signedTicks < 0 ? -signedTicks : signedTicks; }
    void character(std::string_view t) override { text += t; }
    void blank() override {
        if (!text.empty() && text.back() != ' ') text += ' ';
    }
    void pause() override { ++pauses; }
    void unitTracked() override { ++unitReports; }
};

// How a sender times his elements, in ticks: every length comes from here, so that one fist
// differs from another only in these.
struct Fist {
    virtual ~Fist() = default;
    virtual int dot() = 0;
    virtual int dash() = 0;
    virtual int gapAfter(bool afterDash) = 0;
    virtual int charGap() = 0;
    virtual int wordGap() = 0;
};

// The textbook's timing at `unit` ticks, each length stretched or shrunk by up to `jitter` %
// from a fixed sequence (so a test is the same on every run).
struct Keyer : Fist {
    Keyer(int unit, int jitter = 0) : unit(unit), jitter(jitter) {}
    int unit, jitter;
    uint32_t state = 12345;
    int jittered(int units) {
        state = state * 1103515245u + 12345u;
        const int spread = static_cast<int>((state >> 16) % 201) - 100;  // -100..100
        return std::max(1, units * unit * (100 + jitter * spread / 100) / 100);
    }
    int dot() override { return jittered(1); }
    int dash() override { return jittered(3); }
    int gapAfter(bool) override { return jittered(1); }
    int charGap() override { return jittered(3); }
    int wordGap() override { return jittered(7); }
};

// A bug: the key makes the dots and the gaps after them at unit 8 (30 wpm); its operator makes
// the dashes and every other gap by hand at 15 to 20 wpm.
struct Bug : Fist {
    int step = 0;
    int hand() { return 12 + (step++ * 7) % 5; }  // 12..16 ticks a hand-made unit
    int dot() override { return 8; }
    int dash() override { return 3 * hand(); }
    int gapAfter(bool afterDash) override { return afterDash ? hand() : 8; }
    int charGap() override { return 3 * hand(); }
    int wordGap() override { return 7 * hand(); }
};

// Farnsworth spacing: characters at `unit`, character and word gaps of the given lengths.
struct Farnsworth : Keyer {
    Farnsworth(int unit, int charTicks, int wordTicks) : Keyer(unit), charTicks(charTicks), wordTicks(wordTicks) {}
    int charTicks, wordTicks;
    int charGap() override { return charTicks; }
    int wordGap() override { return wordTicks; }
};

// Element lengths (marks positive) of `text` sent by `fist`; the gap after the last character
// is a word gap.
std::vector<int> sent(const std::string& text, Fist& fist) {
    std::vector<int> values;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        const std::string_view code = didah::internationalElements(text[i]);
        for (size_t e = 0; e < code.size(); ++e) {
            const bool dash = code[e] == 'L';
            values.push_back(dash ? fist.dash() : fist.dot());
            const bool last = e + 1 == code.size();
            const bool wordEnds = i + 1 >= text.size() || text[i + 1] == ' ';
            values.push_back(-(last ? (wordEnds ? fist.wordGap() : fist.charGap()) : fist.gapAfter(dash)));
        }
    }
    return values;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A noise pulse of `ticks` in the middle of gap number `gap` (counted from 0) of `values`.
std::vector<int> pulseInGap(std::vector<int> values, size_t gap, int ticks) {
    size_t seen = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] >= 0 || seen++ != gap) continue;
        const int before = (-values[i] - ticks) / 2;
        const int after = -values[i] - ticks - before;
        values[i] = -before;
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(i) + 1, {ticks, -after});
        return values;
    }
    ADD_FAILURE() << "no gap " << gap;
    return values;
}

// The index of the first gap inside a character of `text`'s word `word` (0-based), in the
// signal `sent` makes of `text`: an element gap, not a character or word gap.
size_t elementGapOf(const std::string& text, int word) {
    size_t gaps = 0;
    int w = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            ++w;
            continue;
        }
        const size_t elements = didah::internationalElements(text[i]).size();
        if (w == word && elements > 1) return gaps;
        gaps += elements;
    }
    ADD_FAILURE() << "no element gap in word " << word;
    return 0;
}

class Fists : public testing::Test {
protected:
    void SetUp() override { didah::fillMorseTable(); }

    // The operator's F2: the unit, the limits and the filter it implies; tracking starts from it.
    void setUnit(int unit) {
        rx.rxUnit = static_cast<int16_t>(unit);
        core.resetForUnit();
        if (tracking) core.restartTracking();
    }
    // One receive tick per tick of each value, after a second of silence; the unit seen after
    // every mark is kept.
    void feed(const std::vector<int>& values) {
        for (int v : std::vector<int>{-200} + values) {
            for (int i = 0; i < (v < 0 ? -v : v); ++i) tick(v > 0 ? 1 : 0);
            if (v > 0) unitsSeen.push_back(rx.rxUnit);
        }
    }
    void tick(int16_t level) {
        rx.rawSample = level;
        core.filter();
        core.decodeTick();
    }
    // The text without the blanks of the final silence.
    std::string text() const { return heard.text.substr(0, heard.text.find_last_not_of(' ') + 1); }

    didah::ReceiverState rx;
    didah::SpeedTracker tracker;
    bool tracking = true;
    Heard heard;
    ReceiverCore core{rx, tracker, tracking, heard};
    std::vector<int16_t> unitsSeen;
};

const std::string qso = "CQ CQ DE IK1ABC IK1ABC K TNX FER CALL UR RST 599 599 NAME HANS QTH BERLIN";

TEST_F(Fists, ABugIsReadWithTheUnitOfItsDots) {
    setUnit(8);  // the dots' speed, as the operator hears it
    Bug bug;
    feed(sent(qso, bug) + std::vector<int>{-400});
    EXPECT_EQ(text(), qso);
    // The unit follows the dots: it does not swing towards the hand-made dashes.
    for (int16_t unit : unitsSeen) ASSERT_EQ(unit, 8);
    EXPECT_EQ(heard.unitReports, 0);
    // Dots and dashes part halfway between the longest dots and the shortest dashes; a dash is
    // too long only well beyond the longest of them.
    EXPECT_GT(rx.dashLimit, 8);
    EXPECT_LT(rx.dashLimit, 36);
    EXPECT_GT(tracker.markLimit, 48);
}

struct PulseCase {
    const char* name;
    int word;      // the pulse in the first element gap of this word of "PARIS PARIS PARIS"
    bool inElementGap;
    int gapIndex;  // or in this gap of the signal (a character or word gap)
};

class Pulses : public Fists, public testing::WithParamInterface<PulseCase> {};

// At 35 wpm (unit 6, filter 1) a 10 ms pulse is two ticks: it passes the filter.
TEST_P(Pulses, APulseInAGapIsNoise) {
    const PulseCase& c = GetParam();
    const std::string words = "PARIS PARIS PARIS PARIS";
    Keyer keyer(6);
    const std::vector<int> clean = sent(words, keyer);
    const size_t gap = c.inElementGap ? elementGapOf(words, c.word) : static_cast<size_t>(c.gapIndex);
    const std::vector<int> signal = pulseInGap(clean, gap, 2);
    setUnit(6);
    ASSERT_EQ(rx.filterCount, 1);
    feed(signal + std::vector<int>{-400});
    EXPECT_EQ(text(), words);
    EXPECT_EQ(rx.rxUnit, 6);
    // The element log keeps the signal as it came, pulse and all: every tick is in it once.
    int64_t ticks = 200 + 400;
    for (int v : signal) ticks += v < 0 ? -v : v;
    EXPECT_EQ(heard.loggedTicks + rx.runLength, ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pulses,
    testing::Values(PulseCase{"elementGapOfTheSecondWord", 1, true, 0},
                    PulseCase{"elementGapOfTheThirdWord", 2, true, 0},
                    // The gap between P and A of the second word; the word gap before it.
                    PulseCase{"characterGap", 0, false, 17},
                    PulseCase{"wordGap", 0, false, 13}),
    [](const testing::TestParamInfo<PulseCase>& info) { return std::string(info.param.name); });

TEST_F(Fists, WithoutTrackingAPulseIsAnElementAsBefore) {
    tracking = false;
    setUnit(6);
    const std::string words = "PARIS PARIS";
    Keyer keyer(6);
    feed(pulseInGap(sent(words, keyer), elementGapOf(words, 1), 2) + std::vector<int>{-400});
    // The pulse between the dot and the first dash of P makes it ..--., no character: shown as
    // its elements after a blank.
    EXPECT_EQ(text(), "PARIS  PPLLPARIS");
}

TEST_F(Fists, PulsesCloseTogetherAreASenderNotNoise) {
    // A sender three times as fast as the unit set: his dots are far shorter than the dots
    // expected, and come one after another from his first mark on: none of them is noise.
    setUnit(18);
    Keyer fast(6);
    feed(sent("PARIS PARIS PARIS CQ DE IK1ABC K", fast) + std::vector<int>{-400});
    EXPECT_EQ(rx.rxUnit, 6);
    EXPECT_EQ(text(), "PARIS PARIS PARIS CQ DE IK1ABC K");
}

struct SpacingCase {
    const char* name;
    int charTicks, wordTicks;  // characters at unit 13 (18 wpm)
};

class WideSpacing : public Fists, public testing::WithParamInterface<SpacingCase> {};

// ARRL Farnsworth at 18 wpm: spaced for 5 wpm, character gaps of 23.5 units and word gaps of 55;
// for 6 wpm, 18.8 and 44.
TEST_P(WideSpacing, IsLearntAsTheSendersSpacing) {
    const SpacingCase& c = GetParam();
    setUnit(13);
    Farnsworth sender(13, c.charTicks, c.wordTicks);
    feed(sent(qso, sender) + std::vector<int>{-1500});
    const std::string t = text();
    // Blanks after the first few characters while the spacing is learnt; words from then on.
    const std::string end = qso.substr(qso.find("IK1ABC K"));
    ASSERT_GE(t.size(), end.size()) << t;
    EXPECT_EQ(t.substr(t.size() - end.size()), end) << t;
    EXPECT_EQ(rx.rxUnit, 13);
    EXPECT_GT(rx.wordGapLimit, c.charTicks * 13 / 10);
    EXPECT_LT(rx.wordGapLimit, c.wordTicks * 9 / 10);
    // The pause limits grow with the spacing but stay below the longest silence counted, so the
    // silence after the text is still a pause.
    EXPECT_GE(rx.pauseLimit, rx.longGapLimit);
    EXPECT_LE(rx.pauseLimit, 998);
    EXPECT_GT(heard.pauses, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WideSpacing,
                         testing::Values(SpacingCase{"farnsworth18over5", 306, 714},
                                         SpacingCase{"farnsworth18over6", 244, 572}),
                         [](const testing::TestParamInfo<SpacingCase>& info) { return std::string(info.param.name); });

struct SlowDownCase {
    const char* name;
    int first, second;  // units before and after
    int silence;        // ticks between the two, 0 for none
    int jitter;         // %
    uint32_t seed;      // of the jitter's sequence
};

class SlowDown : public Fists, public testing::WithParamInterface<SlowDownCase> {};

// The first word at the new speed, WX, is the hard one: its first dot is as long as two dots
// before, and the gap after it as long as the character end before.
TEST_P(SlowDown, EveryWordIsReadTheFirstAtTheNewSpeedAmongThem) {
    const SlowDownCase& c = GetParam();
    setUnit(c.first);
    Keyer before(c.first, c.jitter), after(c.second, c.jitter);
    before.state = c.seed;
    after.state = c.seed * 7 + 1;
    const std::string first = "PARIS PARIS CQ CQ DE IK1ABC", second = "WX SUNNY TEMP 18C DE DL2XYZ K";
    std::vector<int> signal = sent(first, before);
    if (c.silence > 0) signal.push_back(-c.silence);
    feed(signal + sent(second, after) + std::vector<int>{-400});
    // The keyer's jitter rounds down: its dots average half a tick short.
    EXPECT_NEAR(rx.rxUnit, c.second, c.jitter > 0 ? 1 : 0);
    EXPECT_EQ(text(), first + " " + second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlowDown,
    testing::Values(SlowDownCase{"thirtyToFifteen", 8, 16, 0, 0, 12345},
                    SlowDownCase{"twentyToEight", 12, 30, 0, 0, 12345},
                    SlowDownCase{"twentyFiveToTwelve", 10, 20, 0, 0, 12345},
                    SlowDownCase{"thirtyToFifteenJittery", 8, 16, 0, 10, 12345},
                    SlowDownCase{"thirtyToFifteenJitteryOtherwise", 8, 16, 0, 10, 99},
                    SlowDownCase{"thirtyToFifteenJitteryAThirdWay", 8, 16, 0, 10, 2024},
                    SlowDownCase{"twentyToTenJittery", 12, 24, 0, 10, 777},
                    // Ten minutes of silence, then a station twice as slow.
                    SlowDownCase{"afterTenMinutes", 10, 20, 120000, 0, 12345}),
    [](const testing::TestParamInfo<SlowDownCase>& info) { return std::string(info.param.name); });

struct SpeedUpCase {
    const char* name;
    int first, second;  // units before and after
    int jitter;         // %
    uint32_t seed;      // of the jitter's sequence
};

class SpeedUp : public Fists, public testing::WithParamInterface<SpeedUpCase> {};

// Half as fast again, with jitter: a character gap at the new speed is two units before it, as
// short as the character end, and the first two characters run together until the marks have
// shown the new speed; then the gap between them ends the first. A dash at the new speed is as
// long as the dash limit before it: the first character waits for the new speed to be classed.
// Twice as fast, the first dot may be taken for noise.
TEST_P(SpeedUp, TheFirstCharactersAtTheNewSpeedArePartedWhenItIsKnown) {
    const SpeedUpCase& c = GetParam();
    setUnit(c.first);
    Keyer before(c.first, c.jitter), after(c.second, c.jitter);
    before.state = c.seed;
    after.state = c.seed * 5 + 3;
    const std::string first = "PARIS PARIS CQ CQ DE IK1ABC", second = "WX SUNNY TEMP 18C DE DL2XYZ K";
    feed(sent(first, before) + sent(second, after) + std::vector<int>{-400});
    EXPECT_NEAR(rx.rxUnit, c.second, 1);
    EXPECT_EQ(text(), first + " " + second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeedUp,
    testing::Values(SpeedUpCase{"twentyToThirty", 12, 8, 20, 12},
                    SpeedUpCase{"twentyToThirtyAgain", 12, 8, 20, 30},
                    SpeedUpCase{"sixteenToTwentyFour", 15, 10, 20, 8},
                    SpeedUpCase{"sixteenToTwentyFourAgain", 15, 10, 20, 32},
                    SpeedUpCase{"thirteenToTwenty", 18, 12, 20, 12},
                    SpeedUpCase{"twentyToThirtyAShortDash", 12, 8, 20, 2},
                    SpeedUpCase{"twentyToThirtyAnotherShortDash", 12, 8, 20, 37},
                    SpeedUpCase{"sixteenToTwentyFourAShortDash", 15, 10, 20, 22},
                    // Twice as fast: his first dot, a jittery half of a dot before, is taken for
                    // noise until his speed is known, and given back then.
                    SpeedUpCase{"sixteenToThirtyTwo", 15, 7, 20, 1},
                    SpeedUpCase{"sixteenToThirtyTwoAgain", 15, 7, 20, 5},
                    SpeedUpCase{"twentyToForty", 12, 6, 20, 26}),
    [](const testing::TestParamInfo<SpeedUpCase>& info) { return std::string(info.param.name); });

TEST_F(Fists, TwoStationsWithoutAPause) {
    setUnit(16);  // 15 wpm, then the other station at 28
    Keyer first(16, 10), second(9, 10);
    feed(sent("CQ CQ DE IK1ABC IK1ABC K", first) + sent("IK1ABC DE DL2XYZ GM OM UR RST 599 K", second) +
         std::vector<int>{-400});
    EXPECT_EQ(text(), "CQ CQ DE IK1ABC IK1ABC K IK1ABC DE DL2XYZ GM OM UR RST 599 K");
    EXPECT_EQ(rx.rxUnit, 9);
}

TEST_F(Fists, AHandAtATwentyFivePercentJitter) {
    setUnit(12);
    Keyer hand(12, 25);
    feed(sent(qso + " " + qso, hand) + std::vector<int>{-400});
    EXPECT_EQ(text(), qso + " " + qso);
    for (int16_t unit : unitsSeen) ASSERT_NEAR(unit, 12, 1);
}

TEST_F(Fists, MarksAndGapsOfAnyLengthLeaveTheLimitsInOrder) {
    // Bursts of keying at random speeds, noise, carriers and silences, in any order: whatever
    // the tracker makes of them, every limit stays positive and in its order, the blanks below
    // the longest gap counted, and every tick reaches the element log once.
    setUnit(12);
    uint32_t state = 2024;
    const auto next = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    std::vector<int> signal;
    int64_t ticks = 200;
    for (int burst = 0; burst < 400; ++burst) {
        const int unit = 1 + static_cast<int>(next(40));
        for (int i = 0, n = 1 + static_cast<int>(next(30)); i < n; ++i) {
            const bool wild = next(8) == 0;
            const int mark = wild ? 1 + static_cast<int>(next(1500)) : unit * (next(2) ? 3 : 1);
            const int gap = wild ? 1 + static_cast<int>(next(3000)) : unit * (1 + static_cast<int>(next(3)) * 2);
            signal.push_back(mark);
            signal.push_back(-gap);
            ticks += mark + gap;
        }
    }
    signal.push_back(-400);
    ticks += 400;
    for (int v : std::vector<int>{-200} + signal) {
        for (int i = 0; i < (v < 0 ? -v : v); ++i) {
            tick(v > 0 ? 1 : 0);
            ASSERT_GE(rx.dashLimit, 1);
            ASSERT_GT(tracker.markLimit, rx.dashLimit);
            ASSERT_GE(rx.charEndLimit, 1);
            ASSERT_GE(rx.wordGapLimit, 1);
            ASSERT_LE(rx.wordGapLimit, rx.longGapLimit);
            ASSERT_LE(rx.longGapLimit, rx.pauseLimit);
            ASSERT_LE(rx.pauseLimit, 998);
            ASSERT_GE(rx.rxUnit, 1);
            ASSERT_LE(rx.rxUnit, 99);
            ASSERT_GE(rx.filterCount, 0);
        }
    }
    // Silences past the count are logged at the count, as without tracking.
    EXPECT_LE(heard.loggedTicks + rx.runLength, ticks);
}

TEST_F(Fists, TheOperatorsFilterStaysWhileTheUnitDoes) {
    setUnit(20);
    rx.filterCount = 7;  // F3: longer than a quarter of the unit
    Keyer steady(20, 10);
    feed(sent("PARIS PARIS PARIS", steady) + std::vector<int>{-400});
    EXPECT_EQ(text(), "PARIS PARIS PARIS");
    EXPECT_EQ(rx.rxUnit, 20);
    EXPECT_EQ(rx.filterCount, 7);
}

TEST_F(Fists, TheCoreReportsEachMoveOfTheUnitOrTheFilterOnce) {
    setUnit(12);
    Keyer first(12), second(8);
    feed(sent("PARIS PARIS", first));
    ASSERT_EQ(heard.unitReports, 0);
    feed(sent("PARIS PARIS", second));
    EXPECT_EQ(rx.rxUnit, 8);
    EXPECT_EQ(rx.filterCount, 2);
    // One move from 12 to 8, the filter with it; nothing more while the sender stays.
    EXPECT_EQ(heard.unitReports, 1);
}

}  // namespace
