// The status line and the operator's speed, filter and memorisation keys in a scripted run.
#include <gtest/gtest.h>

#include <string>

#include "e2e/receiver_run.h"

namespace {

using namespace receiver_e2e;

// Fills a short string with blanks up to the 80 columns of a screen row; a longer one would be
// cut, so the expected pieces must fit.
std::string padded(std::string s) {
    s.resize(80, ' ');
    return s;
}

// The pieces below add up to 79 columns, with RICEZ starting at offset 74, and padded() supplies
// the last blank. Other tests cut their substrings at these offsets, such as 34 for NMEM.
TEST_F(ReceiverRun, StatusLineAtStart) {
    ASSERT_EQ(run('1', "wait 400\n"), 0) << output;
    EXPECT_EQ(end->rows[1],
              padded(std::string(" L.U.RIC ") + "20" + "   NFIL " + " 5" + " " + " N " + "  MEM " +
                     "INS" + "   NMEM " + "    0" + "  F1 = HELP " + std::string(15, ' ') +
                     "RICEZ"));
    EXPECT_EQ(end->header, "mode EGA cursor 12 1");
}

// The expected NFIL follows the unit as a quarter rounded down: 20 gives 5, 1 gives 0, 99 gives
// 24.
TEST_F(ReceiverRun, F9AndF10ClampTheUnit) {
    std::string script = "wait 400\nkey";
    for (int i = 0; i < 25; ++i) script += " F9";
    script += "\nwait 100\nsnapshot low.txt\nkey";
    // From 1 to 99 is 98 steps, so 110 presses run past the upper end.
    for (int i = 0; i < 110; ++i) script += " F10";
    script += "\nwait 100\n";
    ASSERT_EQ(run('1', script), 0) << output;
    EXPECT_EQ(snap("low.txt").text(1).substr(0, 22), " L.U.RIC  1   NFIL  0 ");
    EXPECT_EQ(end->text(1).substr(0, 22), " L.U.RIC 99   NFIL 24 ");
}

// A typed unit may exceed the 99 at which F10 stops: 150 is accepted, with NFIL 37.
TEST_F(ReceiverRun, ReceiveUnitEntryRefusesBelowOne) {
    ASSERT_EQ(run('1', "wait 400\nkey F2\nwait 100\nsnapshot prompt.txt\n"
                       "type 0\nkey Enter\nwait 100\ntype -5\nkey Enter\nwait 100\n"
                       "snapshot refused.txt\ntype 150\nkey Enter\nwait 100\n"),
              0)
        << output;
    const Snapshot prompt = snap("prompt.txt");
    EXPECT_EQ(prompt.text(1).substr(0, 31), " L.U.RICEZ. = 20  NUOVO VAL =? ");
    EXPECT_EQ(prompt.text(1).substr(31), std::string(43, ' ') + "RICEZ");  // the rest is blanked
    EXPECT_EQ(prompt.header, "mode EGA cursor 1 32");
    // Each refusal asks again right after the refused reply, on row 1.
    const Snapshot refused = snap("refused.txt");
    // A refused value still appears as the current one in the next prompt. The third prompt
    // reaches column 80 exactly, so its remainder continues on row 2.
    EXPECT_EQ(refused.rows[1],
              " L.U.RICEZ. = 20  NUOVO VAL =? 0 L.U.RICEZ. = 0  NUOVO VAL =? -5 L.U.RICEZ. =-5 ");
    EXPECT_EQ(refused.rows[2].substr(0, 14), " NUOVO VAL =? ");
    EXPECT_EQ(end->text(1).substr(0, 24), " L.U.RIC %150   NFIL 37 ");
    // "%150" takes two columns more than " 20", so the rest of the line starts at 24 instead of
    // 22.
    EXPECT_EQ(end->text(1).substr(24, 36), " N   MEM INS   NMEM     0  F1 = HELP");
    EXPECT_EQ(end->header, "mode EGA cursor 12 1");
}

TEST_F(ReceiverRun, FilterEndOfCharacterAndMemorisationKeys) {
    const auto signal = withLeadingSilence(300, morseSignal("E E E", 20));
    ASSERT_EQ(run('1', "wait 5000\nsnapshot received.txt\nkey F5\nwait 100\nsnapshot f5.txt\n"
                       "key F3\nwait 100\nsnapshot f3prompt.txt\ntype 7\nkey Enter\nwait 100\n"
                       "snapshot f3.txt\nkey Shift+F3\nwait 100\nsnapshot reduced.txt\n"
                       "key F4\nwait 100\nsnapshot f4.txt\nkey Shift+F2\nwait 100\n",
                  signal),
              0)
        << output;
    // The count of memorised characters shows only when the status line is drawn again.
    EXPECT_EQ(snap("received.txt").text(12), "E E E");
    EXPECT_EQ(snap("received.txt").text(1).substr(34, 13), "   NMEM     0");
    // F5 has redrawn the line: three E, the two blanks between them and the first blank of the
    // closing silence make 6.
    EXPECT_EQ(snap("f5.txt").text(1).substr(34, 13), "   NMEM     6");
    EXPECT_EQ(snap("f3prompt.txt").text(1).substr(0, 32), "N. FILTRAGGIO  = 5  NUOVO VAL ? ");
    // A typed filter value stands on its own: the unit stays 20, whose quarter would be 5.
    EXPECT_EQ(snap("f3.txt").text(1).substr(0, 26), " L.U.RIC 20   NFIL  7  N  ");
    EXPECT_EQ(snap("reduced.txt").text(1).substr(0, 26), " L.U.RIC 20   NFIL  7  R  ");
    EXPECT_EQ(snap("f4.txt").text(1).substr(25, 9), "  MEM DIS");
    EXPECT_EQ(end->text(1).substr(60, 13), "in SINCRONIZ ");
    // The silence after the last E has also brought the second blank.
    EXPECT_EQ(end->header, "mode EGA cursor 12 8");
}

TEST_F(ReceiverRun, MemorisationOffKeepsTheTextOutOfTheLog) {
    const auto signal = withLeadingSilence(600, morseSignal("TEST", 20));
    // With 5 ms ticks the signal starts after about 3 s and lasts about 2.1 s, so it falls wholly
    // between the two F4 presses. The second press also redraws the status line, without which a
    // count of 0 would prove nothing.
    ASSERT_EQ(run('1', "wait 1000\nkey F4\nwait 7000\nkey F4\nwait 100\n", signal), 0) << output;
    EXPECT_EQ(end->text(12), "TEST");
    EXPECT_EQ(end->text(1).substr(25, 22), "  MEM INS   NMEM     0");
}

}  // namespace
