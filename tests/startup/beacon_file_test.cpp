/*
 * Checks how the beacon file turns into a period and a list of messages in the shared tx state.
 * The table cases hand one line straight to takeBeaconLine; the others write DIDAH.BCN into a
 * temporary folder and let readBeaconFile find it there. The first line that counts gives the
 * period and is itself counted, so beaconLineCount is one more than the number of messages, which
 * start at beaconLines[1].
 */
#include "startup/beacon_file.h"
#include "startup/config_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/runtime.h"
#include "state/program_state.h"
#include "support/test_support.h"
#include "state/transmitter_state.h"

namespace {

using didah::tx;

struct PeriodCase {
    std::string line;
    int16_t period;
};

class BeaconPeriod : public testing::TestWithParam<PeriodCase> {
protected:
    // The period is taken from the first counted line, so the count left by one case must be
    // cleared before the next.
    void SetUp() override { didah::resetProgramState(); }
};

TEST_P(BeaconPeriod, FirstCharacterOnlyLimitedToOneToNine) {
    didah::takeBeaconLine(GetParam().line);
    EXPECT_EQ(tx.beaconPeriod, GetParam().period);
    EXPECT_EQ(tx.beaconLineCount, 1);
}

// The results fit the character code less 48, held to 1..9: 'A' gives 65 - 48 = 17, so 9, and a
// space gives -16, so 1. "\xFF" gives 9 only if the byte is read as unsigned.
INSTANTIATE_TEST_SUITE_P(Lines, BeaconPeriod,
                         testing::Values(PeriodCase{"5", 5}, PeriodCase{"10", 1}, PeriodCase{"9 min", 9},
                                         PeriodCase{" 5", 1}, PeriodCase{"0", 1}, PeriodCase{"A", 9},
                                         PeriodCase{"\t", 1}, PeriodCase{"\xFF", 9},
                                         PeriodCase{std::string(1, '\0'), 1}, PeriodCase{"@", 9}));

class ReadBeaconFile : public testing::Test {
protected:
    void SetUp() override { testsupport::freshMachine(); }
    testsupport::TempDir dir;
};

TEST_F(ReadBeaconFile, SkipsCommentsAndKeepsMessagesExactly) {
    dir.write("DIDAH.BCN",
              "' beacon file\r\n"
              "\r\n"
              "3 minutes\r\n"
              " vvv de IK1ABC @ ' not a comment\r\n"
              "' another comment\r\n"
              "\r\n"
              "  qrv  \r\n");
    didah::readBeaconFile();
    EXPECT_EQ(tx.beaconPeriod, 3);
    EXPECT_EQ(tx.beaconLineCount, 3);
    EXPECT_EQ(tx.beaconLines[1], " vvv de IK1ABC @ ' not a comment");
    EXPECT_EQ(tx.beaconLines[2], "  qrv  ");
    EXPECT_EQ(tx.beaconLines[3], "");
}

TEST_F(ReadBeaconFile, MoreThanTenCountedLinesKeepNineMessages) {
    std::string text = "2\n";
    for (int i = 1; i <= 15; ++i) text += "msg" + std::to_string(i) + "\n";
    dir.write("DIDAH.BCN", text);
    didah::readBeaconFile();
    // Sixteen lines count here, but the total stops at ten: the period and msg1 to msg9.
    EXPECT_EQ(tx.beaconLineCount, 10);
    EXPECT_EQ(tx.beaconPeriod, 2);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(tx.beaconLines[i], "msg" + std::to_string(i));
}

TEST_F(ReadBeaconFile, OnlyCommentsLeaveEverythingAtZero) {
    dir.write("DIDAH.BCN", "' one\r\n'two\r\n\r\n");
    didah::readBeaconFile();
    EXPECT_EQ(tx.beaconLineCount, 0);
    // Zero lies outside the 1..9 a period line can give, so it shows that none was read.
    EXPECT_EQ(tx.beaconPeriod, 0);
}

TEST_F(ReadBeaconFile, EmptyFileReadsNothing) {
    dir.write("DIDAH.BCN", "");
    didah::readBeaconFile();
    EXPECT_EQ(tx.beaconLineCount, 0);
}

TEST_F(ReadBeaconFile, CrOrLfAloneAndNoFinalLineEnd) {
    dir.write("DIDAH.BCN", "4\rfirst\nsecond\r\nthird");
    didah::readBeaconFile();
    EXPECT_EQ(tx.beaconPeriod, 4);
    EXPECT_EQ(tx.beaconLineCount, 4);
    EXPECT_EQ(tx.beaconLines[1], "first");
    EXPECT_EQ(tx.beaconLines[2], "second");
    EXPECT_EQ(tx.beaconLines[3], "third");
}

// A message beyond any real line is kept up to the length the reader keeps; the next message is
// read as it stands.
TEST_F(ReadBeaconFile, MegabyteMessageIsCutToTheKeptLength) {
    dir.write("DIDAH.BCN", "1\r\n" + std::string(1 << 20, 'e') + "\r\nnext\r\n");
    didah::readBeaconFile();
    EXPECT_EQ(tx.beaconLines[1], std::string(didah::kSettingsLineKeep, 'e'));
    EXPECT_EQ(tx.beaconLines[2], "next");
    // The tail that was cut off does not come back as further messages.
    EXPECT_EQ(tx.beaconLineCount, 3);
}

TEST_F(ReadBeaconFile, MissingFileIsReportedToTheCaller) {
    EXPECT_THROW(didah::readBeaconFile(), platform::FileNotFound);
    EXPECT_EQ(tx.beaconLineCount, 0);
}

}  // namespace
