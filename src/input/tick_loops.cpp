#include "input/tick_loops.h"

#include <cstdint>

#include "input/simulation.h"
#include "platform/machine.h"
#include "receiver/receive_step.h"
#include "receiver/receiver_state.h"
#include "startup/program_state.h"
#include "transmitter/transmitter.h"

namespace didah {

namespace {

constexpr uint8_t kDeltaDsr = 0x02;
constexpr uint8_t kDsr = 0x20;
constexpr uint8_t kAlt = 0x08;
constexpr uint8_t kBusy = 0x80;

void afterSample() {
    if (run.txMode == 0) receiveStep();
    else transmitStep();
}

// One loop per mode, so that a tick is one read and one bit test before the receive step.
[[noreturn]] void serialChangeLoop() {
    for (;;) {
        rx.rawSample = (platform::inPort(ports.comMsrPort) & kDeltaDsr) != 0 ? 1 : 0;
        afterSample();
    }
}

[[noreturn]] void altKeyLoop() {
    for (;;) {
        rx.rawSample = (platform::biosShiftState() & kAlt) != 0 ? 1 : 0;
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
        rx.rawSample = dsr == markWhenDsrSet ? 1 : 0;
        afterSample();
    }
}

}  // namespace

void runTickLoop() {
    const char mode = run.inputMode;
    if (mode == '2') {
        platform::outPort(ports.comMcrPort, 0x02);  // RTS on, DTR off: powers the interface
        ports.interfacePowered = 1;
    } else if (mode == '6' || mode == '7') {
        ports.baycomMode = 1;
        platform::outPort(ports.comMcrPort, 0x01);  // DTR on, RTS off
        platform::outPort(ports.comLcrPort, 0x40);  // break: TXD held positive
    }
    platform::startSignal(mode);
    platform::StationPrompt prompt(
        "F1 help pages, F6 receive/transmit, F2 the unit, Shift+F2 speed synchronisation, Esc (Caps Lock off) the "
        "exit dialogue");
    prompt.asReminder();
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
