// The recorded signal: its timing, and what each input mode's line shows while it plays.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/devices/port_bus.h"
#include "platform/devices/recorded_signal.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/test_support.h"

using namespace platform;

namespace {

// Every time in these tests is in nanoseconds. The constant is 64-bit so that products such as
// 32767 * 5 * ms, about 1.6e11, do not overflow an int.
constexpr int64_t ms = 1'000'000;

}  // namespace

TEST(RecordedSignalTiming, MarksAndSpacesFollowEachOtherIn5msUnits) {
    // The sign picks mark or space and the magnitude counts the units: 2 is a mark of 10 ms, -3 a
    // space of 15 ms.
    RecordedSignal signal({2, -3, 1, 0, -1, 4});  // the 0 lasts no time
    // The start is not zero, so the times below are 100 ms later than the offsets: 125 ms is 25 ms
    // in, where the second mark begins. An element owns its first nanosecond but not its end,
    // hence mark at 109'999'999 and space at 110 ms.
    signal.start('7', 100 * ms);
    struct Case {
        int64_t ns;
        bool mark;
    };
    // From the start: mark 0-10 ms, space 10-25, mark 25-30, space 30-35, mark 35-55, then silence.
    const std::vector<Case> cases = {
        {99 * ms, false},  {100 * ms, true},         {109'999'999, true}, {110 * ms, false},
        {124 * ms, false}, {125 * ms, true},         {130 * ms, false},   {135 * ms, true},
        {154 * ms, true},  {155 * ms, false},        {900 * ms, false},
    };
    for (const Case& c : cases) EXPECT_EQ(signal.markAt(c.ns), c.mark) << c.ns;
}

TEST(RecordedSignalTiming, LooksBackInTimeFindTheRightElement) {
    // One unit each, so time / 5 ms is the index: 27 ms falls in element 5, a space, and 21 ms in
    // element 4, a mark. The queries jump backwards and then forwards on one object, which a
    // lookup that only moves ahead would get wrong.
    RecordedSignal signal({1, -1, 1, -1, 1, -1});
    signal.start('1', 0);
    EXPECT_FALSE(signal.markAt(27 * ms));
    EXPECT_TRUE(signal.markAt(21 * ms));
    EXPECT_TRUE(signal.markAt(2 * ms));
    EXPECT_FALSE(signal.markAt(7 * ms));
    EXPECT_TRUE(signal.markAt(12 * ms));
}

TEST(RecordedSignalTiming, LongestElementsDoNotOverflow) {
    // These are the ends of the int16_t range. 32768 does not fit in an int16_t, so the length of
    // the space has to be worked out in a wider type. The last mark begins at 65535 units, 327.675
    // s.
    RecordedSignal signal({32767, -32768, 1});
    signal.start('4', 0);
    EXPECT_TRUE(signal.markAt(32767 * 5 * ms - 1));
    EXPECT_FALSE(signal.markAt(32767 * 5 * ms));
    EXPECT_TRUE(signal.markAt((32767 + 32768) * 5 * ms));
}

TEST(RecordedSignalTiming, NothingPlaysBeforeStartOrOnModesWithoutALine) {
    RecordedSignal signal({10});
    EXPECT_FALSE(signal.markAt(1 * ms));
    for (char mode : {'5', '8', '0'}) {
        signal.start(mode, 0);
        EXPECT_FALSE(signal.playing()) << mode;
        EXPECT_FALSE(signal.markAt(1 * ms));
    }
    RecordedSignal empty{std::vector<int16_t>{}};
    // Mode '1' does play when there are elements, so here it is the empty list alone that keeps it
    // silent.
    empty.start('1', 0);
    EXPECT_FALSE(empty.playing());
}

TEST(RecordedSignalTiming, StartingAgainPlaysFromTheNewStart) {
    RecordedSignal signal({2, -2});
    signal.start('3', 0);
    // The signal lasts 20 ms, so it is over by now. After the restart, 55 ms is 5 ms into the
    // first mark, while counted from the old start it would still be silence.
    EXPECT_FALSE(signal.markAt(50 * ms));
    signal.start('3', 50 * ms);
    EXPECT_TRUE(signal.markAt(55 * ms));
}

// ---------------------------------------------------------------------------------------------
// Through the ports, as the tick loops read them.

namespace {

// Plays a signal on a fresh machine and moves its clock. The signal starts at 3 ms and at() takes
// machine time, not time since the start: with the default values the mark runs from 3 to 13 ms,
// the space to 23 ms, then silence.
class SignalLines : public ::testing::Test {
protected:
    // Mark 0-10 ms, space 10-20 ms, silence after.
    void play(char mode, std::vector<int16_t> values = {2, -2}) {
        MachineConfig config;
        config.signal = std::move(values);
        config.hasSignal = true;
        testsupport::freshMachine(config);
        ASSERT_TRUE(idleUntil(3 * ms, false));
        startSignal(mode);
    }
    static void at(int64_t ns) { ASSERT_TRUE(idleUntil(ns, false)); }
};

// Bits of the PC's status registers: delta DSR and DSR in the modem status at 0x3FE and 0x2FE,
// busy in the parallel status at 0x379 and 0x3BD.
constexpr uint8_t kDelta = 0x02, kDsr = 0x20, kBusy = 0x80;

}  // namespace

