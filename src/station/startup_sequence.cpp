#include "controls/function_keys.h"
#include "input/simulation.h"
#include "state/simulation_state.h"
#include "station/tick_loops.h"
#include "pc/pc_outputs.h"
#include "platform/machine.h"
#include "morse/morse_tables.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "recording/recording.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "station/startup_sequence.h"
#include "station/station.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace didah {

namespace {

using platform::Event;

constexpr Event kKeyEvents[] = {Event::Esc, Event::F1, Event::F2, Event::F3, Event::F4, Event::F5,
                                Event::F6,  Event::F7, Event::F8, Event::F9, Event::F10};

}  // namespace

void bindStartupEvents() {
    platform::bindEvent(Event::Esc, exitDialog);
    platform::bindEvent(Event::F1, showHelp);
    platform::bindEvent(Event::F2, onF2);
    platform::bindEvent(Event::F3, onF3);
    platform::bindEvent(Event::F4, onF4);
    platform::bindEvent(Event::F5, onF5);
    platform::bindEvent(Event::F6, onF6);
    platform::bindEvent(Event::F7, onF7);
    platform::bindEvent(Event::F8, onF8);
    platform::bindEvent(Event::F9, onF9);
    platform::bindEvent(Event::F10, onF10);
    platform::bindEvent(Event::Timer, [] { run.timerFlag = 0; });
    // Keys pressed before the tick loop are ordinary keystrokes; the timer belongs to the
    // calibration alone.
    for (const Event e : kKeyEvents) platform::enableEvent(e, false);
    platform::enableEvent(Event::Timer, false);
    platform::enableEvent(Event::Request, false);
}

void probeVideo() {
    run.probingVideo = 1;
    try {
        platform::setScreenMode(platform::ScreenMode::Ega);
        platform::preset(0, 0);
    } catch (const platform::VideoUnavailable&) {
        run.egaMode = 0;
        cfg.colourOption = 0;
    }
    run.probingVideo = 0;
}

void runProgram() {
    // Fresh arrays and every field at its start value.
    resetProgramState();
    routeStationEvents();
    // The receive unit is applied only after the calibration, whose ticks run with it at 0.
    rx.rxUnit = 0;
    rx.filterCount = 0;
    tx.keyingWeights = {120, 80, 135, 100, 120, 100, 80, 100, 65, 100, 80, 120};
    rx.txFollowsRx = 1;

    bindStartupEvents();
    readConfiguration();

    fillTxCodes();
    rx.screenParity = 0;
    rx.charDone = 1;
    rx.blank1Done = 1;
    rx.blank2Done = 1;
    rx.blank3Done = 2;
    buildSimulation();
    fillMorseTable();

    logs.textLogCount = 0;
    rx.memorising = 1;
    run.egaMode = 1;
    cfg.colourOption = cfg.configValue[5] == "1" ? 1 : 0;
    probeVideo();

    showTitle();
    if (cfg.delayCount == 0) calibrate();

    rx.rxUnit = 20;
    sim.simUnit = rx.rxUnit;
    sim.simUnitStep = -2;

    if (run.egaMode == 0) platform::setScreenMode(platform::ScreenMode::Text);
    selectMode();

    // Key up and PTT off from the first write (DTR on, RTS off; pin 2 high, pin 3 low): the
    // standard interfaces key on DTR off, so 0 here would key a break-in rig until the first
    // transmission. The exit leaves the lines the same way.
    ports.controlBits = kKeyLine;
    platform::outPort(ports.comMcrPort, ports.controlBits);
    platform::outPort(ports.lptBase, ports.controlBits);

    if (run.egaMode == 1) {
        platform::setScreenMode(platform::ScreenMode::Ega);
        run.histogramBaseline = 88;
        run.segBaseline = 160;
    } else {
        platform::setScreenMode(platform::ScreenMode::Cga);
        run.histogramBaseline = 50;
        run.segBaseline = 90;
    }

    for (const Event e : kKeyEvents) platform::enableEvent(e, true);
    // Other programs' requests (the cwdaemon listener) are served from here on, as the keys are.
    platform::enableEvent(Event::Request, true);

    if (run.inputMode == '8') readElementFile();

    platform::locate(12, 1);
    recomputeReceiveThresholds();
    stopSendingAtRedraw();
    runTickLoop();
}

}  // namespace didah
