// The program in a terminal, driven through tmux as an operator at an SSH session would drive
// it: the title, the mode page, simulated reception with its trace, a Shift+function key, and
// the way out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "support/tmux_session.h"

using testsupport::TempDir;
using tmuxsession::Tmux;

namespace {

std::string shell(const std::string& cmd, int* status = nullptr) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

const char* stationConfig =
    "300 'pacing count\r\n1 '\r\n1 '\r\n1 '\r\n1 '\r\n0 '\r\nIK0TST '\r\nMARIO '\r\nROMA '\r\nno '\r\nCQ '\r\n";

// CI installs tmux with scripts/setup; without it the tests must not pass quietly.
bool haveTmux() {
    int status = 0;
    shell("command -v tmux >/dev/null 2>&1", &status);
    return status == 0;
}

// The program as an operator starts it in a terminal: no display, no ports, no sound; the pane
// shows its exit status afterwards.
std::string operatorRun(const TempDir& dir) {
    return "cd " + dir.path() + " && env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color " DIDAH_BINARY
           " --com1=none --com2=none --lpt1=none --lpt2=none --speaker=none; echo DIDAH-EXIT=$?; sleep 600";
}

}  // namespace

TEST(TerminalInTmux, TitleModePageReceptionAndShiftF2) {
    ASSERT_TRUE(haveTmux()) << "tmux is missing: run scripts/setup";

    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    // No display and a terminal on standard input: the terminal is the default front end.
    Tmux tmux(operatorRun(dir));
    std::string s;
    ASSERT_TRUE(tmux.waitForText("DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE", &s)) << s;
    // The station line sits on the line under the 25 rows of the screen: the ports and what
    // start-up said of DIDAH.CFG.
    EXPECT_EQ(lines(s).at(25).find("COM1, COM2, LPT1, LPT2 not connected"), 0u) << s;
    EXPECT_EQ(lines(s).at(26).find("DIDAH.CFG read: all 11 values"), 0u) << s;

    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitForText("BATTERE IL TASTO CORRISPONDENTE ALLE SEGUENTI SELEZIONI", &s)) << s;
    EXPECT_NE(s.find("- 5 Simulazione dei segnali ricevuti."), std::string::npos) << s;

    tmux.keys("5");
    ASSERT_TRUE(tmux.waitForText("RICEZ", &s)) << s;
    EXPECT_EQ(lines(s).at(0).find(" L.U.RIC 20   NFIL  5  N   MEM INS"), 0u) << s;
    // The simulated station calls CQ; the decoded text appears in the received-text rows.
    ASSERT_TRUE(tmux.waitFor(
        [](const std::string& screen) {
            auto rows = lines(screen);
            for (int r = 11; r < 23 && r < static_cast<int>(rows.size()); ++r)
                if (rows[r].find("CQ") != std::string::npos) return true;
            return false;
        },
        &s))
        << s;
    // Row 2 carries the trace in Braille dots (U+2800..U+28FF: E2 A0..A3 in UTF-8), its marks
    // apart from one another.
    const std::string row2 = lines(s).at(1);
    EXPECT_NE(row2.find("\xE2\xA3\xBF"), std::string::npos) << row2;  // ⣿: raw and filtered lit
    const size_t mark = row2.find("\xE2\xA3\xBF");
    const size_t gap = row2.find("  ", mark);
    EXPECT_NE(gap, std::string::npos) << "no gap after a mark: " << row2;
    EXPECT_NE(row2.find("\xE2", gap), std::string::npos) << "no mark after the gap: " << row2;

    // Shift+F2 arrives through the terminal's escape sequence and starts a synchronisation.
    EXPECT_EQ(lines(s).at(0).find("in SINCRONIZ"), std::string::npos);
    tmux.keys("S-F2");
    ASSERT_TRUE(tmux.waitFor([](const std::string& screen) { return lines(screen).at(0).find("in SINCRONIZ") != std::string::npos; }, &s)) << s;

    // Esc, N and S leave the program; the terminal is given back as it was.
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Vuoi salvare quanto memorizzato( S / N )?", &s)) << s;
    tmux.keys("n");
    ASSERT_TRUE(tmux.waitForText("Se vuoi uscire batti S se no un altro tasto", &s)) << s;
    tmux.keys("s");
    ASSERT_TRUE(tmux.waitForText("DIDAH-EXIT=0", &s)) << s;
    EXPECT_EQ(s.find("RICEZ"), std::string::npos) << "the program's screen is still shown:\n" << s;
}

