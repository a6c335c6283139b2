// The station line: speeds in WPM beside the units, the ports and their devices, the last
// notice, fitted to the width there is; and the notices kept off a terminal while it shows the
// screen.
#include "platform/station_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/station_status.h"

using platform::StationStatus;
using platform::stationLineText;

namespace {

// The tick at a pacing count of 300: 0.5 ms + 300 x 15 us = 5 ms.
constexpr int64_t fiveMs = 5'000'000;

// The status most tests start from: receiving, two ports connected and two not, one notice. Each
// test changes its own copy.
StationStatus station() {
    StationStatus s;
    s.bindings = {{"COM1", "/dev/ttyUSB0"}, {"COM2", "not connected"}, {"LPT1", "/dev/parport0"},
                  {"LPT2", "not connected"}};
    s.rxUnit = 20;
    s.txUnit = 20;
    s.tickNs = fiveMs;
    s.lastNotice = "DIDAH.CFG read: all 11 values, pacing count \"300\"";
    // Reuses lastNotice, so it has to come after that is set. The notice dates from time 0 and
    // does not ask to be shown at once.
    s.notices = {{s.lastNotice, 0, false}};
    return s;
}

}  // namespace

// A unit lasts unit x tick, and 1200 divided by that in milliseconds gives the speed: 20 x 5 ms =
// 100 ms gives 12 WPM. Below 10 WPM one decimal is kept, so 495 ms, or 2.42, reads 2.4.
TEST(StationLine, SpeedsInWpmFromTheUnitAndTheTick) {
    struct Case {
        int unit;
        int64_t tickNs;
        const char* wpm;
    };
    const Case cases[] = {
        {20, fiveMs, "12 WPM"},        // the program's start: unit 20 at the 5 ms tick
        {12, fiveMs, "20 WPM"},
        {19, fiveMs, "13 WPM"},        // 12.6, whole from 10 WPM up
        {100, fiveMs, "2.4 WPM"},
        {99, fiveMs, "2.4 WPM"},
        {20, 500'000, "120 WPM"},      // a pacing count of 0 or below: the unpaced 0.5 ms tick
        {20, 2'000'000, "30 WPM"},     // a pacing count of 100: 0.5 ms + 100 x 15 us
        {0, fiveMs, ""},
        {20, 0, ""},
    };
    // A unit or tick of 0 has no speed and must give an empty text rather than a division by zero.
    for (const Case& c : cases) EXPECT_EQ(platform::wpmText(c.unit, c.tickNs), c.wpm) << c.unit << " " << c.tickNs;
    EXPECT_EQ(platform::tickLengthNs(300), fiveMs);
    EXPECT_EQ(platform::tickLengthNs(0), 500'000);
    // A negative pacing count must not shorten the tick below the unpaced 0.5 ms.
    EXPECT_EQ(platform::tickLengthNs(-5), 500'000);
}

TEST(StationLine, TellsStateSpeedsEachPortAndTheLastNotice) {
    StationStatus s = station();
    EXPECT_EQ(stationLineText(s),
              "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 /dev/ttyUSB0 | COM2 not connected | "
              "LPT1 /dev/parport0 | LPT2 not connected | DIDAH.CFG read: all 11 values, pacing count \"300\"");
    s.transmitting = true;
    s.rxUnit = 12;
    // The sign marks the weighting and the size is the unit: 30 x 5 ms = 150 ms, which gives 8.0
    // WPM.
    s.txUnit = -30;  // the weighted rhythm
    // lastNotice keeps its text, yet the line below ends at LPT2: what is shown comes from the
    // list of notices.
    s.notices.clear();
    EXPECT_EQ(stationLineText(s),
              "Transmitting | RX 20 WPM (unit 12) | TX 8.0 WPM (unit 30, weighted) | COM1 /dev/ttyUSB0 | "
              "COM2 not connected | LPT1 /dev/parport0 | LPT2 not connected");
    // Without a speed the field falls back to the bare unit instead of disappearing.
    s.txUnit = 0;
    EXPECT_NE(stationLineText(s).find("| TX unit 0 |"), std::string::npos) << stationLineText(s);
}

TEST(StationLine, OnlyThePortsDidahCfgUsesEachWithItsStateAndWhatToDo) {
    StationStatus s = station();
    s.notices.clear();
    // The device reads "not connected" while named holds the configured path. The line must then
    // show the path with its state and advice, since that tells the user what to repair.
    s.bindings[0] = {"COM1", "not connected"};
    s.bindings[0].named = "/dev/ttyUSB0";
    s.bindings[0].state = "permission denied";
    s.bindings[0].advice = "join the group dialout, then log in again";
    // A port that is not in use is left out entirely, even its "not connected".
    s.bindings[1].inUse = false;
    s.bindings[3].inUse = false;
    EXPECT_EQ(stationLineText(s),
              "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 /dev/ttyUSB0 permission denied: join "
              "the group dialout, then log in again | LPT1 /dev/parport0");
    // Narrower: the paths without /dev/ and the state without its advice, the port still there.
    const std::string narrower =
        "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 ttyUSB0 permission denied | LPT1 parport0";
    // The width is exactly that of the expected text, so the shortening must stop at the first
    // form that fits.
    EXPECT_EQ(stationLineText(s, platform::displayWidth(narrower)), narrower);
}

TEST(StationLine, WhatThePageAsksComesFirst) {
    StationStatus s = station();
    s.prompts.push_back({"Mode page, choose the input: 5 the simulated signal; Esc quits", "", false, false});
    // rfind with position 0 can match at the start alone, so a result of 0 means that the line
    // begins with this text.
    EXPECT_EQ(stationLineText(s).rfind("Mode page, choose the input: 5 the simulated signal; Esc quits | Receiving | ", 0),
              0u)
        << stationLineText(s);
    // A nested page (the help over reception) is the one said; the one under it comes back after.
    s.prompts.push_back({"Help page 1 of 4", "", false, false});
    // The prompts form a stack and the last one pushed is shown.
    EXPECT_EQ(platform::stationPromptText(s), "Help page 1 of 4");
    s.prompts.pop_back();
    // 19 characters and the ellipsis make the 20 columns.
    EXPECT_EQ(platform::stationPromptText(s, 20), "Mode page, choose t…");
    // Reception's reminder of its keys comes after the state, which matters more there.
    s.prompts = {{"F1 help pages", "", false, true}};
    // At 60 columns the cut falls within the ports, so the reminder is lost before the state is.
    EXPECT_EQ(stationLineText(s, 60), "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM…");
    EXPECT_NE(stationLineText(s).find("LPT2 not connected | F1 help pages | DIDAH.CFG read"), std::string::npos)
        << stationLineText(s);
}

// Each step asks for one column less than the previous form needs, which forces the next shorter
// form. If a form's wording changes, the widths after it follow by themselves.
TEST(StationLine, FitsTheWidthByShorterPathsThenTheUnconnectedTogetherThenWithoutThemThenCut) {
    const StationStatus s = station();
    const std::string full = stationLineText(s);
    // A width equal to the text still fits. The text is plain ASCII, so its size in bytes is also
    // its width in columns.
    EXPECT_EQ(stationLineText(s, full.size()), full);
    const std::string shortPaths = stationLineText(s, full.size() - 1);
    EXPECT_EQ(shortPaths,
              "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 ttyUSB0 | COM2 not connected | "
              "LPT1 parport0 | LPT2 not connected | DIDAH.CFG read: all 11 values, pacing count \"300\"");
    // Shorter paths no longer suffice, so the two unconnected ports share one field, placed after
    // the connected ones.
    const std::string grouped = stationLineText(s, shortPaths.size() - 1);
    EXPECT_EQ(grouped,
              "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 ttyUSB0 | LPT1 parport0 | "
              "COM2, LPT2 not connected | DIDAH.CFG read: all 11 values, pacing count \"300\"");
    // One column less again: the unconnected ports go, while the notice stays whole.
    const std::string connectedOnly = stationLineText(s, grouped.size() - 1);
    EXPECT_EQ(connectedOnly,
              "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 ttyUSB0 | LPT1 parport0 | "
              "DIDAH.CFG read: all 11 values, pacing count \"300\"");
    // 80 columns: the notice is cut, and says so.
    const std::string cut = stationLineText(s, 80);
    // Width is counted in columns, not bytes: the ellipsis takes three bytes in UTF-8 but one
    // column.
    EXPECT_EQ(platform::displayWidth(cut), 80u);
    EXPECT_EQ(cut.substr(0, 79), connectedOnly.substr(0, 79));
    EXPECT_EQ(cut.substr(79), "…");
}

TEST(StationLine, BeforeTheProgramRunsOnlyPortsAndNotices) {
    StationStatus s = station();
    // With no tick and no units there is neither a state nor a speed to tell, so "Receiving" has
    // to go as well.
    s.tickNs = 0;
    s.rxUnit = s.txUnit = 0;
    EXPECT_EQ(stationLineText(s),
              "COM1 /dev/ttyUSB0 | COM2 not connected | LPT1 /dev/parport0 | LPT2 not connected | DIDAH.CFG read: "
              "all 11 values, pacing count \"300\"");
    // An empty status gives an empty line, without stray separators.
    EXPECT_EQ(stationLineText(StationStatus{}), "");
}

// The state, the prompt and the notice are asked for separately here, each with its own width, for
// a display that has several rows.
TEST(StationLine, InRowsTheStatePromptAndNoticeEachHaveTheirOwn) {
    StationStatus s = station();
    EXPECT_EQ(platform::stationStateText(s),
              "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 /dev/ttyUSB0 | COM2 not connected | "
              "LPT1 /dev/parport0 | LPT2 not connected");
    const std::string grouped =
        "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 ttyUSB0 | LPT1 parport0 | COM2, LPT2 not connected";
    // The same shortening applies to the state alone; at this width it passes over the form with
    // just the shorter paths, which is longer.
    EXPECT_EQ(platform::stationStateText(s, grouped.size()), grouped);
    EXPECT_EQ(platform::stationNoticeText(s, 100), s.notices.back().text);
    // "DIDAH.CFG read: all" is 19 characters, and the ellipsis fills the 20th column.
    EXPECT_EQ(platform::stationNoticeText(s, 20), "DIDAH.CFG read: all…");
    EXPECT_EQ(platform::stationPromptText(s), "");
}

// shownNotice picks a notice from the times alone: each keeps the line for noticeHoldNs before the
// next waiting one may follow. It returns an index into the list, or -1 before the first notice.
TEST(StationLine, EachNoticeWaitsItsTurnAndTheNewestStays) {
    StationStatus s;
    const int64_t hold = platform::noticeHoldNs;
    // Three notices within a millisecond at start-up, then a fourth long after.
    s.notices = {{"COM1 permission denied", 1000, false},
                 {"DIDAH.CFG read", 1100, false},
                 {"no sound device", 1200, false},
                 {"late", 100 * hold, false}};
    struct Case {
        int64_t now;
        int shown;
    };
    // The second notice arrives at 1100 but waits until 1000 + hold, and the third until 1000 + 2
    // x hold. The fourth arrives long after and is shown at its own time.
    const Case cases[] = {
        {0, -1},
        {1000, 0},
        {1000 + hold - 1, 0},   // the port's problem is not hidden within milliseconds
        {1000 + hold, 1},
        {1000 + 2 * hold, 2},
        {50 * hold, 2},         // the newest stays
        {100 * hold, 3},
        {platform::allShown, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::shownNotice(s, c.now), c.shown) << c.now;
    // The answer to a key is shown at once, and what waited comes after it.
    s.notices = {{"first", 0, false}, {"second", 10, false}, {"Caps Lock is on", 20, true}};
    // The third notice has its at-once flag set and overtakes the second, which is still waiting.
    EXPECT_EQ(platform::shownNotice(s, 20), 2);
    // The second has its turn at hold, and the overtaking notice does not come back after it.
    EXPECT_EQ(platform::shownNotice(s, hold), 1);
    EXPECT_EQ(platform::shownNotice(s, 2 * hold), 1);
}

TEST(StationLine, TheHelpPagesShowTheRecentNoticesNewestFirst) {
    StationStatus s = station();
    s.notices = {{"one", 0, false}, {"two", 1, false}, {"three", 2, false}, {"four", 3, false}};
    // The first flag, unset in the prompts of the earlier tests, is set here, and the line ends in
    // a list of notices instead of the last one.
    s.prompts.push_back({"Help page 1 of 4", "", true, false});
    EXPECT_EQ(stationLineText(s, std::string::npos, 4),
              "Help page 1 of 4 | Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 /dev/ttyUSB0 | COM2 "
              "not connected | LPT1 /dev/parport0 | LPT2 not connected | recent notices, newest first: four; three; "
              "two");
    // The count limits the list from the newest end: 2 of the four notices give "four" and
    // "three".
    EXPECT_EQ(platform::recentNotices(s, 2), (std::vector<std::string>{"four", "three"}));
}

TEST(StationLine, NoticesHeldForATerminalComeOutInOrderWhenReleased) {
    // The status is shared by the whole program, so what earlier tests left has to go first, and
    // this test clears its own at the end.
    platform::resetStationStatus();
    // Standard error into a file for the length of the test.
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    // Flushed before the switch, or text still buffered for the real standard error would land in
    // the capture.
    std::fflush(stderr);
    // The copy keeps the real standard error open, since dup2 closes the descriptor it replaces.
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    // Returns everything captured so far, not just what is new. The descriptor and the stream
    // share one file position; reading to the end leaves it there, so the next notice is appended.
    auto written = [&] {
        std::fflush(stderr);
        std::string text;
        std::rewind(capture);
        // c is an int because EOF lies outside the range of a character.
        for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
        return text;
    };

    platform::notice("first");
    const std::string before = written();
    platform::holdNotices(true);
    platform::notice("second");
    platform::notice("third");
    const std::string whileHeld = written();
    // Holding keeps notices from the terminal but not from the status, so this is read before the
    // release.
    const std::string lastWhileHeld = platform::stationStatus().lastNotice;
    // Releasing must itself write what was held, without waiting for another notice.
    platform::holdNotices(false);
    const std::string after = written();
    platform::notice("fourth");
    const std::string end = written();

    // The last text is flushed into the capture before standard error is put back. The checks come
    // after that, so a failed one cannot leave it redirected.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(capture);

    EXPECT_EQ(before, "didah: first\n");
    EXPECT_EQ(whileHeld, "didah: first\n");
    EXPECT_EQ(lastWhileHeld, "third");  // the station line has it at once
    EXPECT_EQ(after, "didah: first\ndidah: second\ndidah: third\n");
    EXPECT_EQ(end, "didah: first\ndidah: second\ndidah: third\ndidah: fourth\n");
    platform::resetStationStatus();
}

TEST(StationStatus, PortLinesWaitForDidahCfgAndOnlyThePortsInUseAreSaid) {
    platform::resetStationStatus();
    testing::internal::CaptureStderr();
    // From here the start-up lines are kept back, because which ports matter is not yet known.
    platform::holdPortLines(true);
    for (const char* port : {"COM1", "COM2", "LPT1", "LPT2"}) {
        platform::setBinding(port, platform::notConnected);
        platform::portStartupLine(port, std::string(port) + " is not connected: it does not exist");
    }
    // Reading the captured text also ends the capture, so each stage starts a new one.
    const std::string beforeCfg = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    // Naming the ports in use releases their lines in the order they came and drops those of COM1
    // and LPT2.
    platform::portsInUse(0x2F8, 0x378);  // DIDAH.CFG: COM2 and LPT1
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(beforeCfg, "");
    EXPECT_EQ(said, "didah: COM2 is not connected: it does not exist\ndidah: LPT1 is not connected: it does not exist\n");
    const StationStatus s = platform::stationStatus();
    // No tick is set, so the text holds ports alone, and the two unused ones are gone from it.
    EXPECT_EQ(platform::stationStateText(s), "COM2 not connected | LPT1 not connected");
    // --verbose: every line as it comes.
    platform::resetStationStatus();
    platform::holdPortLines(false);
    testing::internal::CaptureStderr();
    platform::portStartupLine("LPT2", "LPT2 is not connected: it does not exist");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "didah: LPT2 is not connected: it does not exist\n");
    platform::resetStationStatus();
}

TEST(StationStatus, PromptsNestAndAYWhereYesIsSIsAnswered) {
    platform::resetStationStatus();
    // Takes a fresh copy of the status at each call, so it shows the prompt of that moment.
    auto prompt = [] { return platform::stationPromptText(platform::stationStatus()); };
    {
        // A StationPrompt holds its place for as long as the object lives: the constructor puts it
        // on top, and the end of its scope brings back the one below. The second text is the
        // answer to a Y.
        platform::StationPrompt dialogue("save what was kept? S = yes, N = no", "Y is no answer here: S (sì) is yes");
        EXPECT_EQ(prompt(), "save what was kept? S = yes, N = no");
        {
            platform::StationPrompt help("Help page 1 of 4");
            EXPECT_EQ(prompt(), "Help page 1 of 4");
            // Only the top prompt counts: the dialogue below has an answer for Y, the help page
            // has none, so nothing is said.
            platform::keyRead("y");  // no yes asked for here
            EXPECT_TRUE(platform::stationStatus().notices.empty());
        }
        EXPECT_EQ(prompt(), "save what was kept? S = yes, N = no");
        // N is one of the dialogue's own answers and needs no remark.
        platform::keyRead("n");
        EXPECT_TRUE(platform::stationStatus().notices.empty());
        // Now that the dialogue is on top again, the same key brings its explanation.
        platform::keyRead("Y");
        const StationStatus s = platform::stationStatus();
        ASSERT_EQ(s.notices.size(), 1u);
        EXPECT_EQ(s.notices[0].text, "Y is no answer here: S (sì) is yes");
        // The answer to a key must not wait behind older notices.
        EXPECT_TRUE(s.notices[0].atOnce);
        // Changes the text in place; the prompt keeps its position and still goes away with its
        // scope.
        dialogue.change("S = quit, any other key = carry on");
        EXPECT_EQ(prompt(), "S = quit, any other key = carry on");
    }
    EXPECT_EQ(prompt(), "");
    platform::resetStationStatus();
}

TEST(StationStatus, AWithdrawnNoticeLeavesTheLine) {
    platform::resetStationStatus();
    platform::stationNotice("DIDAH.CFG read");
    platform::stationNotice("Caps Lock is on", true);
    // The notice is found by its text, so the caller has to repeat the exact words.
    platform::withdrawNotice("Caps Lock is on");
    const StationStatus s = platform::stationStatus();
    ASSERT_EQ(s.notices.size(), 1u);
    // lastNotice must step back to the notice before, or the line would go on showing the
    // withdrawn one.
    EXPECT_EQ(s.lastNotice, "DIDAH.CFG read");
    EXPECT_EQ(platform::stationNoticeText(s), "DIDAH.CFG read");
    platform::resetStationStatus();
}
