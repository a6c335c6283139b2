// The 8250 model: the registers the program uses, what reaches the serial host, delta DSR.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/devices/uart8250.h"

using namespace platform;

namespace {

// Stands in for the serial port. Calls from the UART are appended to modemControl and breaks in
// order, so tests can check how often a line was driven as well as its value. DSR runs the other
// way: a test sets level and changes, and the UART reads them.
struct FakeSerialHost : SerialHost {
    struct Lines {
        bool dtr, rts;
        bool operator==(const Lines&) const = default;
    };
    std::vector<Lines> modemControl;
    std::vector<bool> breaks;
    bool level = false;
    uint64_t changes = 0;

    void setModemControl(bool dtr, bool rts) override { modemControl.push_back({dtr, rts}); }
    void setBreak(bool on) override { breaks.push_back(on); }
    bool dsr() override { return level; }
    uint64_t dsrChangeCount() override { return changes; }
    // The count moves with the level because a pulse that returns to the old level shows up only
    // in the count.
    void toggleDsr() {
        level = !level;
        ++changes;
    }
};

// A UART wired to a fake host the test can look into.
struct WiredUart {
    WiredUart() {
        auto owned = std::make_unique<FakeSerialHost>();
        // Taken before the move, since owned is null afterwards. The pointer does not own the host
        // and is usable only while uart keeps it alive.
        host = owned.get();
        uart = std::make_unique<Uart8250>(std::move(owned));
    }
    uint8_t msr() { return uart->read(Uart8250::msrOffset); }

    FakeSerialHost* host;
    std::unique_ptr<Uart8250> uart;
};

// GoogleTest builds a new fixture object for each test, so the records start empty every time.
class Uart : public ::testing::Test, protected WiredUart {};

constexpr uint8_t kDelta = Uart8250::msrDeltaDsr, kDsr = Uart8250::msrDsr;

}  // namespace

TEST_F(Uart, ControlRegistersReadBackAndDriveTheLinesOnlyWhenTheyChange) {
    uart->write(Uart8250::mcrOffset, 0x00, 0);  // the start-up write reaches the host too
    // Bit 0 is DTR and bit 1 is RTS, so 0x02 is recorded as {false, true}. The five writes leave
    // four entries because the repeated 0x02 is not passed on.
    uart->write(Uart8250::mcrOffset, 0x02, 0);
    uart->write(Uart8250::mcrOffset, 0x02, 0);  // the keyer rewrites unchanged values
    uart->write(Uart8250::mcrOffset, 0x01, 0);
    uart->write(Uart8250::mcrOffset, 0x03, 0);
    EXPECT_EQ(uart->read(Uart8250::mcrOffset), 0x03);
    std::vector<FakeSerialHost::Lines> expected = {
        {false, false}, {false, true}, {true, false}, {true, true}};
    EXPECT_EQ(host->modemControl, expected);

    uart->write(Uart8250::lcrOffset, 0x40, 0);
    uart->write(Uart8250::lcrOffset, 0x40, 0);
    uart->write(Uart8250::lcrOffset, 0x43, 0);  // word length bits: the break line stays
    uart->write(Uart8250::lcrOffset, 0x03, 0);
    EXPECT_EQ(uart->read(Uart8250::lcrOffset), 0x03);
    // Bit 0x40 is the break. Four writes give two calls: the first 0x40 turns it on and 0x03 turns
    // it off.
    EXPECT_EQ(host->breaks, (std::vector<bool>{true, false}));
}

TEST_F(Uart, FirstLcrWriteSetsTheBreakLineEvenWhenItIsOff) {
    // The host has not been told a break state yet, so this write must not be dropped as unchanged
    // although the value is 0.
    uart->write(Uart8250::lcrOffset, 0x00, 0);
    EXPECT_EQ(host->breaks, std::vector<bool>{false});
}

TEST_F(Uart, OtherRegistersReadZeroAndIgnoreWrites) {
    // Offsets 3, 4 and 6 are left out: they are the line control, modem control and modem status
    // registers.
    for (uint16_t offset : {0, 1, 2, 5, 7}) {
        uart->write(offset, 0xFF, 0);
        EXPECT_EQ(uart->read(offset), 0) << "offset " << offset;
    }
    EXPECT_TRUE(host->modemControl.empty());
    EXPECT_TRUE(host->breaks.empty());
    EXPECT_EQ(uart->read(Uart8250::mcrOffset), 0);
}

