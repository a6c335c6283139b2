// The parallel port model: data register, status with BUSY inverted, safe state.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/devices/parallel_port.h"
#include "platform/hosts/null_parallel_host.h"

using namespace platform;

namespace {

// Tests the ParallelPort register model on a host that records each data write and returns
// whatever pin levels a test sets. Program actions go in through the port's write, read and
// safeOutputs, and the effects are checked on the host's side. The host's status byte holds pin
// levels, while the port's status register shows bit 7 inverted.
struct FakeParallelHost : ParallelHost {
    std::vector<uint8_t> data;
    uint8_t pins = 0xF8;
    void writeData(uint8_t value) override { data.push_back(value); }
    uint8_t statusPins() override { return pins; }
};

struct WiredParallel {
    WiredParallel() {
        auto owned = std::make_unique<FakeParallelHost>();
        // The raw pointer is taken before the move, because the port owns the host afterwards. It
        // stays valid as long as the port lives.
        host = owned.get();
        port = std::make_unique<ParallelPort>(std::move(owned));
    }
    uint8_t status(std::optional<bool> busy = std::nullopt) {
        return port->read(ParallelPort::statusOffset, busy);
    }
    FakeParallelHost* host;
    std::unique_ptr<ParallelPort> port;
};

class Parallel : public ::testing::Test, protected WiredParallel {};

}  // namespace

TEST_F(Parallel, DataIsReadBackAndReachesThePinsOnlyWhenItChanges) {
    // Six writes give four on the host: the second 0x02 and the second 0x03 repeat the value
    // already there. The first 0x00 does go out.
    for (uint8_t v : {0x00, 0x02, 0x02, 0x03, 0x03, 0x01}) port->write(ParallelPort::dataOffset, v, 0);
    EXPECT_EQ(port->read(ParallelPort::dataOffset), 0x01);
    EXPECT_EQ(host->data, (std::vector<uint8_t>{0x00, 0x02, 0x03, 0x01}));
}

TEST_F(Parallel, StatusShowsPinsWithPin11Inverted) {
    struct Case {
        uint8_t pins, status;
    };
    // bit 7 pin 11 (inverted), bit 6 pin 10, bit 5 pin 12, bit 4 pin 13, bit 3 pin 15
    for (Case c : {Case{0xF8, 0x78}, Case{0x78, 0xF8}, Case{0x00, 0x80}, Case{0x80, 0x00},
                   Case{0xA8, 0x28}, Case{0xFF, 0x78}, Case{0x07, 0x80}}) {
        // With 0xA8, pin 11 is high, so bit 7 reads 0 and bits 5 and 3 pass through: 0x28. With
        // 0x07 the low three bits are dropped and the low pin 11 reads as 1: 0x80.
        host->pins = c.pins;
        EXPECT_EQ(status(), c.status) << std::hex << int(c.pins);
    }
}

TEST_F(Parallel, SignalBusyReplacesPin11Only) {
    host->pins = 0x80;  // pin 11 high: BUSY reads 0
    // The pin and the given busy value disagree in both checks, so the result shows which of them
    // was used.
    EXPECT_EQ(status(true), 0x80);
    host->pins = 0x78;  // pin 11 low: BUSY would read 1
    EXPECT_EQ(status(false), 0x78);
}

TEST_F(Parallel, UnconnectedPortFloatsHighAndControlRegisterIsInert) {
    ParallelPort bare(std::make_unique<NullParallelHost>());
    EXPECT_EQ(bare.read(ParallelPort::statusOffset), 0x78);
    bare.write(2, 0xFF, 0);
    EXPECT_EQ(bare.read(2), 0);
    EXPECT_EQ(bare.read(ParallelPort::dataOffset), 0);
}

// Bit 0 is set, bit 1 is cleared and the others are kept: 0xF2 becomes 0xF1.
TEST_F(Parallel, SafeOutputsPutKeyUpAndPttOff) {
    for (auto [written, safe] : {std::pair<uint8_t, uint8_t>{0x00, 0x01}, {0x02, 0x01},
                                 {0x03, 0x01}, {0x01, 0x01}, {0xF2, 0xF1}}) {
        WiredParallel fresh;
        fresh.port->write(ParallelPort::dataOffset, written, 0);
        fresh.port->safeOutputs(0);
        EXPECT_EQ(fresh.port->data(), safe) << int(written);
        EXPECT_EQ(fresh.host->data.back(), safe);
    }
}

TEST_F(Parallel, SafeOutputsLeaveAPortTheProgramNeverDroveAlone) {
    port->safeOutputs(0);
    EXPECT_TRUE(host->data.empty());
}
