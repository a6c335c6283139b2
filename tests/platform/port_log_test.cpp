// The port log as a run writes it: through inPort/outPort on a fresh machine.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/devices/port_bus.h"
#include "platform/devices/port_log.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/test_support.h"

using namespace platform;

namespace {

// Drives the simulated machine through outPort and inPort at chosen moments, then compares the
// port log or the sound file it wrote. Times given to at() are absolute nanoseconds on the
// machine's clock, not steps, so a test moves forward through them. A log line holds the time in
// milliseconds, a name for the output and its new value: two hex digits for a register, the pitch
// in hertz for the speaker. Writes that change nothing leave no line, apart from the first write
// to a register.
void at(int64_t ns) { ASSERT_TRUE(idleUntil(ns, false)); }
constexpr int64_t ms = 1'000'000;

MachineConfig withLog(const std::string& file) {
    MachineConfig config;
    config.portLogFile = file;
    return config;
}

}  // namespace

TEST(PortLogTime, MillisecondsWithThreeDecimalsTruncated) {
    struct Case {
        int64_t ns;
        const char* text;
    };
    // Digits below a microsecond are cut, not rounded: 1'234'567'890 ns is 1234.567890 ms and
    // gives "1234.567".
    for (Case c : {Case{0, "0.000"}, Case{999, "0.000"}, Case{1000, "0.001"},
                   Case{1'234'567'890, "1234.567"}, Case{5'000'000, "5.000"},
                   Case{86'400'000'000'000, "86400000.000"}}) {
        EXPECT_EQ(PortLog::formatTime(c.ns), c.text);
    }
}

TEST(PortLogRun, EveryChangeOfAnOutputIsOneLine) {
    testsupport::TempDir dir;
    testsupport::freshMachine(withLog("ports.log"));
    outPort(0x3FC, 0x00);  // first write: logged although it is the start value
    at(1 * ms);
    outPort(0x3FC, 0x00);
    at(1 * ms + 500'000);
    outPort(0x3FC, 0x02);
    // The 123 ns are there to be cut off: the line reads 2.000.
    at(2 * ms + 123);
    outPort(0x3FB, 0x40);
    at(3 * ms + 250'000);
    outPort(0x378, 0x03);
    outPort(0x378, 0x03);
    at(4 * ms);
    outPort(0x61, inPort(0x61) & 0xFC);  // silent stays silent: no line
    outPort(0x43, 0xB6);
    // The divisor goes in low byte first: 0xD4 then 0x05 is 0x05D4 = 1492, and 1193182 Hz / 1492
    // is about 800 Hz. Nothing is logged until port 0x61 opens the speaker at 5 ms.
    outPort(0x42, 0xD4);
    outPort(0x42, 0x05);
    at(5 * ms);
    outPort(0x61, inPort(0x61) | 3);
    at(6 * ms);
    outPort(0x43, 0xB6);
    // The speaker is sounding now, so the new pitch is logged at once: 0x02AA = 682, and 1193182 /
    // 682 is about 1750 Hz.
    outPort(0x42, 0xAA);
    outPort(0x42, 0x02);
    at(7 * ms);
    outPort(0x61, inPort(0x61) & 0xFC);
    at(8 * ms);
    outPort(0x2FC, 0x01);  // COM2 logs under the same register name
    outPort(0x300, 0x55);  // nothing there
    EXPECT_EQ(inPort(0x300), 0xFF);
    at(9 * ms);
    // COM2's MCR is already 01 and the speaker is already silent, so neither gets a line. COM1's
    // MCR goes from 02 to 01, its LCR from 40 to 00 and LPT1 from 03 to 01.
    detail::devicesSafeOutputs();
    EXPECT_EQ(dir.read("ports.log"),
              "0.000 MCR 00\n"
              "1.500 MCR 02\n"
              "2.000 LCR 40\n"
              "3.250 LPT 03\n"
              "5.000 SPK 800\n"
              "6.000 SPK 1750\n"
              "7.000 SPK 0\n"
              "8.000 MCR 01\n"
              // safe outputs: COM1 key up and PTT off, break off; LPT1 key up, PTT off
              "9.000 MCR 01\n"
              "9.000 LCR 00\n"
              "9.000 LPT 01\n");
}

TEST(PortLogRun, SafeOutputsSilenceASoundingSpeaker) {
    testsupport::TempDir dir;
    testsupport::freshMachine(withLog("spk.log"));
    outPort(0x43, 0xB6);
    outPort(0x42, 0xD4);
    outPort(0x42, 0x05);
    outPort(0x61, 0x33);
    at(2 * ms);
    detail::devicesSafeOutputs();
    EXPECT_EQ(inPort(0x61) & 3, 0);
    EXPECT_EQ(dir.read("spk.log"), "0.000 SPK 800\n2.000 SPK 0\n");
    detail::devicesSafeOutputs();  // a second way out changes nothing
    EXPECT_EQ(dir.read("spk.log"), "0.000 SPK 800\n2.000 SPK 0\n");
}

TEST(PortLogRun, RegistersReadBackThroughThePorts) {
    testsupport::freshMachine();
    outPort(0x2FB, 0x40);
    outPort(0x2FC, 0x03);
    outPort(0x3BC, 0x02);
    EXPECT_EQ(inPort(0x2FB), 0x40);
    EXPECT_EQ(inPort(0x2FC), 0x03);
    EXPECT_EQ(inPort(0x3BC), 0x02);
    EXPECT_EQ(inPort(0x3FC), 0x00) << "COM1 is a separate UART";
    EXPECT_EQ(inPort(0x378), 0x00) << "LPT1 is a separate port";
    EXPECT_EQ(inPort(0x379), 0x78) << "unconnected: every pin high";
    EXPECT_EQ(inPort(0x3BD), 0x78);
    EXPECT_EQ(inPort(0x3FE), 0x00);
    // Several of these addresses lie right beside a device: 0x37B follows LPT1's three registers
    // at 0x378 to 0x37A, and 0x3F7 comes just before COM1 at 0x3F8.
    for (uint16_t port : {0x000, 0x37B, 0x3BF, 0x2F0, 0x3F7, 0x400, 0xFFFF})
        EXPECT_EQ(inPort(port), 0xFF) << std::hex << port;
}

TEST(PortLogRun, LogThatCannotBeCreatedStopsTheStartWithItsName) {
    testsupport::TempDir dir;
    try {
        testsupport::freshMachine(withLog("missing/ports.log"));
        FAIL() << "the machine started without its port log";
    } catch (const std::runtime_error& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("missing/ports.log"), std::string::npos) << message;
        EXPECT_NE(message.find("port log"), std::string::npos) << message;
    }
    // The machine is left with unconnected ports, not a half-built bus.
    outPort(0x3FC, 0x03);
    EXPECT_EQ(inPort(0x3FC), 0x03);
}

TEST(PortLogRun, AudioOutRecordsTheSpeakerUntilSafeOutputs) {
    testsupport::TempDir dir;
    MachineConfig config;
    config.audioOut = "tone.wav";
    testsupport::freshMachine(config);
    outPort(0x43, 0xB6);
    outPort(0x42, 0xD4);
    outPort(0x42, 0x05);
    at(10 * ms);
    outPort(0x61, 0x33);
    at(30 * ms);
    // Sound is taken in two portions, up to 30 ms here and the rest by the safe outputs, and the
    // length must still come out whole.
    detail::devicesAdvance(30 * ms);
    at(40 * ms);
    detail::devicesSafeOutputs();
    std::string wav = dir.read("tone.wav");
    // 40 ms at 48000 Hz, then the 5 ms fade of the tone that was still sounding.
    ASSERT_EQ(wav.size(), 44u + 2 * (1920 + 240));
    // Samples are two bytes after a 44-byte header. Sample 100 falls at about 2 ms, before the
    // gate opens at 10 ms; sample 1000 falls at about 21 ms.
    EXPECT_EQ(wav[44 + 2 * 100], 0) << "silent before the gate opened";
    // The extra 1 picks the high byte of the little-endian sample, so a faint value just above
    // zero would not pass.
    EXPECT_NE(wav[44 + 2 * 1000 + 1], 0) << "sounding after it";
}
