// The PC's outputs as the program drives them: the register bits of the serial and parallel
// ports, the speaker gate and timer channel 2 that give the tone, and the writes that put the key
// line and PTT on the wires. Every subsystem keys, mutes and tunes through these.
#pragma once

#include <cstdint>

namespace didah {

// Port numbers of the speaker: the gate (bits 0 and 1 both set: the tone sounds) and timer
// channel 2 with its control register.
inline constexpr uint16_t kSpeakerGatePort = 0x61;
inline constexpr uint16_t kTimerControlPort = 0x43;
inline constexpr uint16_t kTimerChannel2Port = 0x42;

// controlBits as written to the modem control register and the parallel data port: bit 0 the key
// line (DTR, pin 2; set = key up), bit 1 PTT (RTS, pin 3).
inline constexpr uint8_t kKeyLine = 0x01;
inline constexpr uint8_t kPtt = 0x02;
// Line control register: TXD held in break.
inline constexpr uint8_t kBreak = 0x40;
// Modem status register: delta DSR, DSR.
inline constexpr uint8_t kDeltaDsr = 0x02;
inline constexpr uint8_t kDsr = 0x20;
// Parallel status register: BUSY (pin 11).
inline constexpr uint8_t kBusy = 0x80;
// BIOS shift-state byte: Alt.
inline constexpr uint8_t kAltHeld = 0x08;
// The modem control register of the BayCom modem: receiving (DTR on, RTS off), keyed (RTS on,
// DTR off), transmitting with the key up (both on).
inline constexpr uint8_t kBaycomReceive = 0x01;
inline constexpr uint8_t kBaycomKeyDown = 0x02;
inline constexpr uint8_t kBaycomKeyUp = 0x03;
// The interface powered by RTS in input mode 2: RTS on, DTR off.
inline constexpr uint8_t kInterfacePower = 0x02;

// Timer channel 2's divisors: 1193182 / 1492 is the 800 Hz sidetone, / 682 the 1750 Hz burst.
inline constexpr uint16_t kSidetoneDivisor = 1492;
inline constexpr uint16_t kBurstDivisor = 682;

// Speaker gate bits 0 and 1 set (the tone sounds) or cleared, the other bits kept.
void speakerGate(bool on);
// The speaker follows rawSample unless sidetoneOff is 1.
void inputSidetone();
// Timer channel 2 to `divisor` (mode 3, low byte then high byte).
void programTimer2(uint16_t divisor);
// controlBits on the parallel port, and on the modem control register unless the interface of
// input mode 2 takes its power from it.
void writeControlBits();
// TXD held in break or released.
void writeBreak(bool on);
// The BayCom modem's modem-control state, with TXD held positive as it needs in every state.
void writeBaycom(uint8_t modemControl);

}  // namespace didah
