// Reception as the operator meets it: the simulated signal, every input mode, synchronisation
// and the histogram figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/receiver_run.h"

namespace {

using namespace receiver_e2e;

TEST_F(ReceiverRun, SimulatedFirstPassThenTheNextUnit) {
    ASSERT_EQ(run('5', "wait 67500\nsnapshot pass1.txt\nwait 10000\n"), 0) << output;
    const Snapshot pass1 = snap("pass1.txt");
    EXPECT_EQ(pass1.text(12),
              "cq CQ DE N0CALL  73 DA ORVEL N0CALL SALVEN &*\u00F2EI   SH  5\" PPPPPPP >  ~");
    EXPECT_EQ(pass1.rows[13].substr(0, 13), " L.U.SIM= 15 ");
    // Received characters of the first pass are green; blanks carry the white of the screen.
    EXPECT_EQ(pass1.colours[12].substr(0, 4), "22f2");
    // At unit 15 the word gaps no longer reach the first-blank limit: the words run together.
    EXPECT_EQ(end->rows[13].substr(0, 20), " L.U.SIM= 15  cqCQDE");
    EXPECT_EQ(end->text(1).substr(0, 47), " L.U.RIC 20   NFIL  5  N   MEM INS   NMEM     0");
}

TEST_F(ReceiverRun, SimulatedSignalWithoutColoursShowsTheBlock) {
    dir.write("DIDAH.CFG", config("0"));
    ASSERT_EQ(run('5', "wait 8000\n"), 0) << output;
    EXPECT_EQ(end->text(12), "cq CQ D\u2588");
    EXPECT_EQ(end->header, "mode EGA cursor 12 8");
}

struct ModeCase {
    char mode;
    std::vector<std::string> portLines;  // set-up writes the mode makes
};

class InputModes : public ReceiverRun, public testing::WithParamInterface<ModeCase> {};

// A line read with the wrong polarity would turn the leading silence into one long mark and
// show "~" before anything else; the exact text shows each mode reads its line the right way.
TEST_P(InputModes, DecodeTheRecordedSignal) {
    const ModeCase& c = GetParam();
    const auto signal = withLeadingSilence(60, morseSignal("CQ DE IK1ABC 73", 20));
    ASSERT_EQ(run(c.mode, "wait 20000\n", signal, "--port-log=ports.log"), 0) << output;
    EXPECT_EQ(end->text(12), "CQ DE IK1ABC 73");
    EXPECT_EQ(end->text(1).substr(74, 5), "RICEZ");
    const std::string log = dir.read("ports.log");
    for (const std::string& line : c.portLines) {
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << " in\n" << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, InputModes,
                         testing::Values(ModeCase{'1', {}}, ModeCase{'2', {"MCR 02"}},
                                         ModeCase{'3', {}}, ModeCase{'4', {}},
                                         ModeCase{'6', {"MCR 01", "LCR 40"}},
                                         ModeCase{'7', {"MCR 01", "LCR 40"}}),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return std::string("mode") + info.param.mode;
                         });

TEST_F(ReceiverRun, SimulationIgnoresARecordedSignal) {
    const auto signal = withLeadingSilence(60, morseSignal("EEEE", 20));
    ASSERT_EQ(run('5', "wait 8000\n", signal), 0) << output;
    EXPECT_EQ(end->text(12), "cq CQ D");
}

TEST_F(ReceiverRun, StraightKeyOfModeThreeFollowsAlt) {
    // Alt held by the operator: three dots and three dashes at a unit of 20 ticks (100 ms).
    std::string script = "wait 500\n";
    for (int i = 0; i < 3; ++i) script += "alt down\nwait 100\nalt up\nwait 100\n";
    for (int i = 0; i < 3; ++i) script += "alt down\nwait 300\nalt up\nwait 100\n";
    script += "wait 1000\n";
    ASSERT_EQ(run('3', script, {}, "--port-log=ports.log"), 0) << output;
    EXPECT_EQ(end->text(12), " PPPLLL");
    // The sidetone sounds while Alt is held.
    const std::string log = dir.read("ports.log");
    size_t tones = 0;
    for (size_t at = log.find(" SPK 800\n"); at != std::string::npos;
         at = log.find(" SPK 800\n", at + 1)) {
        ++tones;
    }
    EXPECT_EQ(tones, 6u);
}

struct SyncCase {
    int unit;
    const char* status;
};

class Synchronisation : public ReceiverRun, public testing::WithParamInterface<SyncCase> {};

TEST_P(Synchronisation, ShiftF2FindsTheSendersUnit) {
    const int unit = GetParam().unit;
    const auto signal = withLeadingSilence(200, morseSignal("VVV VVV CQ DE IK1ABC", unit));
    const std::string script = "wait 500\nkey Shift+F2\nwait 100\nsnapshot sync.txt\nwait 60000\n";
    ASSERT_EQ(run('1', script, signal), 0) << output;
    EXPECT_EQ(snap("sync.txt").text(1).substr(60, 12), "in SINCRONIZ");
    EXPECT_EQ(end->text(1).substr(0, 12), GetParam().status);
    EXPECT_EQ(end->text(1).substr(60, 13), std::string(13, ' '));
    const std::string row = end->text(12);
    ASSERT_EQ(row.rfind(" ^ ", 0), 0u) << row;
    EXPECT_NE(row.find(" VVV CQ DE IK1ABC"), std::string::npos) << row;
}

INSTANTIATE_TEST_SUITE_P(Speeds, Synchronisation,
                         testing::Values(SyncCase{50, " L.U.RIC 50 "},
                                         SyncCase{10, " L.U.RIC 10 "}),
                         [](const testing::TestParamInfo<SyncCase>& info) {
                             return "unit" + std::to_string(info.param.unit);
                         });

TEST_F(ReceiverRun, WithoutSynchronisationASlowSenderIsNotRead) {
    const auto signal = withLeadingSilence(200, morseSignal("VVV VVV CQ DE IK1ABC", 50));
    ASSERT_EQ(run('1', "wait 60000\n", signal), 0) << output;
    EXPECT_EQ(end->text(12).find("CQ"), std::string::npos) << end->text(12);
}

TEST_F(ReceiverRun, HistogramFiguresOnRowsEightAndNine) {
    const auto signal = withLeadingSilence(300, morseSignal(repeated("PARIS", 5), 20));
    ASSERT_EQ(run('1', "wait 30000\nkey Shift+F5\nwait 100\nsnapshot hist.txt\n"
                       "key Shift+F4\nwait 100\nkey Shift+F5\nwait 100\n",
                  signal),
              0)
        << output;
    const Snapshot hist = snap("hist.txt");
    EXPECT_EQ(hist.text(12), "PARIS PARIS PARIS PARIS PARIS");
    // 50 dots and 20 dashes, 45 gaps inside characters and 20 between them: single-cell
    // peaks, each a fifth of its count wide.
    EXPECT_EQ(hist.rows[8].substr(54, 22), "  LP 20 10   LL 60  4 ");
    EXPECT_EQ(hist.rows[9].substr(54, 22), "  SE 20  9   SC 60  4 ");
    EXPECT_EQ(hist.header, "mode EGA cursor 12 33");  // two more blanks in the long silence
    // Shift+F4 emptied the counters: the peaks keep their places with nothing in them.
    EXPECT_EQ(end->rows[8].substr(54, 22), "  LP 20  0   LL 60  0 ");
    EXPECT_EQ(end->rows[9].substr(54, 22), "  SE 20  0   SC 60  0 ");
}

}  // namespace
