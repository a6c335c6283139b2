/*
 * Turns the program's key, PTT and tone states into port writes. The functions keep no state of
 * their own: they work from their arguments, the shared cfg, rx and ports, and the gate register
 * read back.
 */
#include "pc/pc_outputs.h"

#include "platform/machine.h"
#include "state/program_state.h"
#include "state/receiver_state.h"

namespace didah {

void speakerGate(bool on) {
    const uint8_t gate = platform::inPort(kSpeakerGatePort);
    platform::outPort(kSpeakerGatePort, static_cast<uint8_t>(on ? (gate | 0x03) : (gate & 0xFC)));
}

// Any non-zero sidetoneOff closes the gate, and so does any rawSample other than 1.
void inputSidetone() { speakerGate(cfg.sidetoneOff == 0 && rx.rawSample == 1); }

void programTimer2(uint16_t divisor) {
    // The control byte comes first, as it restarts the low-high byte order: 1492 (0x05D4) then
    // goes out as 0xD4, 0x05.
    platform::outPort(kTimerControlPort, 0xB6);
    platform::outPort(kTimerChannel2Port, static_cast<uint8_t>(divisor & 0xFF));
    platform::outPort(kTimerChannel2Port, static_cast<uint8_t>(divisor >> 8));
}

void writeControlBits() {
    platform::outPort(ports.lptBase, ports.controlBits);
    if (ports.interfacePowered != 1) platform::outPort(ports.comMcrPort, ports.controlBits);
}

void writeBreak(bool on) { platform::outPort(ports.comLcrPort, on ? kBreak : 0x00); }

void writeBaycom(uint8_t modemControl) {
    platform::outPort(ports.comMcrPort, modemControl);
    writeBreak(true);
}

}  // namespace didah
