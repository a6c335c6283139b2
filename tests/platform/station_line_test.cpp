// The station line: speeds in WPM beside the units, the ports and their devices, the last
// notice, fitted to the width there is; and the notices kept off a terminal while it shows the
// screen.
#include "platform/station_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/station_status.h"

using platform::StationStatus;
using platform::stationLineText;

namespace {

constexpr int64_t fiveMs = 5'000'000;

StationStatus station() {
    StationStatus s;
    s.bindings = {{"COM1", "/dev/ttyUSB0"}, {"COM2", "not connected"}, {"LPT1", "/dev/parport0"},
                  {"LPT2", "not connected"}};
    s.rxUnit = 20;
    s.txUnit = 20;
    s.tickNs = fiveMs;
    s.lastNotice = "DIDAH.CFG read: all 11 values, pacing count \"300\"";
    return s;
}

}  // namespace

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
    for (const Case& c : cases) EXPECT_EQ(platform::wpmText(c.unit, c.tickNs), c.wpm) << c.unit << " " << c.tickNs;
    EXPECT_EQ(platform::tickLengthNs(300), fiveMs);
    EXPECT_EQ(platform::tickLengthNs(0), 500'000);
    EXPECT_EQ(platform::tickLengthNs(-5), 500'000);
}

TEST(StationLine, TellsStateSpeedsPortsAndTheLastNotice) {
    StationStatus s = station();
    EXPECT_EQ(stationLineText(s),
              "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 /dev/ttyUSB0 | LPT1 /dev/parport0 | "
              "COM2, LPT2 not connected | DIDAH.CFG read: all 11 values, pacing count \"300\"");
    s.transmitting = true;
    s.rxUnit = 12;
    s.txUnit = -30;  // the weighted rhythm
    s.lastNotice.clear();
    EXPECT_EQ(stationLineText(s),
              "Transmitting | RX 20 WPM (unit 12) | TX 8.0 WPM (unit 30, weighted) | COM1 /dev/ttyUSB0 | "
              "LPT1 /dev/parport0 | COM2, LPT2 not connected");
    s.txUnit = 0;
    EXPECT_NE(stationLineText(s).find("| TX unit 0 |"), std::string::npos) << stationLineText(s);
}

TEST(StationLine, BeforeTheProgramRunsOnlyPortsAndNotices) {
    StationStatus s = station();
    s.tickNs = 0;
    s.rxUnit = s.txUnit = 0;
    EXPECT_EQ(stationLineText(s),
              "COM1 /dev/ttyUSB0 | LPT1 /dev/parport0 | COM2, LPT2 not connected | DIDAH.CFG read: all 11 values, "
              "pacing count \"300\"");
    EXPECT_EQ(stationLineText(StationStatus{}), "");
}

TEST(StationLine, FitsTheWidthByShorterPathsThenWithoutTheUnconnectedThenCut) {
    const StationStatus s = station();
    const std::string full = stationLineText(s);
    EXPECT_EQ(stationLineText(s, full.size()), full);
    const std::string shortPaths = stationLineText(s, full.size() - 1);
    EXPECT_EQ(shortPaths,
              "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 ttyUSB0 | LPT1 parport0 | "
              "COM2, LPT2 not connected | DIDAH.CFG read: all 11 values, pacing count \"300\"");
    const std::string connectedOnly = stationLineText(s, shortPaths.size() - 1);
    EXPECT_EQ(connectedOnly,
              "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 ttyUSB0 | LPT1 parport0 | "
              "DIDAH.CFG read: all 11 values, pacing count \"300\"");
    // 80 columns: the notice is cut, and says so.
    const std::string cut = stationLineText(s, 80);
    EXPECT_EQ(platform::displayWidth(cut), 80u);
    EXPECT_EQ(cut.substr(0, 79), connectedOnly.substr(0, 79));
    EXPECT_EQ(cut.substr(79), "…");
}

TEST(StationLine, InTwoRowsTheNoticeHasTheSecond) {
    const StationStatus s = station();
    EXPECT_EQ(platform::stationStateText(s),
              "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 /dev/ttyUSB0 | LPT1 /dev/parport0 | "
              "COM2, LPT2 not connected");
    EXPECT_EQ(platform::stationStateText(s, 100),
              "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 ttyUSB0 | LPT1 parport0");
    EXPECT_EQ(platform::stationNoticeText(s, 100), s.lastNotice);
    const std::string cut = platform::stationNoticeText(s, 20);
    EXPECT_EQ(cut, "DIDAH.CFG read: all…");
}

TEST(StationLine, NoticesHeldForATerminalComeOutInOrderWhenReleased) {
    platform::resetStationStatus();
    // Standard error into a file for the length of the test.
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    auto written = [&] {
        std::fflush(stderr);
        std::string text;
        std::rewind(capture);
        for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
        return text;
    };

    platform::notice("first");
    const std::string before = written();
    platform::holdNotices(true);
    platform::notice("second");
    platform::notice("third");
    const std::string whileHeld = written();
    const std::string lastWhileHeld = platform::stationStatus().lastNotice;
    platform::holdNotices(false);
    const std::string after = written();
    platform::notice("fourth");
    const std::string end = written();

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
