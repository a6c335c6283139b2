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

std::string shell(const std::string& cmd, int* status = nullptr) { return testsupport::commandOutput(cmd, status); }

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
    // The station line sits on the rows under the 25 rows of the screen: the ports DIDAH.CFG
    // uses, what the page asks in English, and what start-up said of DIDAH.CFG.
    EXPECT_EQ(lines(s).at(25).find("COM1 not connected | LPT1 not connected"), 0u) << s;
    EXPECT_EQ(lines(s).at(26).find("Title page: any key goes on to the mode page"), 0u) << s;
    EXPECT_EQ(lines(s).at(27).find("DIDAH.CFG read: all 11 values"), 0u) << s;

    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitForText("BATTERE IL TASTO CORRISPONDENTE ALLE SEGUENTI SELEZIONI", &s)) << s;
    EXPECT_NE(s.find("- 5 Simulazione dei segnali ricevuti."), std::string::npos) << s;
    ASSERT_TRUE(tmux.waitForText("Mode page, choose the input: 1 a tone on the serial port's DSR", &s)) << s;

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

    // Esc, N and S leave the program; the terminal is given back as it was. The questions are
    // said in English, and a Y for yes is answered with the key that is meant.
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Vuoi salvare quanto memorizzato( S / N )?", &s)) << s;
    ASSERT_TRUE(tmux.waitForText("Exit dialogue: save what was kept? S = yes, N = no", &s)) << s;
    tmux.keys("y");
    ASSERT_TRUE(tmux.waitForText("Y is no answer here: S (sì) saves what was kept, N does not", &s)) << s;
    EXPECT_NE(s.find("Vuoi salvare quanto memorizzato( S / N )?"), std::string::npos) << s;
    tmux.keys("n");
    ASSERT_TRUE(tmux.waitForText("Exit dialogue: S = quit, any other key = carry on", &s)) << s;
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
    // The names are claimed before they are written: the element file is done once it holds
    // something.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (dir.read("DATI0.CWE").empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(dir.read("DATI0.CW").find("CQ"), std::string::npos) << "no text saved";
    EXPECT_NE(dir.read("DATI0.CWE"), "") << "no elements saved";
}

