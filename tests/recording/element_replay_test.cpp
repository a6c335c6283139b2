// The mode-8 replay: ticks per value, keys between elements, positions, and vertical segments.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "morse/morse_tables.h"
#include "state/receiver_state.h"
#include "recording/element_reader.h"
#include "recording/recording_keys.h"
#include "state/recording_state.h"
#include "state/program_state.h"
#include "support/test_support.h"

using namespace didah;
using recordingtest::typeKeys;

namespace {

class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        run.segBaseline = 160;
        fillMorseTable();
    }

    static void load(const std::vector<int16_t>& values) {
        for (size_t i = 0; i < values.size(); ++i) logs.fileElements[i] = values[i];
        rec.elementsRead = static_cast<int16_t>(values.size());
    }

    // Replays with the keys given until the keys run out (the end-of-data wait, or a wait of
    // the segment display); false when the replay returned (U).
    static bool replay(std::string_view keys) {
        typeKeys(keys);
        try {
            replayElements();
        } catch (const platform::RunEnd&) {
            return true;
        }
        return false;
    }

    // The raw level of the first `n` replayed ticks, read back from the trace (y 18).
    static std::string rawTrace(int n) {
        std::string levels;
        for (int x = 0; x < n; ++x) levels += platform::point(x, 18) != 0 ? '1' : '0';
        return levels;
    }

    static std::string row(int r) { return platform::screenRow(r); }
};

// Values of distinct lengths: a space of i + 1 at position i takes i + 2 ticks.
std::vector<int16_t> countingSpaces(int n) {
    std::vector<int16_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<int16_t>(-(i + 1)));
    return v;
}

int ticksOf(const std::vector<int>& positions) {
    return std::accumulate(positions.begin(), positions.end(), 0,
                           [](int sum, int i) { return sum + i + 2; });
}

}  // namespace

TEST_F(Replay, EachValueTakesItsLengthPlusOneTick) {
    load({7, 0, 5, -7, -100});
    ASSERT_TRUE(replay("nx"));
    // 7 -> 8 ticks of signal, 0 -> 1 tick without, 5 -> 6, -7 -> 8, -100 -> 101, then one tick
    // of the end position.
    const std::string expected = std::string(8, '1') + "0" + std::string(6, '1') + std::string(8 + 101 + 1, '0');
    EXPECT_EQ(rawTrace(static_cast<int>(expected.size())), expected);
    EXPECT_EQ(run.traceX, static_cast<int16_t>(expected.size()));
    EXPECT_NE(row(20).find("FINE LETTURA premere un tasto per tornare all'inizio"), std::string::npos);
    EXPECT_EQ(rec.replayPosition, 0);
}

TEST_F(Replay, AnEmptyFileIsTheEndPositionAlone) {
    load({});
    ASSERT_TRUE(replay("nx"));
    EXPECT_EQ(run.traceX, 1);
    EXPECT_NE(row(20).find("FINE LETTURA"), std::string::npos);
}

TEST_F(Replay, TheLastCharacterOfAFileIsDecoded) {
    // The file ends with the last mark, as every saved element log does: "a" is .-
    load({-100, 20, -20, 60});
    ASSERT_TRUE(replay("nx"));
    EXPECT_EQ(row(12)[0], 'A');
}

TEST_F(Replay, LongValuesDoNotWrapTheirTickCount) {
    load({-32768});
    ASSERT_TRUE(replay("nx"));
    // 32769 ticks: the trace has gone round 51 times and stands at 32769 mod 640, plus the end.
    EXPECT_EQ(run.traceX, (32769 + 1) % 640);
}

