/*
 * Runs the whole program in process on a simulated machine and checks the state it has reached
 * when it stops. A test makes the machine, may write DIDAH.CFG, queues the keys that the title,
 * calibration and mode pages will take, then lets the program run for a stretch of machine time.
 * The run ends by an exception, RunEnd when the time is up or ProgramExit when the program leaves,
 * and the global state is read after that. Keys must be queued before the run, since the front end
 * used here delivers none. The last tests call bindStartupEvents and probeVideo directly.
 */
#include "station/startup_sequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "state/simulation_state.h"
#include "platform/runtime.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "station/station.h"
#include "support/test_support.h"
#include "state/transmitter_state.h"

namespace {

using didah::cfg;
using didah::run;
using platform::Event;
using platform::KeyName;

// Ends the run (platform::RunEnd) once machine time reaches `endNs`.
class StopAt : public platform::FrontEnd {
public:
    explicit StopAt(int64_t endNs) : end_(endNs) {}
    int64_t nextDueNs() override { return end_; }
    void deliverDue(int64_t) override {}
    // The test is >=, so a clock step that passes the end without landing on it still counts.
    bool finished() override { return platform::machineTimeNs() >= end_; }
    void waitForInput(int64_t) override {}

private:
    int64_t end_;
};

// Timer is kept out of this list because its expected state differs: in the tick loop these are
// enabled while Timer is off.
constexpr Event kKeyEvents[] = {Event::Esc, Event::F1, Event::F2, Event::F3, Event::F4, Event::F5,
                                Event::F6,  Event::F7, Event::F8, Event::F9, Event::F10};

void press(const std::string& keys) {
    // The cast keeps a character above 127 from turning into a negative value.
    for (const char c : keys) platform::pressKey({KeyName::Char, static_cast<uint8_t>(c), 0});
}

// Builds a configuration of eleven values, one to a line. The first is the delay count and the
// seventh, K1AB, comes back as cfg.callSign.
std::string elevenValues(const std::string& first, const std::string& fifth = "1",
                         const std::string& tenth = "x") {
    return first + " \r\n1 \r\n1 \r\n1 \r\n" + fifth + " \r\n0 \r\nK1AB \r\nAl \r\nHere \r\n" + tenth +
           " \r\nAB \r\n";
}

class StartupSequence : public testing::Test {
protected:
    void start(platform::VideoAdapter video = platform::VideoAdapter::Ega) {
        platform::MachineConfig config;
        config.video = video;
        testsupport::freshMachine(config);
    }
    // Runs the program until the run ends `seconds` of machine time from now.
    void runFor(double seconds) {
        // The end is counted from the present machine time, so `seconds` is a length and not a
        // clock reading.
        StopAt stop(platform::machineTimeNs() + static_cast<int64_t>(seconds * 1e9));
        platform::attachFrontEnd(&stop);
        EXPECT_THROW(didah::runProgram(), platform::RunEnd);
        // `stop` is a local, so it has to be detached before it goes out of scope.
        platform::attachFrontEnd(nullptr);
    }
    ~StartupSequence() override { platform::attachFrontEnd(nullptr); }
    testsupport::TempDir dir;
};

TEST_F(StartupSequence, WithoutConfigurationItCalibratesAndReachesTheTickLoop) {
    start();
    // One key for each stage: t ends the title, c is taken by the calibration, 5 chooses the mode.
    press("t" "c" "5");
    // Longer than the 2 seconds of the configured runs, because the calibration count takes about
    // one second of machine time.
    runFor(4);
    EXPECT_EQ(cfg.delayCount, 300);
    EXPECT_EQ(run.inputMode, '5');
    EXPECT_EQ(run.egaMode, 1);
    EXPECT_EQ(cfg.colourOption, 1);
    // Both baselines depend on the adapter: 88 and 160 with EGA, 50 and 90 in the CGA test below.
    EXPECT_EQ(run.histogramBaseline, 88);
    EXPECT_EQ(run.segBaseline, 160);
    EXPECT_EQ(platform::screenMode(), platform::ScreenMode::Ega);
    EXPECT_EQ(didah::rx.rxUnit, 20);
    EXPECT_EQ(didah::sim.simUnit, 20);
    EXPECT_EQ(didah::sim.simUnitStep, -2);
    EXPECT_EQ(didah::rx.filterCount, 5);
    EXPECT_EQ(didah::rx.dashLimit, 40);
    EXPECT_EQ(cfg.predefinedLines[1], " cq cq C cq de   k@");
    EXPECT_EQ(didah::tx.txFileName, "DUMMY");
    for (const Event e : kKeyEvents) EXPECT_TRUE(platform::eventEnabled(e)) << int(e);
    EXPECT_FALSE(platform::eventEnabled(Event::Timer));
}

TEST_F(StartupSequence, ConfiguredCountSkipsTheCalibration) {
    start();
    dir.write("DIDAH.CFG", elevenValues("300"));
    press("t" "5");
    runFor(2);
    // Had the calibration run, it would have taken the key 5 and the mode page would still wait.
    EXPECT_EQ(run.inputMode, '5');
    EXPECT_EQ(cfg.delayCount, 300);
    EXPECT_EQ(cfg.responderLength, 2);
    EXPECT_EQ(cfg.callSign, "K1AB");
}

TEST_F(StartupSequence, NegativeCountSkipsTheCalibrationToo) {
    start();
    dir.write("DIDAH.CFG", elevenValues("40000"));
    press("t" "3");
    runFor(2);
    EXPECT_EQ(run.inputMode, '3');
    // The count is held as a signed 16-bit number, so 40000 wraps to 40000 - 65536 = -25536. Only
    // the skipping of the calibration matters here, not the size of the count.
    EXPECT_EQ(cfg.delayCount, -25536);
}

TEST_F(StartupSequence, WithoutEgaColoursAreOffAndCgaIsUsed) {
    start(platform::VideoAdapter::Cga);
    dir.write("DIDAH.CFG", elevenValues("300", "1"));
    press("t" "1");
    runFor(2);
    EXPECT_EQ(run.egaMode, 0);
    EXPECT_EQ(cfg.colourOption, 0);
    EXPECT_EQ(run.histogramBaseline, 50);
    EXPECT_EQ(run.segBaseline, 90);
    EXPECT_EQ(platform::screenMode(), platform::ScreenMode::Cga);
    EXPECT_EQ(run.probingVideo, 0);
}

TEST_F(StartupSequence, EscOnTheModePageLeavesWithTheKeysStillOff) {
    start();
    dir.write("DIDAH.CFG", elevenValues("300"));
    press("t");
    platform::pressKey({KeyName::Esc, 0, 0});
    // No StopAt is attached, because Esc makes the program end by itself, with ProgramExit instead
    // of RunEnd.
    EXPECT_THROW(didah::runProgram(), platform::ProgramExit);
    for (const Event e : kKeyEvents) EXPECT_FALSE(platform::eventEnabled(e)) << int(e);
}

TEST_F(StartupSequence, FunctionKeysBeforeTheTickLoopAreOrdinaryKeys) {
    start();
    dir.write("DIDAH.CFG", elevenValues("300"));
    // F1 ends the title like any key, Esc on the mode page would leave: F10 is refused there.
    platform::pressKey({KeyName::F1, 0, 0});
    platform::pressKey({KeyName::F10, 0, 0});
    press("2");
    runFor(2);
    EXPECT_EQ(run.inputMode, '2');
}

TEST_F(StartupSequence, ModeEightLeavesRulerAndStatusLineToTheReader) {
    start();
    dir.write("DIDAH.CFG", elevenValues("300"));
    press("t" "8");
    // The reader waits for a file name when the run ends.
    runFor(2);
    EXPECT_EQ(run.inputMode, '8');
    // The mode 5 run above ends with 40 here, so 0 shows that mode 8 reaches its reader without
    // the thresholds being set.
    EXPECT_EQ(didah::rx.dashLimit, 0);
    EXPECT_TRUE(platform::eventEnabled(Event::Esc));
}

TEST(StartupEvents, BoundButDisabledUntilTheTickLoop) {
    testsupport::freshMachine();
    didah::bindStartupEvents();
    for (const Event e : kKeyEvents) EXPECT_FALSE(platform::eventEnabled(e)) << int(e);
    EXPECT_FALSE(platform::eventEnabled(Event::Timer));
    platform::pressKey({KeyName::F2, platform::modShift, 0});
    platform::serviceEvents();
    // With its event disabled, F2 stays in the key buffer as an ordinary key. The explicit length
    // 2 is needed because the string starts with a zero byte, at which a plain literal would end.
    EXPECT_EQ(platform::inkey(), std::string("\0<", 2));
    // The timer's handler ends a calibration count.
    run.timerFlag = 1;
    platform::enableEvent(Event::Timer, true);
    while (run.timerFlag == 1) platform::tickCost();
    // The bound is one millisecond short of a full second, which leaves a little room in when the
    // timer fires.
    EXPECT_GE(platform::machineTimeNs(), 999'000'000);
}

TEST(ProbeVideo, WithoutEgaTheScreenIsLeftAsItWas) {
    platform::MachineConfig config;
    config.video = platform::VideoAdapter::Cga;
    testsupport::freshMachine(config);
    // Text put on the screen first shows at the end that the probe neither cleared it nor changed
    // the mode.
    platform::print("before");
    // Starts at 1 so that the 0 found afterwards must come from probeVideo.
    didah::cfg.colourOption = 1;
    didah::probeVideo();
    EXPECT_EQ(run.egaMode, 0);
    EXPECT_EQ(cfg.colourOption, 0);
    EXPECT_EQ(run.probingVideo, 0);
    EXPECT_EQ(platform::screenMode(), platform::ScreenMode::Text);
    EXPECT_EQ(platform::screenRow(1).substr(0, 6), "before");
}

TEST(ProbeVideo, WithEgaTheGraphicsScreenIsSet) {
    testsupport::freshMachine();
    didah::cfg.colourOption = 1;
    didah::probeVideo();
    EXPECT_EQ(run.egaMode, 1);
    EXPECT_EQ(cfg.colourOption, 1);
    EXPECT_EQ(platform::screenMode(), platform::ScreenMode::Ega);
}

}  // namespace