TEST_F(SignalLines, ModesOneAndTwoSeeDeltaDsrAtEveryReadDuringAMark) {
    for (char mode : {'1', '2'}) {
        play(mode);
        for (uint16_t msr : {0x3FE, 0x2FE}) {
            EXPECT_EQ(inPort(msr) & kDelta, kDelta) << mode << " first read " << std::hex << msr;
            // Reading the modem status of a real UART clears its delta bits. Here the bit has to
            // be there again on the next read, for as long as the mark lasts.
            EXPECT_EQ(inPort(msr) & kDelta, kDelta) << mode << " second read";
        }
        at(13 * ms);  // space
        EXPECT_EQ(inPort(0x3FE) & kDelta, 0);
        at(30 * ms);  // after the end: silence
        EXPECT_EQ(inPort(0x3FE) & kDelta, 0);
        EXPECT_EQ(inPort(0x379) & kBusy, 0) << "the parallel port is not on this line";
    }
}

TEST_F(SignalLines, BaycomModesSeeDsrInTheirPolarity) {
    struct Case {
        char mode;
        uint8_t mark, space;
    };
    // Silence reads as a space, so in mode '6' DSR is high when nothing plays and a mark pulls it
    // low. Mode '7' is the reverse.
    for (Case c : {Case{'6', 0, kDsr}, Case{'7', kDsr, 0}}) {
        play(c.mode);
        EXPECT_EQ(inPort(0x3FE) & kDsr, c.mark) << c.mode;
        EXPECT_EQ(inPort(0x2FE) & kDsr, c.mark) << c.mode;
        at(13 * ms);
        EXPECT_EQ(inPort(0x3FE) & kDsr, c.space) << c.mode;
        at(500 * ms);
        EXPECT_EQ(inPort(0x2FE) & kDsr, c.space) << c.mode << " after the end";
    }
}

TEST_F(SignalLines, ModeFourSeesBusyOnBothParallelPorts) {
    play('4');
    EXPECT_EQ(inPort(0x379) & kBusy, kBusy);
    EXPECT_EQ(inPort(0x3BD) & kBusy, kBusy);
    EXPECT_EQ(inPort(0x3FE), 0) << "the serial port is not on this line";
    // 12 ms after the start, in the space.
    at(15 * ms);
    EXPECT_EQ(inPort(0x379) & kBusy, 0);
    EXPECT_EQ(inPort(0x3BD) & kBusy, 0);
}

TEST_F(SignalLines, ModeThreeHoldsAltDuringMarks) {
    // In machine time: mark 3-13 ms, space 13-23, mark 23-28. The last check is on the very end of
    // the signal, which no longer counts as a mark.
    play('3', {2, -2, 1});
    EXPECT_TRUE(signalAltHeld());
    at(14 * ms);
    EXPECT_FALSE(signalAltHeld());
    at(24 * ms);
    EXPECT_TRUE(signalAltHeld());
    at(28 * ms);
    EXPECT_FALSE(signalAltHeld());
    EXPECT_EQ(inPort(0x3FE), 0);
}

TEST_F(SignalLines, LinesKeepTheirOwnLevelsUntilTheLoopStartsOrWithoutASignal) {
    MachineConfig config;
    config.signal = {2, -2};
    config.hasSignal = true;
    testsupport::freshMachine(config);
    // The machine has a signal, but startSignal() has not been called, so nothing plays yet.
    EXPECT_EQ(inPort(0x3FE), 0);
    EXPECT_EQ(inPort(0x379) & kBusy, 0);
    EXPECT_FALSE(signalAltHeld());

    config.hasSignal = false;
    testsupport::freshMachine(config);
    // Both modes would show the opening mark at once, as DSR high or Alt held, so a low level
    // proves that nothing plays. Mode '6' could not show this, since its mark is low too.
    startSignal('7');
    EXPECT_EQ(inPort(0x3FE) & kDsr, 0);
    startSignal('3');
    EXPECT_FALSE(signalAltHeld());
}

TEST_F(SignalLines, ModeFiveIgnoresTheSignal) {
    play('5');
    EXPECT_EQ(inPort(0x3FE), 0);
    EXPECT_EQ(inPort(0x379) & kBusy, 0);
    EXPECT_FALSE(signalAltHeld());
}

namespace {

// Heard from 5 ms after its start on; says when it is gone.
class FakeLiveSignal final : public LiveSignal {
public:
    // The flag belongs to the test and is written by the destructor, so it must outlive this
    // object.
    explicit FakeLiveSignal(bool* alive) : alive_(alive) {}
    ~FakeLiveSignal() override { *alive_ = false; }
    void start(int64_t nowNs) override { startNs_ = nowNs; }
    // A negative start means not started yet. Once heard, the mark never stops, as ended() stays
    // false.
    bool markAt(int64_t nowNs) override { return startNs_ >= 0 && nowNs >= startNs_ + 5 * ms; }
    bool ended(int64_t) override { return false; }

private:
    bool* alive_;
    int64_t startNs_ = -1;
};

}  // namespace

TEST_F(SignalLines, ABoundAudioInputPlaysInsteadOfTheSignalForOneRunOnly) {
    bool alive = true;
    MachineConfig config;
    config.signal = {2, -2};  // a mark at once, were it played
    config.hasSignal = true;
    config.audioInputHost = std::make_unique<FakeLiveSignal>(&alive);
    testsupport::freshMachine(config);
    startSignal('4');
    // This read is what tells the two inputs apart: the recorded mark would show at once, the
    // audio input only 5 ms after its start. At 6 ms both would be in a mark.
    EXPECT_EQ(inPort(0x379) & kBusy, 0) << "the recorded signal does not play";
    at(6 * ms);
    EXPECT_EQ(inPort(0x379) & kBusy, kBusy) << "the audio input does";
    ASSERT_TRUE(alive);
    // Replacing the machine must destroy the input now, while the flag it writes to is still in
    // scope.
    testsupport::freshMachine();
    EXPECT_FALSE(alive) << "the next machine does not keep the old input";
}
