// Following the sender's speed (--track-speed) as the operator meets it: the decoded text and
// the status line's unit when the sender changes speed, the answer at the heard speed, and the
// replay of a recording in mode 8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/receiver_run.h"

namespace {

using namespace receiver_e2e;

std::vector<int> joined(std::vector<int> first, const std::vector<int>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A sender at unit 20 (12 wpm) who goes on at unit 14 (17 wpm), then at unit 10 (24 wpm). Much
// faster at once, his first characters would run together before the unit has followed: their
// gaps would be under the old character end.
std::vector<int> speedingUp() {
    return joined(joined(withLeadingSilence(60, morseSignal("CQ CQ DE IK1ABC", 20)),
                         morseSignal("TNX FER CALL", 14)),
                  morseSignal("UR RST 599 5NN", 10));
}

struct TrackCase {
    const char* name;
    char mode;  // the input line: tracking looks only at the marks and gaps measured
    const char* options;
    bool readsTheFasterWords;
    const char* status;  // row 1 as tracking left it, and after F5 redrew it
};

class TrackedRun : public ReceiverRun, public testing::WithParamInterface<TrackCase> {};

TEST_P(TrackedRun, TextAndUnitFollowTheSender) {
    const TrackCase& c = GetParam();
    ASSERT_EQ(run(c.mode, "wait 45000\nsnapshot heard.txt\nkey F5\nwait 100\n", speedingUp(), c.options), 0)
        << output;
    const Snapshot heard = snap("heard.txt");
    const std::string text = heard.text(12);
    EXPECT_EQ(text.substr(0, 16), "CQ CQ DE IK1ABC ");
    if (c.readsTheFasterWords) {
        EXPECT_EQ(text, "CQ CQ DE IK1ABC TNX FER CALL UR RST 599 5NN");
    } else {
        // The fixed unit reads a sender half as fast again, not one twice as fast.
        EXPECT_EQ(text.substr(0, 29), "CQ CQ DE IK1ABC TNX FER CALL ");
        EXPECT_EQ(text.find("RST"), std::string::npos) << text;
    }
    // Tracking redraws the unit and the filter on their own (a whole redraw would drop the
    // transmit queue): the rest of row 1 is as start-up drew it, the text count still 0 until
    // F5 redraws the whole line.
    EXPECT_EQ(heard.text(1).substr(0, 22), c.status);
    EXPECT_EQ(heard.text(1).substr(22), " N   MEM INS   NMEM     0  F1 = HELP                RICEZ");
    EXPECT_EQ(end->text(1).substr(0, 22), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackedRun,
    testing::Values(
        // The filter follows the faster sender down to a quarter of his unit.
        TrackCase{"tracking", '1', "--track-speed", true, " L.U.RIC 10   NFIL  2 "},
        TrackCase{"trackingOnTheParallelPin", '4', "--track-speed", true, " L.U.RIC 10   NFIL  2 "},
        TrackCase{"trackingOnTheInvertedBaycomLine", '7', "--track-speed", true, " L.U.RIC 10   NFIL  2 "},
        // Without the option the receiver stays at its unit: the fastest dashes are dots.
        TrackCase{"off", '1', "", false, " L.U.RIC 20   NFIL  5 "}),
    [](const testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.name); });

TEST_F(ReceiverRun, TheStationAnswersAtTheSpeedItHears) {
    // F6 to transmit, then F2 shows the transmit unit in its question.
    ASSERT_EQ(run('1', "wait 45000\nkey F6\nwait 200\nkey F2\nwait 200\n", speedingUp(), "--track-speed"), 0)
        << output;
    EXPECT_EQ(end->text(1).substr(0, 29), " L.U.TRASM. = 10  NUOVO VAL =");
}

TEST_F(ReceiverRun, ShiftF2SetsTheUnitTrackingStartsFrom) {
    // A sender at unit 8 heard from the start-up unit 20: the synchronisation finds him on five
    // marks, then tracking follows him when he slows to unit 12.
    const auto signal = joined(withLeadingSilence(200, morseSignal("VVV CQ DE IK1ABC", 8)),
                               morseSignal("TNX FER CALL UR RST 599", 12));
    ASSERT_EQ(run('1', "wait 500\nkey Shift+F2\nwait 30000\nkey F5\nwait 100\n", signal, "--track-speed"), 0)
        << output;
    const std::string text = end->text(12);
    EXPECT_NE(text.find("^ "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 23), "TNX FER CALL UR RST 599") << text;
    EXPECT_EQ(end->text(1).substr(0, 12), " L.U.RIC 12 ");
}

TEST_F(ReceiverRun, ReplayInModeEightFollowsTheRecordedSender) {
    // A recording of a sender at unit 12 who slows to unit 16, then a long silence. A value v is
    // replayed as v + 1 ticks, so the unit heard is 17.
    auto values = joined(withLeadingSilence(60, morseSignal("CQ CQ DE IK1ABC", 12)),
                         morseSignal("TNX FER CALL", 16));
    values.push_back(-900);
    dir.write("REC.CWE", signalText(values));
    int ticks = 0;
    for (int v : values) ticks += (v < 0 ? -v : v) + 1;
    const int inSilenceMs = 300 + (ticks - 400) * 5;
    dir.write("DIDAH.CFG", config());
    ASSERT_EQ(run('8', "type REC\nkey Enter\nkey n\nkey n\nkey x\nwait " + std::to_string(inSilenceMs) +
                           "\nkey F5\nwait 100\n",
                  {}, "--track-speed"),
              0)
        << output;
    EXPECT_EQ(end->text(12), "CQ CQ DE IK1ABC TNX FER CALL");
    EXPECT_EQ(end->text(1).substr(0, 12), " L.U.RIC 17 ");
}

}  // namespace