TEST(TerminalInTmux, CtrlCEndsTheRunCleanly) {
    ASSERT_TRUE(haveTmux()) << "tmux is missing: run scripts/setup";
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    dir.write("port.script", "wait 600000\n");
    // A script runs in the terminal too. On the title page the exit dialogue cannot open yet, so
    // Ctrl+C ends the run before the script does, through the same ending as the return to DOS:
    // the snapshot asked for is written.
    Tmux tmux("cd " + dir.path() + " && " DIDAH_BINARY
              " --display=terminal --script=port.script --snapshot=end.txt; echo DIDAH-EXIT=$?; sleep 600");
    std::string s;
    ASSERT_TRUE(tmux.waitForText("DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE", &s)) << s;
    tmux.keys("C-c");
    ASSERT_TRUE(tmux.waitForText("DIDAH-EXIT=0", &s)) << s;
    const std::string snapshot = dir.read("end.txt");
    EXPECT_EQ(snapshot.substr(0, 9), "mode EGA ") << snapshot;
    EXPECT_NE(snapshot.find("DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE"), std::string::npos) << snapshot;
}

namespace {

// The program in a tmux pane as an operator starts it, in simulated reception (mode 5) until the
// simulated station's CQ is in the received text and so in the text log.
void receiveCq(const Tmux& tmux, std::string* s) {
    ASSERT_TRUE(tmux.waitForText("DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE", s)) << *s;
    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitForText("BATTERE IL TASTO CORRISPONDENTE ALLE SEGUENTI SELEZIONI", s)) << *s;
    tmux.keys("5");
    ASSERT_TRUE(tmux.waitFor(
        [](const std::string& screen) {
            auto rows = lines(screen);
            for (int r = 11; r < 23 && r < static_cast<int>(rows.size()); ++r)
                if (rows[r].find("CQ") != std::string::npos) return true;
            return false;
        },
        s))
        << *s;
}

}  // namespace

TEST(TerminalInTmux, CtrlCOpensTheExitDialogueAndASecondCtrlCSavesTheLogs) {
    ASSERT_TRUE(haveTmux()) << "tmux is missing: run scripts/setup";
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    Tmux tmux(operatorRun(dir));
    std::string s;
    receiveCq(tmux, &s);
    if (HasFatalFailure()) return;
    tmux.keys("C-c");
    ASSERT_TRUE(tmux.waitForText("Vuoi salvare quanto memorizzato( S / N )?", &s)) << s;
    tmux.keys("C-c");
    ASSERT_TRUE(tmux.waitForText("DIDAH-EXIT=0", &s)) << s;
    // Said on the terminal once it is given back.
    EXPECT_NE(s.find("the text log saved in DATI0.CW"), std::string::npos) << s;
    EXPECT_NE(dir.read("DATI0.CW").find("CQ"), std::string::npos) << dir.read("DATI0.CW");
}

TEST(TerminalInTmux, TheTerminalGoingAwaySavesTheLogs) {
    ASSERT_TRUE(haveTmux()) << "tmux is missing: run scripts/setup";
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    Tmux tmux(operatorRun(dir));
    std::string s;
    receiveCq(tmux, &s);
    if (HasFatalFailure()) return;
    tmux.killPane();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (access((dir.path() + "/DATI0.CWE").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(dir.read("DATI0.CW").find("CQ"), std::string::npos) << "no text saved";
    EXPECT_NE(dir.read("DATI0.CWE"), "") << "no elements saved";
}

namespace {

// Row `row` (1-based) of the pane, "" when the pane has fewer.
std::string paneRow(const std::string& screen, int row) {
    const auto rows = lines(screen);
    return row <= static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row - 1)] : std::string();
}

}  // namespace

