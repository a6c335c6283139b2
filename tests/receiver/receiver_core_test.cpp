// The receiver core on records of its own: no machine, no screen, no global receiver. Several
// cores side by side decode their own signals at their own speeds.
#include "receiver/receiver_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morse/morse_groups.h"
#include "morse/morse_tables.h"

namespace {

using didah::ReceiverCore;
using didah::ReceiverState;
using didah::SpeedTracker;

// Everything the core reports, as text: characters as decoded, "_" for a blank, "^" for a
// synchronisation; the elements and the moves of the tracked unit counted.
struct Heard final : didah::ReceiverReports {
    std::string text;
    std::vector<int16_t> elements;
    int pauses = 0, longSilences = 0, synchronisations = 0, unitMoves = 0;
    void element(int16_t t) override { elements.push_back(t); }
    void character(std::string_view c) override { text += c; }
    void blank() override { text += '_'; }
    void pause() override { ++pauses; }
    void longSilence() override { ++longSilences; }
    void synchronised() override {
        ++synchronisations;
        text += '^';
    }
    void unitTracked() override { ++unitMoves; }
};

// Key levels tick by tick for `words` at `unit` ticks (International Morse, 3-unit character
// gaps and 7-unit word gaps), with a silence of `lead` ticks before.
std::vector<int16_t> keying(const std::string& words, int unit, int lead = 50) {
    std::vector<int16_t> levels(static_cast<size_t>(lead), 0);
    const auto put = [&](int16_t level, int units) { levels.insert(levels.end(), static_cast<size_t>(units * unit), level); };
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == ' ') {
            put(0, 4);  // with the 3 after the last character: 7
            continue;
        }
        for (const char e : didah::internationalElements(words[i])) {
            put(1, e == 'P' ? 1 : 3);
            put(0, 1);
        }
        put(0, 2);
    }
    put(0, 40);
    return levels;
}

// One core with its own records, started at `unit` ticks.
struct Receiver {
    ReceiverState state;
    SpeedTracker tracker;
    bool tracking = false;
    Heard heard;
    ReceiverCore core{state, tracker, tracking, heard};

    explicit Receiver(int16_t unit, bool track = false) : tracking(track) {
        state.rxUnit = unit;
        core.resetForUnit();
        if (tracking) core.restartTracking();
    }
    void tick(int16_t level) {
        state.rawSample = level;
        core.filter();
        if (state.syncState != 0) core.syncTick();
        else core.decodeTick();
    }
    void hear(const std::vector<int16_t>& levels) {
        for (const int16_t level : levels) tick(level);
    }
};

class ReceiverCoreTest : public testing::Test {
protected:
    void SetUp() override { didah::fillMorseTable(); }
};

TEST_F(ReceiverCoreTest, DecodesCharactersAndBlanksOfItsOwnRecord) {
    Receiver r(10);
    r.hear(keying("PARIS CQ", 10));
    EXPECT_EQ(r.heard.text, "PARIS_CQ___");  // the long silence at the end: all three blanks
    EXPECT_EQ(r.state.charDone, 1);
    // Elements alternate in sign and each lasts its units (within the filter's tick).
    ASSERT_GE(r.heard.elements.size(), 20u);
    EXPECT_EQ(r.heard.elements[1], 10);   // P of P
    EXPECT_EQ(r.heard.elements[3], 30);   // first L of P
    EXPECT_EQ(r.heard.elements[2], -10);  // the gap inside the character
}

TEST_F(ReceiverCoreTest, MarksTooLongAndSilencesReportTheirOwnWay) {
    Receiver r(10);
    std::vector<int16_t> levels(20, 0);
    levels.insert(levels.end(), 80, 1);     // eight units: too long for a dash
    levels.insert(levels.end(), 1300, 0);   // past the pause limit and the longest count
    r.hear(levels);
    EXPECT_EQ(r.heard.text.substr(0, 1), "~");
    EXPECT_EQ(r.heard.text, "~___");  // the three blanks of a long gap
    EXPECT_GT(r.heard.pauses, 0);
    EXPECT_GT(r.heard.longSilences, 0);
}

TEST_F(ReceiverCoreTest, CoresSideBySideKeepTheirOwnSpeeds) {
    Receiver slow(24), fast(6);
    const auto slowLevels = keying("TEST DE K1ABC", 24);
    const auto fastLevels = keying("CQ CQ DE IK1XYZ", 6);
    for (size_t i = 0; i < std::max(slowLevels.size(), fastLevels.size()); ++i) {
        slow.tick(i < slowLevels.size() ? slowLevels[i] : 0);
        fast.tick(i < fastLevels.size() ? fastLevels[i] : 0);
    }
    EXPECT_EQ(slow.heard.text.substr(0, 13), "TEST_DE_K1ABC");
    EXPECT_EQ(fast.heard.text.substr(0, 15), "CQ_CQ_DE_IK1XYZ");
    EXPECT_EQ(slow.state.rxUnit, 24);
    EXPECT_EQ(fast.state.rxUnit, 6);
}

TEST_F(ReceiverCoreTest, SynchronisationFindsTheUnitAndReportsIt) {
    Receiver r(20);
    r.state.syncState = r.state.syncRequested = 1;
    // P and A at 12 ticks: the fifth gap ends at the sixth mark.
    r.hear(keying("PA", 12));
    EXPECT_EQ(r.heard.synchronisations, 1);
    EXPECT_EQ(r.state.syncState, 0);
    EXPECT_EQ(r.state.rxUnit, 12);  // the longest mark measured (35) / 3 + 1
    // The synchronisation's own marks and spaces were reported for the element log.
    ASSERT_GE(r.heard.elements.size(), 10u);
    const int16_t keyed[] = {12, -12, 36, -12, 36, -12, 12, -36, 12, -12};
    for (size_t i = 0; i < 10; ++i) EXPECT_NEAR(r.heard.elements[i], keyed[i], 1) << i;
}

TEST_F(ReceiverCoreTest, TrackingFollowsAFasterSenderAndSaysSo) {
    Receiver r(20, true);
    r.hear(keying("PARIS PARIS", 20));
    EXPECT_EQ(r.heard.unitMoves, 0);
    r.hear(keying("PARIS PARIS PARIS PARIS", 8));
    EXPECT_GT(r.heard.unitMoves, 0);
    EXPECT_NEAR(r.state.rxUnit, 8, 1);
    EXPECT_EQ(r.heard.text.substr(r.heard.text.size() - 14), "PARIS_PARIS___");
    // The limits moved with the unit.
    EXPECT_EQ(r.state.dashLimit, 2 * r.state.rxUnit);
}

TEST_F(ReceiverCoreTest, TrackingOffKeepsTheUnitWhateverTheSpeed) {
    Receiver r(20, false);
    r.hear(keying("PARIS", 8));
    EXPECT_EQ(r.state.rxUnit, 20);
    EXPECT_EQ(r.heard.unitMoves, 0);
}

}  // namespace
