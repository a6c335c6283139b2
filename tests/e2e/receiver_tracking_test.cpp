// Following the sender's speed (--track-speed) as the operator meets it: the decoded text and
// the status line's unit when the sender changes speed, the answer at the heard speed, and the
// replay of a recording in mode 8.
#include <gtest/gtest.h>

#include <algorithm>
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

// A bug: the key makes the dots and the gaps after them at unit 8 (30 wpm); its operator makes
// the dashes and every other gap by hand, each at 15 to 20 wpm (12 to 16 ticks a unit).
std::vector<int> bugSignal(const std::string& text) {
    std::vector<int> values;
    int step = 0;
    const auto hand = [&step] { return 12 + (step++ * 7) % 5; };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        const std::string code = morseOf(text[i]);
        for (size_t e = 0; e < code.size(); ++e) {
            const bool dash = code[e] == '-';
            values.push_back(dash ? 3 * hand() : 8);
            const bool last = e + 1 == code.size();
            const bool wordEnds = i + 1 >= text.size() || text[i + 1] == ' ';
            values.push_back(-(last ? (wordEnds ? 7 : 3) * hand() : dash ? hand() : 8));
        }
    }
    return values;
}

int milliseconds(const std::vector<int>& values) {
    int ticks = 0;
    for (int v : values) ticks += v < 0 ? -v : v;
    return ticks * 5;
}

TEST_F(ReceiverRun, ABugIsReadWithTheUnitOfItsDots) {
    const std::string text = "CQ CQ DE IK1ABC IK1ABC PSE K";
    const auto signal = withLeadingSilence(300, bugSignal(text));
    ASSERT_EQ(run('1', "wait 400\nkey F2\ntype 8\nkey Enter\nwait " + std::to_string(milliseconds(signal)) + "\n",
                  signal, "--track-speed"),
              0)
        << output;
    EXPECT_EQ(end->text(12), text);
    EXPECT_EQ(end->text(1).substr(0, 22), " L.U.RIC  8   NFIL  2 ");
}

struct PulseRunCase {
    const char* name;
    const char* options;
    const char* text;  // row 12
};

class NoisePulses : public ReceiverRun, public testing::WithParamInterface<PulseRunCase> {};

TEST_P(NoisePulses, InsideElementGaps) {
    // At 35 wpm (unit 6, filter 1) a pulse of 10 ms inside the first element gap of each P but
    // the first: two ticks, which pass the filter.
    std::vector<int> signal = withLeadingSilence(300, morseSignal("PARIS PARIS PARIS PARIS", 6));
    int seen = 0;
    const std::vector<int> p = {6, -6, 18, -6, 18, -6, 6};
    for (size_t i = 0; i + p.size() <= signal.size(); ++i) {
        if (!std::equal(p.begin(), p.end(), signal.begin() + static_cast<std::ptrdiff_t>(i))) continue;
        if (seen++ == 0) continue;
        signal[i + 1] = -2;
        signal.insert(signal.begin() + static_cast<std::ptrdiff_t>(i) + 2, {2, -2});
    }
    ASSERT_EQ(seen, 4);
    ASSERT_EQ(run('1', "wait 400\nkey F2\ntype 6\nkey Enter\nwait " + std::to_string(milliseconds(signal)) + "\n",
                  signal, GetParam().options),
              0)
        << output;
    EXPECT_EQ(end->text(12), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoisePulses,
    testing::Values(PulseRunCase{"tracking", "--track-speed", "PARIS PARIS PARIS PARIS"},
                    // Without tracking each pulse is a dot: P becomes ..--., no character.
                    PulseRunCase{"off", "", "PARIS  PPLLPARIS  PPLLPARIS  PPLLPARIS"}),
    [](const testing::TestParamInfo<PulseRunCase>& info) { return std::string(info.param.name); });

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