TEST(TerminalInTmux, StationLineUnderTheScreenAndATerminalTooSmallForIt) {
    ASSERT_TRUE(haveTmux()) << "tmux is missing: run scripts/setup";
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    Tmux tmux(operatorRun(dir));
    std::string s;
    ASSERT_TRUE(tmux.waitForText("DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE", &s)) << s;
    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitForText("BATTERE IL TASTO CORRISPONDENTE ALLE SEGUENTI SELEZIONI", &s)) << s;
    tmux.keys("5");
    // Row 26, under the 25 rows of the screen: receiving, the speeds beside the units, the ports;
    // row 27, there being room for it, the last notice.
    const auto lineStarts = [&](const std::string& text) {
        return tmux.waitFor([&](const std::string& screen) { return paneRow(screen, 26).rfind(text, 0) == 0; }, &s);
    };
    EXPECT_TRUE(lineStarts("Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1, COM2, LPT1, LPT2 not connected"))
        << s;
    EXPECT_EQ(paneRow(s, 27).rfind("DIDAH.CFG read: all 11 values, pacing count \"300\"", 0), 0u) << s;
    tmux.keys("F6");
    EXPECT_TRUE(lineStarts("Transmitting | RX 12 WPM (unit 20)")) << s;
    tmux.keys("F6");
    EXPECT_TRUE(lineStarts("Receiving | RX 12 WPM (unit 20)")) << s;

    // Too small: a short message instead of a scrambled screen.
    tmux.resize(70, 20);
    ASSERT_TRUE(tmux.waitForText("DIDAH needs a terminal of at least 80x26; this one is 70x20", &s)) << s;
    EXPECT_EQ(s.find("L.U.RIC"), std::string::npos) << s;
    // The program runs on behind it: F10 slows reception by a tick meanwhile.
    tmux.keys("F10");
    // Exactly large enough: the screen, and the station line in one row under it.
    tmux.resize(80, 26);
    ASSERT_TRUE(tmux.waitFor([](const std::string& screen) { return paneRow(screen, 1).rfind(" L.U.RIC 21", 0) == 0; },
                             &s))
        << s;
    EXPECT_TRUE(lineStarts("Receiving | RX 11 WPM (unit 21) | TX 11 WPM (unit 21) | DIDAH.CFG read")) << s;
    tmux.resize(70, 20);
    ASSERT_TRUE(tmux.waitForText("DIDAH needs a terminal of at least 80x26; this one is 70x20", &s)) << s;
    tmux.resize(100, 30);
    // Large enough again: the whole screen is back, with what changed while it was hidden.
    ASSERT_TRUE(tmux.waitFor([](const std::string& screen) { return paneRow(screen, 1).rfind(" L.U.RIC 21", 0) == 0; },
                             &s))
        << s;
    EXPECT_TRUE(lineStarts("Receiving | RX 11 WPM (unit 21) | TX 11 WPM (unit 21)")) << s;
    EXPECT_NE(paneRow(s, 1).find("RICEZ"), std::string::npos) << s;
    EXPECT_EQ(s.find("DIDAH needs a terminal"), std::string::npos) << s;

    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Vuoi salvare quanto memorizzato( S / N )?", &s)) << s;
    tmux.keys("n");
    ASSERT_TRUE(tmux.waitForText("Se vuoi uscire batti S se no un altro tasto", &s)) << s;
    tmux.keys("s");
    ASSERT_TRUE(tmux.waitForText("DIDAH-EXIT=0", &s)) << s;
}

TEST(TerminalInTmux, AStaleDisplayFallsBackToTheTerminalAndSaysWhy) {
    ASSERT_TRUE(haveTmux()) << "tmux is missing: run scripts/setup";
    // A display number no X server of this machine answers on.
    int number = 4700 + getpid() % 1000;
    while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0 ||
           access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
        ++number;
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    // The desktop's libraries that SDL tries keep a few allocations to the end; in a sanitizer
    // build their leak report would hide the exit status tested here.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string asanOptions = (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
    Tmux tmux("cd " + dir.path() + " && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=" + asanOptions +
              " DISPLAY=:" + std::to_string(number) +
              " TERM=xterm-256color " DIDAH_BINARY " --com1=none --com2=none --lpt1=none --lpt2=none --speaker=none;"
              " echo DIDAH-EXIT=$?; sleep 600");
    std::string s;
    // Not an invisible window: the program comes up in the terminal.
    ASSERT_TRUE(tmux.waitForText("DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE", &s)) << s;
    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitForText("BATTERE IL TASTO CORRISPONDENTE ALLE SEGUENTI SELEZIONI", &s)) << s;
    // Input mode 3 is said to need the window, on the notice's row under the screen.
    tmux.keys("3");
    ASSERT_TRUE(tmux.waitFor(
        [](const std::string& screen) {
            return paneRow(screen, 27).rfind("input mode 3 uses Alt as the straight key", 0) == 0;
        },
        &s))
        << s;
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Vuoi salvare quanto memorizzato( S / N )?", &s)) << s;
    tmux.keys("n");
    ASSERT_TRUE(tmux.waitForText("Se vuoi uscire batti S se no un altro tasto", &s)) << s;
    tmux.keys("s");
    // The terminal given back shows why there was no window, and the notices kept off the
    // program's screen while it ran.
    ASSERT_TRUE(tmux.waitForText("DIDAH-EXIT=0", &s)) << s;
    std::string joined;  // the pane's rows as one text, for a message wider than the pane
    for (const std::string& row : lines(s)) joined += row;
    const size_t why = joined.find("didah: no window (DISPLAY=:" + std::to_string(number) +
                                   " cannot be opened): the program runs in the terminal");
    EXPECT_NE(why, std::string::npos) << s;
    EXPECT_NE(joined.find("didah: input mode 3 uses Alt as the straight key, which a terminal cannot see", why),
              std::string::npos)
        << s;
}