// The terminal closed under the interactive shell the program was started from: the shell
// passes its hang-up on to the program, and the kernel sends the program one of its own. The
// two are the one ending, and the logs are saved.
TEST(TerminalInTmux, ClosingTheTerminalOfAShellSavesTheLogs) {
    ASSERT_TRUE(haveTmux()) << "tmux is missing: run scripts/setup";
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    dir.write("run.script", "wait 100\nkey Space\nwait 100\nkey 1\nwait 1000\nkey F6\nwait 200\n"
                            "type paris paris paris paris paris paris\nwait 300\nsnapshot sending.snap\n"
                            "wait 120000\n");
    Tmux tmux("env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color bash --norc --noprofile -i");
    std::string s;
    ASSERT_TRUE(tmux.waitFor([](const std::string& screen) { return screen.find("bash-") != std::string::npos; }, &s))
        << s;
    tmux.typeLine("cd " + dir.path() + " && " DIDAH_BINARY " --display=terminal --script=run.script 2>said.log");
    const auto sending = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access((dir.path() + "/sending.snap").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < sending)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(access((dir.path() + "/sending.snap").c_str(), F_OK), 0) << tmux.screen();
    tmux.killPane();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (dir.read("said.log").find("saved") == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(dir.read("DATI0.CW").find("PARIS"), std::string::npos) << "no text saved";
    EXPECT_NE(dir.read("DATI0.CWE"), "") << "no elements saved";
    EXPECT_NE(dir.read("said.log").find(": the text log saved in DATI0.CW, the element log saved in DATI0.CWE"),
              std::string::npos)
        << dir.read("said.log");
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
    // Row 26, under the 25 rows of the screen: receiving, the speeds beside the units, each port
    // DIDAH.CFG uses; row 27 the keys of reception; the rows after it, there being room for
    // them, the recent notices.
    const auto lineStarts = [&](const std::string& text) {
        return tmux.waitFor([&](const std::string& screen) { return paneRow(screen, 26).rfind(text, 0) == 0; }, &s);
    };
    EXPECT_TRUE(lineStarts("Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 not connected | LPT1 not "
                           "connected"))
        << s;
    // At 100 columns the keys take rows 27 and 28, broken at a blank.
    EXPECT_EQ(paneRow(s, 27).rfind("F1 help pages, F6 receive/transmit", 0), 0u) << s;
    EXPECT_EQ(paneRow(s, 28).rfind("the exit dialogue", 0), 0u) << s;
    EXPECT_EQ(paneRow(s, 29).rfind("DIDAH.CFG read: all 11 values, pacing count \"300\"", 0), 0u) << s;
    tmux.keys("F6");
    EXPECT_TRUE(lineStarts("Transmitting | RX 12 WPM (unit 20)")) << s;
    tmux.keys("F6");
    EXPECT_TRUE(lineStarts("Receiving | RX 12 WPM (unit 20)")) << s;

    // Too small: a short message instead of a scrambled screen.
    tmux.resize(70, 20);
    ASSERT_TRUE(tmux.waitForText("DIDAH needs a terminal of at least 80x25; this one is 70x20", &s)) << s;
    EXPECT_EQ(s.find("L.U.RIC"), std::string::npos) << s;
    // The program runs on behind it: F10 slows reception by a tick meanwhile.
    tmux.keys("F10");
    // Exactly large enough: the screen, and the station line in one row under it.
    tmux.resize(80, 26);
    ASSERT_TRUE(tmux.waitFor([](const std::string& screen) { return paneRow(screen, 1).rfind(" L.U.RIC 21", 0) == 0; },
                             &s))
        << s;
    EXPECT_TRUE(lineStarts("Receiving | RX 11 WPM (unit 21) | TX 11 WPM (unit 21) | F1 help pages")) << s;
    tmux.resize(70, 20);
    ASSERT_TRUE(tmux.waitForText("DIDAH needs a terminal of at least 80x25; this one is 70x20", &s)) << s;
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
    // Input mode 3 is said to need the window, the newest of the notices under the screen (after
    // the keys of reception on rows 27 and 28).
    tmux.keys("3");
    ASSERT_TRUE(tmux.waitFor(
        [](const std::string& screen) {
            return paneRow(screen, 29).rfind("input mode 3 uses Alt as the straight key", 0) == 0;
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

TEST(TerminalInTmux, An80x25TerminalShowsTheWholeScreenAndTheStationLineInItsTitle) {
    ASSERT_TRUE(haveTmux()) << "tmux is missing: run scripts/setup";
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    // A port whose device is not there: its place on the station line says so, and what to do.
    Tmux tmux("cd " + dir.path() + " && env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color " DIDAH_BINARY
              " --com1=" + dir.path() + "/ttyUSB7 --com2=none --lpt1=none --lpt2=none --speaker=none;"
              " echo DIDAH-EXIT=$?; sleep 600");
    tmux.resize(80, 25);
    std::string s;
    ASSERT_TRUE(tmux.waitForText("DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE", &s)) << s;
    EXPECT_EQ(s.find("DIDAH needs a terminal"), std::string::npos) << s;
    tmux.keys("Space");
    tmux.keys("5");
    ASSERT_TRUE(tmux.waitFor([](const std::string& screen) { return paneRow(screen, 1).rfind(" L.U.RIC 20", 0) == 0; },
                             &s))
        << s;
    // Row 25 is the screen's own (the prompt area of the text rows); nothing is drawn under it.
    EXPECT_EQ(lines(s).size(), 26u) << s;  // 25 rows and the end of the capture
    std::string title;
    const auto titleShows = [&](const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            title = tmux.title();
            if (title.find(text) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    EXPECT_TRUE(titleShows("DIDAH - Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 " + dir.path() +
                           "/ttyUSB7 absent: name the device there is")) << title;
    tmux.keys("Escape");
    EXPECT_TRUE(titleShows("DIDAH - Exit dialogue: save what was kept? S = yes, N = no")) << title;
    tmux.keys("n");
    tmux.keys("s");
    ASSERT_TRUE(tmux.waitForText("DIDAH-EXIT=0", &s)) << s;
    std::string joined;
    for (const std::string& row : lines(s)) joined += row;
    const std::string told = "didah: the terminal has 25 rows, all of them the program's screen: the station line is in "
                             "the terminal's title";
    const size_t at = joined.find(told);
    EXPECT_NE(at, std::string::npos) << s;
    EXPECT_EQ(joined.find(told, at + 1), std::string::npos) << "said more than once:\n" << s;
}

namespace {

std::string readmeText() {
    FILE* f = std::fopen(DIDAH_SOURCE_DIR "/README.md", "rb");
    std::string text;
    if (!f) return text;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

std::string replacedAll(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

// The README's First run as a new user follows it, in a home folder of the test's own: its
// commands as written (the examples from this source tree where the package puts them), then
// the title, input mode 5, and the simulated call decoded.
TEST(TerminalInTmux, TheReadmesFirstRunEndsWithDecodedText) {
    ASSERT_TRUE(haveTmux()) << "tmux is missing: run scripts/setup";
    const std::string readme = readmeText();
    const size_t start = readme.find("By hand it is:\n\n```\n");
    ASSERT_NE(start, std::string::npos);
    const size_t from = start + std::string("By hand it is:\n\n```\n").size();
    std::string commands = readme.substr(from, readme.find("```", from) - from);
    commands = replacedAll(commands, "/usr/share/doc/didah/examples/", DIDAH_SOURCE_DIR "/examples/");
    ASSERT_EQ(commands.substr(commands.size() - 6), "didah\n") << commands;
    commands = commands.substr(0, commands.size() - 6) + DIDAH_BINARY " --com1=none --lpt1=none --speaker=none";
    TempDir home;
    std::string script;
    for (const std::string& line : lines(commands))
        if (!line.empty()) script += line + (line.find(DIDAH_BINARY) == std::string::npos ? " && " : "");
    Tmux tmux("export HOME=" + home.path() + "; env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color sh -c " +
              "\"" + script + "\"; echo DIDAH-EXIT=$?; sleep 600");
    std::string s;
    ASSERT_TRUE(tmux.waitForText("DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE", &s)) << s;
    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitForText("Mode page, choose the input", &s)) << s;
    tmux.keys("5");
    ASSERT_TRUE(tmux.waitFor(
        [](const std::string& screen) {
            auto rows = lines(screen);
            for (int r = 11; r < 23 && r < static_cast<int>(rows.size()); ++r)
                if (rows[r].find("CQ DE N0CALL") != std::string::npos) return true;
            return false;
        },
        &s))
        << s;
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("Exit dialogue: save what was kept? S = yes, N = no", &s)) << s;
    tmux.keys("n");
    tmux.keys("s");
    ASSERT_TRUE(tmux.waitForText("DIDAH-EXIT=0", &s)) << s;
}

// The menu entry's way: --folder=~/cw makes the station folder with the examples on the first
// start, so the program reads its DIDAH.CFG and skips the calibration.
TEST(TerminalInTmux, TheStationFolderIsMadeWithTheExamples) {
    ASSERT_TRUE(haveTmux()) << "tmux is missing: run scripts/setup";
    TempDir home;
    Tmux tmux("export HOME=" + home.path() + "; cd /; env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color " DIDAH_BINARY
              " '--folder=~/cw' --com1=none --lpt1=none --speaker=none; echo DIDAH-EXIT=$?; sleep 600");
    std::string s;
    ASSERT_TRUE(tmux.waitForText("DIDAH.CFG read: all 11 values, pacing count \"300\"", &s)) << s;
    ASSERT_TRUE(tmux.waitForText("the station folder " + home.path() + "/cw was made", &s)) << s;
    tmux.keys("Space");
    ASSERT_TRUE(tmux.waitForText("BATTERE IL TASTO CORRISPONDENTE ALLE SEGUENTI SELEZIONI", &s)) << s;
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.waitForText("DIDAH-EXIT=0", &s)) << s;
    EXPECT_NE(home.read("cw/DIDAH.CFG").find("n0call"), std::string::npos);
    EXPECT_NE(home.read("cw/DIDAH.BCN"), "");
}
