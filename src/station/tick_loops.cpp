/*
 * Samples the key once a tick from the source the input mode names, then runs one step of the
 * receiver or the transmitter. The set-up writes and the start of the signal come first, because
 * the loop entered after them has no end and is left only by an exception.
 */
#include "station/tick_loops.h"

#include <cstdint>

#include "input/simulation.h"
#include "pc/pc_outputs.h"
#include "platform/machine.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "transmitter/transmitter.h"

namespace didah {

namespace {

// The mode is read afresh each tick, so a change between receiving and sending takes effect at the
// next sample.
void afterSample() {
    if (run.txMode == 0) receiveStep();
    else transmitStep();
}

// One loop per mode, so that a tick is one read and one bit test before the receive step.
[[noreturn]] void serialChangeLoop() {
    for (;;) {
        // The UART clears this bit whenever the register is read: the sample tells whether DSR
        // changed since the last read, not its level, and another read in between would lose a
        // change.
        rx.rawSample = (platform::inPort(ports.comMsrPort) & kDeltaDsr) != 0 ? 1 : 0;
        afterSample();
    }
}

[[noreturn]] void altKeyLoop() {
    for (;;) {
        rx.rawSample = (platform::biosShiftState() & kAltHeld) != 0 ? 1 : 0;
        inputSidetone();
        afterSample();
    }
}

[[noreturn]] void parallelLevelLoop() {
    for (;;) {
        rx.rawSample = (platform::inPort(ports.lptStatusPort) & kBusy) != 0 ? 1 : 0;
        afterSample();
    }
}

[[noreturn]] void simulationLoop() {
    for (;;) {
        simulationSample();
        afterSample();
    }
}

// The modified BayCom modem reports a mark as DSR clear; the complemented logic as DSR set.
[[noreturn]] void baycomLoop(bool markWhenDsrSet) {
    for (;;) {
        const bool dsr = (platform::inPort(ports.comMsrPort) & kDsr) != 0;
        // With `markWhenDsrSet` false, DSR clear makes both sides equal and gives 1.
        rx.rawSample = dsr == markWhenDsrSet ? 1 : 0;
        afterSample();
    }
}

}  // namespace

void runTickLoop() {
    const char mode = run.inputMode;
    if (mode == '2') {
        platform::outPort(ports.comMcrPort, kInterfacePower);
        ports.interfacePowered = 1;
    } else if (mode == '6' || mode == '7') {
        ports.baycomMode = 1;
        writeBaycom(kBaycomReceive);
    }
    platform::startSignal(mode);
    platform::StationPrompt prompt(
        "F1 help pages, F6 receive/transmit, F2 the unit, Shift+F2 speed synchronisation, Esc (Caps Lock off) the "
        "exit dialogue");
    prompt.asReminder();
    // No case needs a break, since none of the loops returns.
    switch (mode) {
        case '3': altKeyLoop();
        case '4': parallelLevelLoop();
        case '5': simulationLoop();
        case '6': baycomLoop(false);
        case '7': baycomLoop(true);
        default: serialChangeLoop();
    }
}

}  // namespace didah
