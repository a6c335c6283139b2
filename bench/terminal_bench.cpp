// The terminal front end's cost on the program's thread: capturing the 25x80 screen with the
// trace row in Braille dots, the station line's text, and the output for a frame whose trace
// moved. At 30 frames a second these come out of the time between polls.
#include <benchmark/benchmark.h>

#include <string>

#include "frontends/terminal/ansi_render.h"
#include "frontends/terminal/cell_frame.h"
#include "platform/runtime.h"
#include "platform/station_line.h"
#include "platform/station_status.h"

namespace {

// The EGA screen with a status line, text, and a trace of dots and dashes across row 2.
void receivingScreen() {
    platform::MachineConfig config;
    platform::initMachine(config);
    platform::attachFrontEnd(nullptr);
    platform::setScreenMode(platform::ScreenMode::Ega);
    platform::setColour(15);
    platform::locate(1, 1);
    platform::print(" L.U.RIC 20   NFIL  5  N   MEM INS   NMEM     0  F1 = HELP ");
    platform::locate(12, 1);
    platform::print("CQ CQ DE IK0TST IK0TST K");
    for (int x = 0; x < 640; ++x) {
        const bool lit = (x / 12) % 4 != 3;  // runs of marks and gaps a unit or more long
        if (lit) {
            platform::pset(x, terminal::rawY);
            platform::pset(x, terminal::filteredY);
        }
        if ((x / 21) % 2 == 0) platform::pset(x, terminal::rulerY);
    }
}

void BM_CaptureFrame(benchmark::State& state) {
    receivingScreen();
    for (auto _ : state) benchmark::DoNotOptimize(terminal::captureFrame());
}
BENCHMARK(BM_CaptureFrame);

void BM_RenderMovedTrace(benchmark::State& state) {
    receivingScreen();
    const terminal::TermFrame before = terminal::captureFrame();
    for (int x = 0; x < 640; x += 3) platform::preset(x, terminal::filteredY);
    const terminal::TermFrame after = terminal::captureFrame();
    for (auto _ : state) benchmark::DoNotOptimize(terminal::renderFrame(&before, after));
}
BENCHMARK(BM_RenderMovedTrace);

void BM_StationLineText(benchmark::State& state) {
    platform::StationStatus s;
    s.bindings = {{"COM1", "/dev/ttyUSB0"}, {"COM2", "not connected"}, {"LPT1", "not connected"},
                  {"LPT2", "not connected"}};
    s.rxUnit = s.txUnit = 20;
    s.tickNs = 5'000'000;
    s.lastNotice = "DIDAH.CFG read: all 11 values, pacing count \"300\"";
    s.notices = {{"COM1 (0x3F8) is wired to /dev/ttyUSB0", 0, false}, {s.lastNotice, 0, false}};
    s.prompts = {{"F1 help pages, F6 receive/transmit, F2 the unit, Shift+F2 speed synchronisation, Esc (Caps Lock "
                  "off) the exit dialogue",
                  "", false, true}};
    // Worked out at every frame: a notice that has waited its turn comes up with no change to the record.
    for (auto _ : state) benchmark::DoNotOptimize(platform::stationLineText(s, 80, platform::noticeClockNs()));
}
BENCHMARK(BM_StationLineText);

}  // namespace

namespace {
void BM_TraceRow(benchmark::State& state) {
    receivingScreen();
    for (auto _ : state)
        for (int col = 1; col <= 80; ++col) benchmark::DoNotOptimize(terminal::traceCell(col));
}
BENCHMARK(BM_TraceRow);
}  // namespace