TEST_F(Replay, PositionEntryIsClampedAndResumesAfterTheEntry) {
    struct Case {
        const char* entry;
        const char* shown;  // the "####" field at row 6, column 60, before the clamp
        std::vector<int> replayed;
    };
    const Case cases[] = {
        {"10", "  10", {0, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"-5", "  -5", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"20", "  20", {0}},
        {"50", "  50", {0}},
    };
    for (const Case& c : cases) {
        SetUp();
        load(countingSpaces(20));
        // P between positions 0 and 1.
        ASSERT_TRUE(replay(std::string("nxP") + c.entry + "\r")) << c.entry;
        const bool endPositionReplayed = c.replayed.back() == 19;
        EXPECT_EQ(run.traceX, ticksOf(c.replayed) + (endPositionReplayed ? 1 : 0)) << c.entry;
        EXPECT_EQ(row(6).substr(59, 21), std::string(c.shown) + std::string(17, ' ')) << c.entry;
        EXPECT_NE(row(20).find("FINE LETTURA"), std::string::npos) << c.entry;
    }
}

TEST_F(Replay, TheEntryPromptAndWhereTheTextGoesOn) {
    load(countingSpaces(3));
    typeKeys("nxP");
    typeKeys("1");
    // Out of keys inside the entry: the prompt stands at row 6, column 70.
    EXPECT_THROW(replayElements(), platform::RunEnd);
    EXPECT_EQ(row(6).substr(69, 8), " Pos.? 1");
}

TEST_F(Replay, PauseShowsThePositionAndUOnlyResumes) {
    // A blank after position 0 pauses; U resumes instead of leaving.
    load({-1, -1, -1, -1, -1});
    ASSERT_TRUE(replay("nx U"));
    EXPECT_EQ(row(6).substr(59, 20), "   0" + std::string(16, ' '));
    EXPECT_NE(row(20).find("FINE LETTURA"), std::string::npos);
    EXPECT_EQ(run.traceX, 5 * 2 + 1);
}

TEST_F(Replay, PAtThePauseAsksForThePosition) {
    load(countingSpaces(5));
    ASSERT_TRUE(replay("nx P3\r"));
    EXPECT_EQ(run.traceX, ticksOf({0, 4}) + 1);
    EXPECT_EQ(row(6).substr(59, 21), "   3" + std::string(17, ' '));
}

TEST_F(Replay, PositionsOfFiveDigitsAreShownWithAPercentSign) {
    load(std::vector<int16_t>(10001, -1));
    ASSERT_TRUE(replay("nxP9999\r "));
    EXPECT_EQ(row(6).substr(59), "%10000" + std::string(15, ' '));

    SetUp();
    load(std::vector<int16_t>(10001, -1));
    ASSERT_TRUE(replay("nxP10000\r "));
    EXPECT_EQ(row(6).substr(59), "%10001" + std::string(15, ' '));
}

TEST_F(Replay, ULeavesTheReplay) {
    load(countingSpaces(5));
    platform::outPort(0x61, platform::inPort(0x61) | 0x03);
    EXPECT_FALSE(replay("nxU"));
    EXPECT_EQ(run.traceX, ticksOf({0}));
    EXPECT_EQ(platform::inPort(0x61) & 0x03, 0);
}

TEST_F(Replay, TheSetUpTextsAndTheSegmentQuestion) {
    load({});
    ASSERT_TRUE(replay("S"));
    EXPECT_EQ(rec.segmentsMode, 1);
    EXPECT_EQ(row(1).substr(0, 41), " QUESTE FUNZIONI SONO ANCORA RUDIMENTALI:");
    EXPECT_EQ(row(7).substr(0, 51), " Premere  U   per terminare e leggere un altro file");
    EXPECT_EQ(row(9).substr(0, 65), " Se vuoi visualizzazione a segmenti verticali premi S se no altro");
    EXPECT_EQ(row(11).substr(0, 44), " Con la visualizzazione a segmenti verticali");
    EXPECT_EQ(row(14).substr(0, 30), "Ora premi un tasto per partire");
}

// ---------------------------------------------------------------------------------------------

namespace {

// The lit y positions of column x between y0 and y1.
std::vector<int> litColumn(int x, int y0, int y1) {
    std::vector<int> lit;
    for (int y = y0; y <= y1; ++y)
        if (platform::point(x, y) != 0) lit.push_back(y);
    return lit;
}

std::vector<int> range(int from, int to, int leftOut = -1) {
    std::vector<int> v;
    for (int y = from; y <= to; ++y)
        if (y != leftOut) v.push_back(y);
    return v;
}

}  // namespace

TEST_F(Replay, SegmentsLeaveOutOnePixelAtTheDashAndCharacterLimits) {
    // rxUnit 20: dashLimitHalf 20 and charEndHalf 20 pixels. One pixel stands for two ticks.
    load({60, -60, 30, -100});
    ASSERT_TRUE(replay("Sx"));
    ASSERT_EQ(rx.dashLimitHalf, 20);
    ASSERT_EQ(rx.charEndHalf, 20);
    // The 60-tick mark grows to 30 pixels above the baseline with a gap at 20.
    EXPECT_EQ(litColumn(4, 100, 200), range(130, 160, 140));
    // The space below it grows to 29 pixels, with its gap at 20 below the baseline.
    EXPECT_EQ(litColumn(8, 100, 200), range(160, 189, 180));
    // A mark of 30 ticks stays shorter than the dash limit: no gap.
    EXPECT_EQ(litColumn(12, 100, 200), range(145, 160));
    EXPECT_EQ(rec.segmentColumn, 16);
}

TEST_F(Replay, SegmentsFollowTheReducedCharacterEnd) {
    rx.reducedCharEnd = 1;  // charEndHalf becomes 10
    load({20, -60, 20});
    ASSERT_TRUE(replay("Sx"));
    ASSERT_EQ(rx.charEndHalf, 10);
    EXPECT_EQ(litColumn(8, 100, 200), range(160, 189, 170));
}

TEST_F(Replay, DecodedCharactersGoToRowTwentyUnderTheirSegments) {
    // Two-tick elements make a segment each but are too short for the persistence filter. After
    // 140 of them an "a" (.-) follows; its closing space is the segment at column 576, so the
    // letter goes to row 20, column 72. More short ones then fill the screen, and the replay
    // waits at the right edge, before the end of data could write over row 20.
    std::vector<int16_t> values;
    for (int i = 0; i < 140; ++i) values.push_back(i % 2 == 0 ? 1 : -1);
    for (const int16_t v : {20, -20, 60, -100}) values.push_back(v);
    for (int i = 0; i < 20; ++i) values.push_back(i % 2 == 0 ? 1 : -1);
    load(values);
    ASSERT_TRUE(replay("Sx"));
    ASSERT_EQ(rec.segmentColumn, 640);
    EXPECT_EQ(row(20).find('A'), 71u) << row(20);
}

TEST_F(Replay, AfterOneHundredAndSixtySegmentsTheReplayWaitsForAKey) {
    // Values of one tick's length and alternating level give one segment each.
    std::vector<int16_t> values;
    for (int i = 0; i < 170; ++i) values.push_back(i % 2 == 0 ? 1 : -1);
    load(values);
    ASSERT_TRUE(replay("Sx"));
    EXPECT_EQ(rec.segmentColumn, 640);
    EXPECT_NE(platform::point(636, 160), 0);
    EXPECT_EQ(row(20).find("FINE LETTURA"), std::string::npos);
}
