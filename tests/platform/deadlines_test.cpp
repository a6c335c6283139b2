// Real time wakes only when something has to happen on time. Machine time runs ahead of the wall
// clock between deadlines, so ticks that touch nothing live cost no wake-up of their own; a live
// line is never read, nor a line or a heard tone changed, before the wall clock has reached its
// moment of machine time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/time_base.h"
#include "support/test_support.h"

using platform::detail::timeBase;

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kCapNs = 20 * kMs;  // the furthest machine time runs ahead of the wall clock

// The wall clock as machine time, and machine time, when something happened.
struct Moment {
    int64_t wall, machine;
};

Moment now() { return {platform::detail::wallNowNs() - timeBase.wallBase, platform::machineTimeNs()}; }

// A real line: every read and every change says when it came.
class LiveLine final : public platform::SerialHost {
public:
    explicit LiveLine(std::vector<Moment>* reads, std::vector<Moment>* changes) : reads_(reads), changes_(changes) {}
    void setModemControl(bool, bool) override { changes_->push_back(now()); }
    void setBreak(bool) override { changes_->push_back(now()); }
    bool dsr() override { return false; }
    uint64_t dsrChangeCount() override {
        reads_->push_back(now());
        return 0;
    }
    bool live() const override { return true; }

private:
    std::vector<Moment>* reads_;
    std::vector<Moment>* changes_;
};

// A sound card: it sounds what it is told at once.
class Card final : public platform::SpeakerHost {
public:
    explicit Card(std::vector<Moment>* tones) : tones_(tones) {}
    void setTone(double, int64_t) override { tones_->push_back(now()); }
    void close(int64_t) override {}
    bool soundsAtOnce() const override { return true; }

private:
    std::vector<Moment>* tones_;
};

class RealTime : public ::testing::Test {
protected:
    void start(bool liveLine) {
        platform::MachineConfig config;
        if (liveLine) config.com1Host = std::make_unique<LiveLine>(&reads, &changes);
        config.speakerHost = std::make_unique<Card>(&tones);
        config.virtualTime = false;
        config.speaker = "auto";
        testing::internal::CaptureStderr();
        testsupport::freshMachine(config);
        testing::internal::GetCapturedStderr();
        reads.clear();
        changes.clear();
        tones.clear();
        waitsAtStart = timeBase.waits;
    }
    void TearDown() override { testsupport::freshMachine(); }
    // One receive tick of input mode 1 with the pacing count 300: 5 ms of machine time.
    static void tick(bool readLine) {
        if (readLine) platform::inPort(0x3FE);
        platform::tickCost();
        platform::emptyPasses(300);
    }
    int64_t waits() const { return timeBase.waits - waitsAtStart; }
    static void expectNotBeforeTheirMoment(const std::vector<Moment>& moments, const char* what) {
        for (const Moment& m : moments) EXPECT_GE(m.wall, m.machine) << what << " at " << m.machine << " ns";
    }

    std::vector<Moment> reads, changes, tones;
    int64_t waitsAtStart = 0;
};

}  // namespace

TEST_F(RealTime, TicksThatTouchNothingLiveWakeOnlyAtTheCap) {
    start(false);
    const int ticks = 40;  // 200 ms of machine time
    for (int i = 0; i < ticks; ++i) tick(true);  // an unconnected port's DSR is no deadline
    EXPECT_LE(waits(), ticks * 5 * kMs / kCapNs + 1);
}

TEST_F(RealTime, ALiveLineIsReadAtItsMomentAndEachTickCostsOneWakeUp) {
    start(true);
    const int ticks = 40;
    for (int i = 0; i < ticks; ++i) tick(true);
    ASSERT_EQ(reads.size(), static_cast<size_t>(ticks));
    expectNotBeforeTheirMoment(reads, "read");
    // A read's wake-up also makes the poll due within the tick: no more than one a tick.
    EXPECT_LE(waits(), ticks + 1);
}

TEST_F(RealTime, LinesAndHeardTonesChangeAtTheirMomentAndUnchangedWritesDoNotWait) {
    start(true);
    for (int i = 0; i < 40; ++i) {
        if (i % 8 == 3) platform::outPort(0x3FC, i % 16 == 3 ? 0x03 : 0x01);  // PTT on, off
        if (i % 8 == 5) platform::outPort(0x61, i % 16 == 5 ? 0x33 : 0x30);   // the tone on, off
        platform::outPort(0x3FC, platform::inPort(0x3FC));                     // rewritten as it is
        tick(false);
    }
    ASSERT_GE(changes.size(), 5u);
    ASSERT_EQ(tones.size(), 5u);
    expectNotBeforeTheirMoment(changes, "line change");
    expectNotBeforeTheirMoment(tones, "tone");
    // The ten changes and the polls of the cap; the rewrites of an unchanged value do not count.
    EXPECT_LE(waits(), 10 + 40 * 5 * kMs / kCapNs + 1);
}

TEST_F(RealTime, VirtualTimeNeverWaits) {
    platform::MachineConfig config;
    config.com1Host = std::make_unique<LiveLine>(&reads, &changes);
    testsupport::freshMachine(config);
    reads.clear();
    const int64_t before = timeBase.waits;
    for (int i = 0; i < 40; ++i) {
        tick(true);
        platform::outPort(0x3FC, i % 2 ? 0x03 : 0x01);
    }
    EXPECT_EQ(timeBase.waits, before);
    EXPECT_EQ(reads.size(), 40u);
}