TEST_F(Uart, ModemStatusShowsDsrLevelAndDeltaUntilRead) {
    EXPECT_EQ(msr(), 0);
    host->toggleDsr();
    EXPECT_EQ(msr(), kDsr | kDelta);
    EXPECT_EQ(msr(), kDsr) << "reading clears delta DSR";
    host->toggleDsr();
    EXPECT_EQ(msr(), kDelta);
    EXPECT_EQ(msr(), 0);
}

TEST_F(Uart, ChangesThatCameAndWentBetweenReadsStillSetDelta) {
    host->toggleDsr();
    host->toggleDsr();  // an audio tone: DSR is back where it was
    EXPECT_EQ(msr(), kDelta);
    EXPECT_EQ(msr(), 0);
}

TEST_F(Uart, DsrAlreadyChangedBeforeConnectingIsNoDelta) {
    auto owned = std::make_unique<FakeSerialHost>();
    owned->level = true;
    // The count at construction is the baseline. Measured from 0 instead, the 41 old changes would
    // show as a delta on the first read.
    owned->changes = 41;
    Uart8250 late(std::move(owned));
    EXPECT_EQ(late.read(Uart8250::msrOffset), kDsr);
}

TEST_F(Uart, ToneOverrideGivesDeltaAtEveryRead) {
    // With no level imposed, DSR still comes from the host, which is low here, so only the delta
    // bit is set.
    DsrOverride tone{.tone = true, .level = std::nullopt};
    EXPECT_EQ(uart->read(Uart8250::msrOffset, tone), kDelta);
    EXPECT_EQ(uart->read(Uart8250::msrOffset, tone), kDelta);
    EXPECT_EQ(msr(), 0) << "without the tone the delta is gone";
}

TEST_F(Uart, LevelOverrideReplacesTheHostAndItsChangesSetDelta) {
    host->level = true;  // the host's own DSR is ignored while a level is imposed
    DsrOverride low{.tone = false, .level = false};
    DsrOverride high{.tone = false, .level = true};
    EXPECT_EQ(uart->read(Uart8250::msrOffset, low), 0);
    EXPECT_EQ(uart->read(Uart8250::msrOffset, high), kDsr | kDelta);
    EXPECT_EQ(uart->read(Uart8250::msrOffset, high), kDsr);
    EXPECT_EQ(uart->read(Uart8250::msrOffset, low), kDelta);
}

TEST_F(Uart, SafeOutputsRaiseDtrDropRtsAndBreakKeepingOtherBits) {
    struct Case {
        uint8_t mcr, lcr, safeMcr, safeLcr;
    };
    // For example, 0x1A loses bit 1 and gains bit 0, giving 0x19, and 0xC0 loses 0x40, giving
    // 0x80.
    for (Case c : {Case{0x00, 0x40, 0x01, 0x00}, Case{0x03, 0x43, 0x01, 0x03},
                   Case{0x02, 0x00, 0x01, 0x00}, Case{0x1A, 0xC0, 0x19, 0x80}}) {
        WiredUart fresh;
        fresh.uart->write(Uart8250::mcrOffset, c.mcr, 0);
        fresh.uart->write(Uart8250::lcrOffset, c.lcr, 0);
        fresh.uart->safeOutputs(0);
        EXPECT_EQ(fresh.uart->mcr(), c.safeMcr) << int(c.mcr);
        EXPECT_EQ(fresh.uart->lcr(), c.safeLcr) << int(c.lcr);
        // Only the last entry counts, as the set-up writes were recorded too.
        EXPECT_EQ(fresh.host->modemControl.back(), (FakeSerialHost::Lines{true, false}));
        EXPECT_FALSE(fresh.host->breaks.back());
    }
}

TEST_F(Uart, SafeOutputsLeaveAPortTheProgramNeverDroveAlone) {
    uart->safeOutputs(0);
    EXPECT_TRUE(host->modemControl.empty());
    EXPECT_TRUE(host->breaks.empty());
}
