// The example DIDAH.CFG and DIDAH.BCN shipped with the program: they work as they stand and give
// the values their comments and the README name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/runtime.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "support/test_support.h"
#include "transmitter/station_run.h"

namespace {

std::string example(const std::string& name) {
    std::ifstream in(std::string(DIDAH_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The example with value 10 switched on, the one edit the README asks for to use the beacon.
std::string exampleConfigWithBeacon() {
    std::string text = example("DIDAH.CFG");
    const size_t at = text.find("\noff ");
    EXPECT_NE(at, std::string::npos);
    return text.replace(at + 1, 3, "beacon");
}

}  // namespace

TEST(ExampleConfig, GivesTheValuesItsCommentsName) {
    testsupport::freshMachine();
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", example("DIDAH.CFG"));
    didah::readConfiguration();
    EXPECT_EQ(platform::screenRow(1).substr(0, 22), "TUTTI I DATI PRESENTI ");
    EXPECT_EQ(didah::cfg.delayCount, 300);
    EXPECT_EQ(didah::ports.comBase, 0x3F8);
    EXPECT_EQ(didah::ports.lptBase, 0x378);
    EXPECT_EQ(didah::cfg.sidetoneOff, 0);
    EXPECT_EQ(didah::cfg.configValue[5], "1");
    EXPECT_EQ(didah::cfg.toneKeying, 0);
    EXPECT_EQ(didah::cfg.callSign, "n0call");
    EXPECT_EQ(didah::cfg.opName, "mario");
    EXPECT_EQ(didah::cfg.qth, "san remo");
    EXPECT_EQ(didah::cfg.configValue[10], "off");
    EXPECT_EQ(didah::cfg.responderLength, 3);
    EXPECT_EQ(didah::cfg.responderChars[0] + didah::cfg.responderChars[1] + didah::cfg.responderChars[2], "QRZ");
}

TEST(ExampleConfig, StationKeysItsCallAtTwelveWpmAndShowsItsLines) {
    txtest::StationRun station;
    station.dir.write("DIDAH.CFG", example("DIDAH.CFG"));
    // No calibration screen: the title leads straight to the mode page. F8 4 keys the call sign;
    // then the help's third page lists the predefined lines.
    station.run(txtest::startInMode('1') + "key F6\nkey F8 4\nwait 10000\nkey F6\nwait 100\n" +
                "snapshot sent.snap\nkey F1\nwait 100\nkey x\nwait 100\nkey x\nwait 100\n");
    EXPECT_NE(station.dir.read("sent.snap").find("\n                                       N0CALL █"), std::string::npos);
    // N is dash, dot: 3, 1 and 1 units of 20 ticks of 5 ms (12 WPM).
    const auto runs = txtest::keyedRuns(txtest::levels(station.writes, "LPT", 0x01), 0);
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[0], txtest::unitsUs(3, 20));
    EXPECT_EQ(runs[1], -txtest::unitsUs(1, 20));
    EXPECT_EQ(runs[2], txtest::unitsUs(1, 20));
    EXPECT_EQ(station.row(8), "   1      cq cq C cq de n0call n0call k@");
    EXPECT_EQ(station.row(9), "   2     = name is mario  mario  =");
    EXPECT_EQ(station.row(10), "   3     = qth is san remo  san remo  =");
    EXPECT_EQ(station.row(11), "   4     n0call");
}

TEST(ExampleBeacon, GivesItsPeriodAndMessagesAndSendsTheFirstAfterFiveMinutes) {
    txtest::StationRun station;
    station.dir.write("DIDAH.CFG", exampleConfigWithBeacon());
    station.dir.write("DIDAH.BCN", example("DIDAH.BCN"));
    // Mode 1 on an unconnected port is a quiet channel; responder off, beacon type 3 (CW).
    station.run("wait 100\nkey Space\nwait 100\nkey 1\nwait 100\nkey n\nwait 100\ntype 3\nkey Enter\n"
                "wait 100\nsnapshot page.snap\nkey Space\nwait 360000\n",
                "--start-time=12:00:00");
    const std::string page = station.dir.read("page.snap");
    EXPECT_NE(page.find("mumero righe messaggi lette  3 "), std::string::npos) << page;
    EXPECT_NE(page.find("periodicita' beacon minuti  5 "), std::string::npos) << page;
    EXPECT_NE(page.find("\nvvv vvv de n0call n0call beacon k "), std::string::npos) << page;
    EXPECT_NE(page.find("\nn0call qth san remo "), std::string::npos) << page;
    EXPECT_NE(page.find("\nn0call pse qsl via bureau "), std::string::npos) << page;
    EXPECT_EQ(station.row(12), " 12:05:00 VVV VVV DE N0CALL N0CALL BEACON K@");
    EXPECT_EQ(station.row(1).substr(74), "RICEZ");
}

namespace {

std::string sourceFile(const std::string& name) {
    std::ifstream in(std::string(DIDAH_SOURCE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What lies between `from` and the next `to` after it in `text`; empty when either is missing.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find(from);
    if (start == std::string::npos) return {};
    const size_t end = text.find(to, start + from.size());
    if (end == std::string::npos) return {};
    return text.substr(start + from.size(), end - start - from.size());
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A documented run: in an empty folder, and in one with the example DIDAH.CFG, the simulated
// call is on the final screen.
void expectDecodedText(const std::string& script, const std::string& args, const std::string& snapshot) {
    for (const bool withConfig : {false, true}) {
        SCOPED_TRACE(withConfig ? "with the example DIDAH.CFG" : "in an empty folder");
        testsupport::TempDir dir;
        if (withConfig) dir.write("DIDAH.CFG", example("DIDAH.CFG"));
        dir.write(between(args, "--script=", " "), script);
        std::string out;
        ASSERT_EQ(testsupport::runDidah(dir.path(), args, &out), 0) << out;
        const std::string screen = dir.read(snapshot);
        EXPECT_NE(screen.find("CQ DE N0CALL  73 DA ORVEL"), std::string::npos) << screen;
    }
}

}  // namespace

TEST(DocumentedExamples, TheReadmeScriptRunsAsWritten) {
    const std::string readme = sourceFile("README.md");
    const std::string command = between(readme, "Example: `didah ", "` with");
    const std::string script = between(readme, "` with\n\n```\n", "```");
    ASSERT_NE(command, "");
    ASSERT_NE(script, "");
    expectDecodedText(script, command + " ", "end.txt");
}

TEST(DocumentedExamples, TheManualPagesScriptRunsAsWritten) {
    const std::string page = sourceFile("docs/didah.1");
    // The page's printf line and the didah line after it, as man shows them.
    const std::string format = between(page, ".B printf \\(aq", "\\(aq > demo.script");
    const std::string command = replaced(between(page, "\\(aq > demo.script\n.B didah ", "\n"), "\\-", "-");
    ASSERT_NE(format, "");
    ASSERT_NE(command, "");
    expectDecodedText(replaced(format, "\\en", "\n"), command + " ", "end.txt");
}

TEST(DocumentedExamples, TheBuiltInDemonstrationEndsOnTheCallDecoded) {
    testsupport::TempDir dir;
    std::string out;
    // From a folder of the operator's, which it leaves as it was; its own folder goes afterwards.
    ASSERT_EQ(testsupport::runDidah(dir.path(), "--demo", &out, "TMPDIR=" + dir.path() + " "), 0) << out;
    EXPECT_EQ(out.rfind(" L.U.RIC 20   NFIL  5  N   MEM INS   NMEM    57  F1 = HELP", 0), 0u) << out;
    std::string last;
    std::istringstream rows(out);
    int count = 0;
    for (std::string row; std::getline(rows, row); ++count)
        if (!row.empty()) last = row;
    EXPECT_EQ(count, 25) << out;
    EXPECT_EQ(last, "cq CQ DE N0CALL  73 DA ORVEL N0CALL SALVEN &*òEI   SH  5\"") << out;
    EXPECT_EQ(out.find("PPPPPPP"), std::string::npos) << "ends on the disturbance:\n" << out;
    std::string left;
    testsupport::runDidah(dir.path(), "--version; ls -A", &left);
    EXPECT_EQ(left, "didah 2.0\n") << "left behind: " << left;
}
