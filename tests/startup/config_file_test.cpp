/*
 * Checks how the settings file DIDAH.CFG becomes program settings, from a single line up to the
 * ports, flags and message texts derived from it. The first tests call the line and number
 * functions alone; the ReadConfiguration tests write a file, call readConfiguration and look at
 * the global state and the screen; the last ones fill cfg.configValue by hand and call
 * deriveSettings or splitResponderTrigger without a file. Since cfg, ports, tx and run are shared
 * globals, the state is reset before each of these cases, or one would see the values of another.
 */
#include "startup/config_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>
#include <string>

#include "platform/runtime.h"
#include "platform/station_status.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "support/test_support.h"
#include "state/transmitter_state.h"

namespace {

using testsupport::TempDir;

// One line without its line end, and the value expected from it. The name becomes part of the
// test's name, so it must be unique in the table and hold only letters, digits and underscores.
struct ValueCase {
    const char* name;
    std::string line;
    std::string value;
};

class ConfigValueFromLine : public testing::TestWithParam<ValueCase> {};

TEST_P(ConfigValueFromLine, TakesTheValue) {
    EXPECT_EQ(didah::configValueFromLine(GetParam().line), GetParam().value);
}

// The value ends before the first blank or apostrophe, and in any case before the line's last
// character, which is dropped whatever it is: "300" gives "30". A line that starts with a blank
// therefore gives an empty value, and a tab does not end one. An "@" becomes a blank without
// ending the value, which is how "San@Remo " can hold two words.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigValueFromLine,
    testing::Values(ValueCase{"BlankThenComment", "300 ' pacing count", "300"},
                    ValueCase{"NothingAfter", "300", "30"},
                    ValueCase{"ApostropheDirectlyAfter", "300'comment", "300"},
                    ValueCase{"LeadingBlank", " 300 ", ""},
                    ValueCase{"SingleCharacter", "1", ""},
                    ValueCase{"AtBecomesBlank", "San@Remo ", "San Remo"},
                    ValueCase{"TabIsTakenAsItIs", "a\tb ", "a\tb"},
                    ValueCase{"BinaryBytesTaken", std::string("\x01\xFF\x00z ", 5),
                              std::string("\x01\xFF\x00z", 4)},
                    ValueCase{"OnlyTheLastCharacterDropped", "beacon\t", "beacon"},
                    ValueCase{"AtAsLastCharacterDropped", "ab@", "ab"},
                    ValueCase{"AtAtStart", "@@x ", "  x"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first character decides, and only a line of no characters at all is empty: a single blank
// already makes a value line.
TEST(ConfigValueLine, EmptyAndCommentLinesCarryNoValue) {
    EXPECT_FALSE(didah::isConfigValueLine(""));
    EXPECT_FALSE(didah::isConfigValueLine("' comment"));
    EXPECT_FALSE(didah::isConfigValueLine("'"));
    EXPECT_TRUE(didah::isConfigValueLine(" "));
    EXPECT_TRUE(didah::isConfigValueLine("x"));
}

// With no blank or apostrophe to stop at, 1048576 characters give 1048575. The function sets no
// limit of its own; the cut to kSettingsLineKeep is made when a file is read.
TEST(ConfigValueFromLine, MegabyteLineGivesAllButItsLastCharacter) {
    const std::string line(1 << 20, 'x');
    EXPECT_EQ(didah::configValueFromLine(line).size(), line.size() - 1);
}

struct CountCase {
    const char* value;
    int16_t count;
};

class ParseDelayCount : public testing::TestWithParam<CountCase> {};

TEST_P(ParseDelayCount, ReadsSixteenBitDecimal) {
    EXPECT_EQ(didah::parseDelayCount(GetParam().value), GetParam().count);
}

// Each character makes the count ten times itself plus the code minus 48, kept in sixteen bits. So
// 65837 - 65536 = 301, "3a" is 30 + 49 = 79, and "-5" is -3 * 10 + 5 = -25, not minus five. The
// "\xFF" case expects 207, which needs the byte read as unsigned; a signed one would give -49.
INSTANTIATE_TEST_SUITE_P(Values, ParseDelayCount,
                         testing::Values(CountCase{"", 0}, CountCase{"0", 0}, CountCase{"300", 300},
                                         CountCase{"007", 7}, CountCase{"32767", 32767},
                                         // Past 32767 the count wraps to a negative number.
                                         CountCase{"32768", -32768}, CountCase{"40000", -25536},
                                         CountCase{"65536", 0}, CountCase{"65837", 301},
                                         // A non-digit counts its code minus 48.
                                         CountCase{"3a", 3 * 10 + ('a' - 48)},
                                         CountCase{"-5", ('-' - 48) * 10 + 5},
                                         CountCase{"\xFF", 255 - 48}));

// A fresh machine and state in a temporary directory holding the given DIDAH.CFG.
class ReadConfiguration : public testing::Test {
protected:
    void SetUp() override { testsupport::freshMachine(); }
    void writeConfig(const std::string& text) { dir.write("DIDAH.CFG", text); }
    std::string row(int r) { return platform::screenRow(r); }
    static std::string padded(std::string text) {
        text.resize(80, ' ');
        return text;
    }
    // readConfiguration is given no path, so the tests rely on it looking in this directory. As a
    // fixture member it is made anew for each test, before SetUp runs.
    TempDir dir;
};

// Eleven values with the comments and empty lines a station would write.
const char* kElevenValues =
    "' DIDAH configuration\r\n"
    "300 ' pacing\r\n"
    "\r\n"
    "2 ' serial port\r\n"
    "2 ' parallel port\r\n"
    "0 ' sidetone\r\n"
    "1 ' colour\r\n"
    "1 ' tone keying\r\n"
    "' station\r\n"
    "IK1ABC ' call\r\n"
    "Mario@Rossi ' name\r\n"
    "San@Remo ' qth\r\n"
    "beacon ' automatic\r\n"
    "ABC ' trigger\r\n"
    "' end\r\n";

// Fifteen lines less three comments and an empty one leave exactly eleven values, numbered from 1.
// Value 2 is "2", so the serial base is 0x2F8 and its other ports lie at base + 3, + 4 and + 6;
// value 3 is "2" and gives 0x3BC.
TEST_F(ReadConfiguration, ElevenValuesAreTakenAndDerived) {
    writeConfig(kElevenValues);
    didah::readConfiguration();
    EXPECT_EQ(row(1), padded("TUTTI I DATI PRESENTI"));
    EXPECT_EQ(platform::cursorRow(), 2);
    EXPECT_EQ(didah::cfg.delayCount, 300);
    EXPECT_EQ(didah::ports.comBase, 0x2F8);
    EXPECT_EQ(didah::ports.comLcrPort, 0x2FB);
    EXPECT_EQ(didah::ports.comMcrPort, 0x2FC);
    EXPECT_EQ(didah::ports.comMsrPort, 0x2FE);
    EXPECT_EQ(didah::ports.lptBase, 0x3BC);
    EXPECT_EQ(didah::ports.lptStatusPort, 0x3BD);
    EXPECT_EQ(didah::cfg.sidetoneOff, 1);
    EXPECT_EQ(didah::cfg.toneKeying, 1);
    EXPECT_EQ(didah::cfg.callSign, "IK1ABC");
    EXPECT_EQ(didah::cfg.opName, "Mario Rossi");
    EXPECT_EQ(didah::cfg.qth, "San Remo");
    EXPECT_EQ(didah::cfg.configValue[10], "beacon");
    EXPECT_EQ(didah::cfg.predefinedLines[1], " cq cq C cq de IK1ABC IK1ABC k@");
    EXPECT_EQ(didah::cfg.predefinedLines[2], "= name is Mario Rossi  Mario Rossi  =");
    EXPECT_EQ(didah::cfg.predefinedLines[3], "= qth is San Remo  San Remo  = ");
    EXPECT_EQ(didah::cfg.predefinedLines[4], "IK1ABC");
    EXPECT_EQ(didah::cfg.responderLength, 3);
    EXPECT_EQ(didah::cfg.responderChars[0], "A");
    EXPECT_EQ(didah::cfg.responderChars[2], "C");
    EXPECT_EQ(didah::cfg.responderChars[3], "");
    EXPECT_EQ(didah::tx.txFileName, "DUMMY");
    EXPECT_EQ(didah::run.openingConfig, 0);
}

// One value too many discards all but value 1: the delay stays 300, while values 2 to 11 are
// overwritten before the settings are derived. The file's "2" for the serial port would otherwise
// have given 0x2F8.
TEST_F(ReadConfiguration, TwelveValuesFallBackToDefaultsButKeepValueOne) {
    writeConfig(std::string(kElevenValues) + "extra \r\n");
    didah::readConfiguration();
    EXPECT_EQ(row(1), padded("NUMERO DATI DIVERSO DAL PREVISTO, ASSUMO I VALORI DI DEFAULT "));
    EXPECT_EQ(didah::cfg.delayCount, 300);
    for (int n = 2; n <= 6; ++n)
        EXPECT_EQ(didah::cfg.configValue[n], n == 6 ? "0" : "1") << "value " << n;
    for (int n = 7; n <= 11; ++n) EXPECT_EQ(didah::cfg.configValue[n], "") << "value " << n;
    EXPECT_EQ(didah::ports.comBase, 0x3F8);
    EXPECT_EQ(didah::ports.lptBase, 0x378);
    EXPECT_EQ(didah::cfg.sidetoneOff, 0);
    EXPECT_EQ(didah::cfg.toneKeying, 0);
    EXPECT_EQ(didah::cfg.responderLength, 0);
    EXPECT_EQ(didah::cfg.responderChars[0], "");
}

// Nothing is written to dir. Unlike a wrong count, this leaves no value 1 to keep, so it stays
// empty and the delay count is 0.
TEST_F(ReadConfiguration, MissingFileGivesDefaultsAndAnEmptyCount) {
    didah::readConfiguration();
    EXPECT_EQ(row(1), padded("NON TROVATO FILE DIDAH.CFG"));
    EXPECT_EQ(row(2), padded(""));
    EXPECT_EQ(didah::run.openingConfig, 0);
    EXPECT_EQ(didah::cfg.configValue[1], "");
    EXPECT_EQ(didah::cfg.delayCount, 0);
    EXPECT_EQ(didah::cfg.configValue[4], "1");
    EXPECT_EQ(didah::cfg.configValue[6], "0");
    // An empty call sign leaves three blanks between "de" and "k@".
    EXPECT_EQ(didah::cfg.predefinedLines[1], " cq cq C cq de   k@");
    EXPECT_EQ(didah::cfg.predefinedLines[2], "= name is     =");
    EXPECT_EQ(didah::cfg.predefinedLines[4], "");
    EXPECT_EQ(didah::tx.txUnit, 20);
    EXPECT_EQ(didah::tx.txEchoColumn, 40);
}

// The file is found, so the message is the one for a wrong count, not for a missing file.
TEST_F(ReadConfiguration, EmptyFileIsAWrongCountWithEmptyValueOne) {
    writeConfig("");
    didah::readConfiguration();
    EXPECT_EQ(row(1), padded("NUMERO DATI DIVERSO DAL PREVISTO, ASSUMO I VALORI DI DEFAULT "));
    EXPECT_EQ(didah::cfg.delayCount, 0);
}

// The same eleven values with every kind of line end, and none after the last line.
TEST_F(ReadConfiguration, LineEndsOfEveryKindAreAccepted) {
    for (const char* end : {"\r", "\n", "\r\n"}) {
        // Without a new machine, a later pass could succeed on the settings and the message left
        // by the one before.
        testsupport::freshMachine();
        std::string text = "' comment";
        // Each value has a blank after it to be dropped in place of its last character; "Z" would
        // otherwise come out empty.
        for (const char* value : {"120 ", "2 ", "1 ", "1 ", "1 ", "0 ", "K1XX ", "Al ", "Here ",
                                  "x ", "Z "})
            text += std::string(end) + value;
        writeConfig(text);
        didah::readConfiguration();
        EXPECT_EQ(row(1), padded("TUTTI I DATI PRESENTI")) << "line end " << int(end[0]);
        EXPECT_EQ(didah::cfg.delayCount, 120);
        EXPECT_EQ(didah::cfg.configValue[11], "Z");
        EXPECT_EQ(didah::ports.comBase, 0x2F8);
    }
}

TEST_F(ReadConfiguration, LowerCaseFileNameIsFound) {
    dir.write("didah.cfg", "250 \n");
    didah::readConfiguration();
    EXPECT_EQ(row(1), padded("NUMERO DATI DIVERSO DAL PREVISTO, ASSUMO I VALORI DI DEFAULT "));
    EXPECT_EQ(didah::cfg.delayCount, 250);
}

// A binary file and a megabyte line are read like any other: values are counted, nothing breaks,
// and a line beyond any real one is kept only up to the length the reader keeps.
TEST_F(ReadConfiguration, BinaryAndHugeLinesAreOrdinaryValues) {
    // The explicit length keeps the leading zero byte, at which a plain C string would end. These
    // two lines and the nine below make eleven values, so the huge line must count as one value,
    // not several.
    std::string text = std::string("\x00\x01\x02 \xFE\xFF\r\n", 8) + std::string(1 << 20, 'Q') + "\r\n";
    for (int i = 0; i < 9; ++i) text += "1 \r\n";
    writeConfig(text);
    didah::readConfiguration();
    EXPECT_EQ(row(1), padded("TUTTI I DATI PRESENTI"));
    EXPECT_EQ(didah::cfg.configValue[1], std::string("\x00\x01\x02", 3));
    // Bytes 0, 1 and 2 count as -48, -47 and -46: first -48, then -480 - 47 = -527, then -5270 -
    // 46 = -5316, which still fits sixteen bits.
    EXPECT_EQ(didah::cfg.delayCount, static_cast<int16_t>((-48 * 10 - 47) * 10 - 46));
    // The line is first cut to kSettingsLineKeep characters and then loses its last one, having no
    // blank to stop at.
    EXPECT_EQ(didah::cfg.configValue[2], std::string(didah::kSettingsLineKeep - 1, 'Q'));
    EXPECT_EQ(didah::cfg.configValue[3], "1") << "the line after the long one is read as it stands";
    EXPECT_EQ(didah::ports.comBase, 0x3F8);
}

// A DIDAH.CFG that is there but cannot be read is taken as a missing one: the defaults, an
// empty value 1 (so the calibration runs), the reason on the screen and on standard error.
TEST_F(ReadConfiguration, UnreadableFileIsTakenLikeAMissingOne) {
    // Opening a FIFO that nobody writes to normally blocks, and the zero device never ends, so a
    // reader that did not turn these away would hang here rather than fail an expectation.
    const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"a folder", [&] { std::filesystem::create_directory(dir.path() + "/DIDAH.CFG"); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo((dir.path() + "/DIDAH.CFG").c_str(), 0644), 0); }},
        {"a link to the zero device",
         [&] { std::filesystem::create_symlink("/dev/zero", dir.path() + "/DIDAH.CFG"); }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(kind);
        testsupport::freshMachine();
        // The kind before has to go, as the next one takes the same name. remove_all removes a
        // symbolic link itself, not its target.
        std::filesystem::remove_all(dir.path() + "/DIDAH.CFG");
        make();
        didah::readConfiguration();
        EXPECT_EQ(didah::run.openingConfig, 0);
        EXPECT_EQ(row(1), padded("ERRORE LETTURA FILE DIDAH.CFG"));
        EXPECT_EQ(row(2), padded(""));
        EXPECT_EQ(didah::cfg.delayCount, 0);
        EXPECT_EQ(didah::cfg.configValue[4], "1");
        EXPECT_EQ(didah::ports.comBase, 0x3F8);
        EXPECT_NE(platform::stationStatus().lastNotice.find("DIDAH.CFG"), std::string::npos);
    }
}

// Without permission to read it: the same, as an ordinary user sees it.
TEST_F(ReadConfiguration, FileWithoutReadPermissionIsTakenLikeAMissingOne) {
    dir.write("DIDAH.CFG", "300 \r\n1 \r\n");
    ASSERT_EQ(::chmod((dir.path() + "/DIDAH.CFG").c_str(), 0), 0);
    // A superuser may read the file in spite of mode 0, hence the ordinary user. The lambda
    // returns the first mismatch as text, or an empty string if all is as expected; no result at
    // all means there was no such user, and the test is skipped.
    const auto result = testsupport::asOrdinaryUser(dir, [&]() -> std::string {
        didah::readConfiguration();
        if (row(1) != padded("ERRORE LETTURA FILE DIDAH.CFG")) return "row 1: " + row(1);
        if (didah::cfg.delayCount != 0) return "delayCount " + std::to_string(didah::cfg.delayCount);
        if (platform::stationStatus().lastNotice.find("Permission denied") == std::string::npos)
            return "notice: " + platform::stationStatus().lastNotice;
        return "";
    });
    if (!result) GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(*result, "");
}

struct PortCase {
    const char* serial;
    const char* parallel;
    uint16_t comBase;
    uint16_t lptBase;
};

class PortChoice : public testing::TestWithParam<PortCase> {
protected:
    void SetUp() override { didah::resetProgramState(); }
};

TEST_P(PortChoice, ComparesTheWholeValue) {
    didah::cfg.configValue[2] = GetParam().serial;
    didah::cfg.configValue[3] = GetParam().parallel;
    didah::deriveSettings();
    EXPECT_EQ(didah::ports.comBase, GetParam().comBase);
    EXPECT_EQ(didah::ports.comMsrPort, GetParam().comBase + 6);
    EXPECT_EQ(didah::ports.lptBase, GetParam().lptBase);
    EXPECT_EQ(didah::ports.lptStatusPort, GetParam().lptBase + 1);
}

// Only the exact text "2" selects the second port; "02", "2\t", "3" and an empty value give the
// first. The last case mixes the two choices, so taking one port from the other's value would
// show.
INSTANTIATE_TEST_SUITE_P(Values, PortChoice,
                         testing::Values(PortCase{"1", "1", 0x3F8, 0x378}, PortCase{"2", "2", 0x2F8, 0x3BC},
                                         PortCase{"3", "3", 0x3F8, 0x378}, PortCase{"", "", 0x3F8, 0x378},
                                         PortCase{"02", "2\t", 0x3F8, 0x378},
                                         PortCase{"1", "2", 0x3F8, 0x3BC}));

// The two flags run opposite ways: "1" clears sidetoneOff but sets toneKeying. Any other text,
// such as "11" or "yes", therefore leaves the sidetone off and tone keying off.
TEST(OptionFlags, OnlyAnExactOneSwitchesAnOption) {
    for (const char* v : {"1", "0", "11", "", "yes"}) {
        didah::resetProgramState();
        didah::cfg.configValue[4] = v;
        didah::cfg.configValue[6] = v;
        didah::deriveSettings();
        const bool one = std::string(v) == "1";
        EXPECT_EQ(didah::cfg.sidetoneOff, one ? 0 : 1) << v;
        EXPECT_EQ(didah::cfg.toneKeying, one ? 1 : 0) << v;
    }
}

TEST(ResponderTrigger, SplitsOneCharacterAnEntryWithAnEmptyEnd) {
    didah::resetProgramState();
    // Lies beyond the end of the new trigger, to show that old entries further on are cleared too,
    // not just the one after the last character.
    didah::cfg.responderChars[5] = "stale";
    didah::cfg.configValue[11] = "CQ%";
    didah::splitResponderTrigger();
    EXPECT_EQ(didah::cfg.responderLength, 3);
    EXPECT_EQ(didah::cfg.responderChars[0], "C");
    EXPECT_EQ(didah::cfg.responderChars[1], "Q");
    EXPECT_EQ(didah::cfg.responderChars[2], "%");
    EXPECT_EQ(didah::cfg.responderChars[3], "");
    EXPECT_EQ(didah::cfg.responderChars[5], "");
}

// Of 26 letters, A to T fill entries 0 to 19. Entry 20 must exist to hold the empty end, so
// responderChars needs at least 21 entries.
TEST(ResponderTrigger, LongerThanTwentyIsCutToTwenty) {
    didah::resetProgramState();
    didah::cfg.configValue[11] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    didah::splitResponderTrigger();
    EXPECT_EQ(didah::cfg.responderLength, 20);
    EXPECT_EQ(didah::cfg.responderChars[19], "T");
    EXPECT_EQ(didah::cfg.responderChars[20], "");
}

}  // namespace
