// --text-out as another program reads it: a line for each turn with its UTC time and direction,
// UTF-8, and each character there as soon as it was received or sent.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "transmitter/station_run.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(TextOut, EachTurnIsALineWithItsUtcTimeAndDirection) {
    txtest::StationRun station;
    // The simulated call is received, then a line is typed and sent, then the station receives again.
    station.run(txtest::startInMode('5') + "key Shift+F2\nwait 20000\nkey F6\nwait 50\ntype cq de ik1abc@\nwait 40000\n",
                "--text-out=text.txt --start-time=23:59:50");
    const auto got = lines(station.dir.read("text.txt"));
    ASSERT_EQ(got.size(), 3u) << station.dir.read("text.txt");
    // The first character decoded 3 s in; the transmission began at 21.4 s, past midnight UTC,
    // and the "@" that ended it is no text.
    EXPECT_EQ(got[0], "1970-01-01T23:59:53Z RX A CQ DE N0CALL  73 ");
    EXPECT_EQ(got[1], "1970-01-02T00:00:11Z TX CQ DE IK1ABC");
    EXPECT_EQ(got[2].substr(0, 27), "1970-01-02T00:00:26Z RX DA ");
    // What the screen showed of the same run, the received text in the same words.
    EXPECT_NE(station.row(12).find("A CQ DE N0CALL  73"), std::string::npos);
}

TEST(TextOut, CharactersOutsideAsciiAreWrittenAsUtf8) {
    txtest::StationRun station;
    // à is PLPL, £ PPPLP: received from the signal file (units of 5 ms; dots of 100 ms).
    station.dir.write("sig.cwe", "20\r\n-20\r\n60\r\n-20\r\n20\r\n-20\r\n60\r\n-60\r\n20\r\n-20\r\n20\r\n-20\r\n20\r\n-20\r\n60\r\n-20\r\n20\r\n-300\r\n");
    station.run(txtest::startInMode('1') + "wait 5000\n", "--signal=sig.cwe --text-out=text.txt");
    const auto got = lines(station.dir.read("text.txt"));
    ASSERT_EQ(got.size(), 1u) << station.dir.read("text.txt");
    EXPECT_EQ(got[0].substr(20, 9), " RX à£ ");
}

TEST(TextOut, EachCharacterIsThereWhileTheRunGoesOn) {
    // A real-time run: the simulated call's first characters must reach the reader long before
    // the run ends, not when a buffer fills or the program leaves.
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    dir.write("run.script", txtest::startInMode('5') + "key Shift+F2\nwait 30000\n");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execl(DIDAH_BINARY, DIDAH_BINARY, "--display=none", "--script=run.script", "--text-out=-",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string got;
    char buf[256];
    while (got.find("CQ") == std::string::npos) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    // The run has 25 s to go.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the text came only at the end of the run";
    EXPECT_NE(got.find(" RX A CQ"), std::string::npos) << got;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out[0]);
}

TEST(TextOut, StandardOutputIsRefusedWhereTheTerminalDrawsTheScreen) {
    testsupport::TempDir dir;
    dir.write("run.script", "wait 10\n");
    std::string out;
    EXPECT_EQ(testsupport::runDidah(dir.path(), "--display=terminal --script=run.script --text-out=-", &out), 2);
    EXPECT_NE(out.find("--text-out=- writes on the terminal the program is drawn in"), std::string::npos) << out;
}

TEST(TextOut, AFileThatCannotBeWrittenIsRefusedBeforeTheRun) {
    testsupport::TempDir dir;
    dir.write("run.script", "wait 10\n");
    std::string out;
    EXPECT_EQ(testsupport::runDidah(dir.path(), "--display=none --script=run.script --text-out=/nonexistent/dir/t.txt", &out), 2);
    EXPECT_NE(out.find("--text-out: cannot write /nonexistent/dir/t.txt"), std::string::npos) << out;
}
