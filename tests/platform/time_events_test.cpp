// Machine time, step boundaries and the event rules.
#include <gtest/gtest.h>

#include <vector>

#include "frontends/headless/script.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/station_status.h"
#include "support/test_support.h"

using namespace platform;

namespace {

class TimeEvents : public ::testing::Test {
protected:
    void SetUp() override { testsupport::freshMachine(); }
    void play(const std::string& script) {
        frontEnd_ = std::make_unique<headless::ScriptFrontEnd>(headless::parseScript(script));
        attachFrontEnd(frontEnd_.get());
    }
    void TearDown() override { attachFrontEnd(nullptr); }
    std::unique_ptr<headless::ScriptFrontEnd> frontEnd_;
};

// A tick as the receiver spends it: the tick's work, then its pacing count.
void tick(int16_t delayCount) {
    tickCost();
    emptyPasses(delayCount);
}

int countOneSecond(int16_t delayCount) {
    bool running = true;
    bindEvent(Event::Timer, [&] { running = false; });
    enableEvent(Event::Timer, true);
    int ticks = 0;
    while (running) {
        tick(delayCount);
        ++ticks;
    }
    enableEvent(Event::Timer, false);
    return ticks;
}

}  // namespace

TEST_F(TimeEvents, TickAndPassCosts) {
    tickCost();
    EXPECT_EQ(machineTimeNs(), 500'000);
    emptyPasses(300);
    EXPECT_EQ(machineTimeNs(), 5'000'000);
    emptyPasses(-7);  // a negative count burns nothing
    emptyPass();
    EXPECT_EQ(machineTimeNs(), 5'015'000);
}

TEST_F(TimeEvents, OneSecondTimerCountsTicksOfMachineTime) {
    EXPECT_EQ(countOneSecond(0), 2000);
    EXPECT_EQ(countOneSecond(300), 200);
    EXPECT_EQ(countOneSecond(100), 500);  // 500 + 100 x 15 us = 2 ms a tick
}

TEST_F(TimeEvents, KeyDuringPacingArrivesAtTheFirstPassAfterItsTime) {
    // The key is due at 2 ms; the passes end at 0.5 + k x 0.015 ms, so it is seen by the pass
    // that ends at 2 ms exactly (k = 100) and its handler runs there, inside the pacing count.
    play("wait 2\nkey F2\nwait 100\n");
    int64_t seenAt = -1;
    bindEvent(Event::F2, [&] { seenAt = machineTimeNs(); });
    enableEvent(Event::F2, true);
    tick(300);
    EXPECT_EQ(seenAt, 2'000'000);
    tick(300);
    EXPECT_EQ(machineTimeNs(), 10'000'000);
}

TEST_F(TimeEvents, OwnEventIsHeldWhileItsHandlerRunsOthersAreServiced) {
    std::vector<std::string> order;
    bindEvent(Event::F3, [&] { order.push_back("F3"); });
    bool first = true;
    bindEvent(Event::F2, [&] {
        order.push_back("F2 begin");
        // More keys arrive while the handler runs; its step boundaries service F3, not F2.
        if (first) {
            first = false;
            pressKey({KeyName::F2});
            pressKey({KeyName::F3});
        }
        emptyPass();
        order.push_back("F2 end");
    });
    enableEvent(Event::F2, true);
    enableEvent(Event::F3, true);
    pressKey({KeyName::F2});
    EXPECT_TRUE(order.empty()) << "events wait for a step boundary";
    serviceEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"F2 begin", "F3", "F2 end", "F2 begin", "F2 end"}));
}

TEST_F(TimeEvents, ModifiersShowInTheShiftByteWhileTheHandlerRuns) {
    uint8_t seen = 0;
    bindEvent(Event::F2, [&] { seen = biosShiftState(); });
    enableEvent(Event::F2, true);
    pressKey({KeyName::F2, 0, modShift});
    EXPECT_EQ(biosShiftState() & 0x03, modShift) << "from the key's arrival";
    serviceEvents();
    EXPECT_EQ(seen & 0x03, modShift);
    EXPECT_EQ(biosShiftState(), 0) << "until its event has been serviced";
}

TEST_F(TimeEvents, EscIsKey15OnlyWithAnEmptyShiftByte) {
    int escapes = 0;
    bindEvent(Event::Esc, [&] { ++escapes; });
    enableEvent(Event::Esc, true);
    pressKey({KeyName::Esc});
    serviceEvents();
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(inkey(), "");

    pressKey({KeyName::Esc, 0, modShift});
    setLocks(lockCaps);
    pressKey({KeyName::Esc});
    serviceEvents();
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(inkey(), "\x1b");
    EXPECT_EQ(inkey(), "\x1b");
}

TEST_F(TimeEvents, AnEscThatALockKeyKeepsFromTheDialogueIsToldOnTheStationLine) {
    bindEvent(Event::Esc, [] {});
    struct Case {
        const char* what;
        bool enabled;
        uint8_t locks, held, modifiers;
        const char* notice;  // nullptr: nothing said
    };
    const Case cases[] = {
        {"Caps Lock", true, lockCaps, 0, 0, "Caps Lock is on: Esc does not open the exit dialogue"},
        {"Num Lock (scripts and tests can set it)", true, lockNum, 0, 0, "Num Lock is on"},
        // Shift+Esc is an ordinary key the operator meant; nothing to tell.
        {"Caps Lock with Shift", true, lockCaps, 0, modShift, nullptr},
        {"Caps Lock with Ctrl held", true, lockCaps, modCtrl, 0, nullptr},
        // Before the key events are enabled Esc is an ordinary key anyway (the mode page reads it).
        {"Caps Lock before Esc is an event", false, lockCaps, 0, 0, nullptr},
        {"no lock: the dialogue opens", true, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        resetStationStatus();
        enableEvent(Event::Esc, c.enabled);
        setLocks(c.locks);
        setHeldModifiers(c.held);
        pressKey({KeyName::Esc, 0, c.modifiers});
        const std::string said = stationStatus().lastNotice;
        if (c.notice) EXPECT_NE(said.find(c.notice), std::string::npos) << c.what << ": " << said;
        else EXPECT_EQ(said, "") << c.what;
        setLocks(0);
        // With the lock off again the notice no longer holds, and it leaves the station line.
        EXPECT_EQ(stationStatus().lastNotice, "") << c.what;
        EXPECT_TRUE(stationStatus().notices.empty()) << c.what;
        setHeldModifiers(0);
        while (!inkey().empty()) {
        }
        serviceEvents();
    }
    resetStationStatus();
}

TEST_F(TimeEvents, DisabledFunctionKeysArriveAsExtendedCodes) {
    struct Case {
        KeyPress key;
        std::string code;
    };
    const std::vector<Case> cases = {
        {{KeyName::F1}, std::string("\0;", 2)},
        {{KeyName::F10}, std::string("\0D", 2)},
        {{KeyName::F2, 0, modShift}, std::string("\0U", 2)},
        {{KeyName::F9, 0, modCtrl | modAlt}, std::string("\0p", 2)},  // Alt+F9 = 112
        {{KeyName::Char, 'a', modAlt}, std::string("\0\x1e", 2)},
        {{KeyName::Char, 'c', modCtrl}, "\x03"},
        {{KeyName::Up}, std::string("\0H", 2)},
        {{KeyName::Enter}, "\r"},
        {{KeyName::Char, 0x8A}, "\x8a"},  // è
    };
    for (const Case& c : cases) {
        pressKey(c.key);
        EXPECT_EQ(inkey(), c.code) << "key " << static_cast<int>(c.key.name);
    }
    EXPECT_EQ(inkey(), "");
}

TEST_F(TimeEvents, KeyWaitJumpsToTheScriptsNextLine) {
    play("wait 1500\nkey x\nwait 10\n");
    EXPECT_EQ(waitKey(), "x");
    EXPECT_EQ(machineTimeNs(), 1'500'000'000);
    EXPECT_THROW(waitKey(), RunEnd) << "nothing more can arrive";
}

TEST_F(TimeEvents, ClockTimedWaitEndsAtItsDeadlineOrAtAKey) {
    play("wait 300\nkey 3\nwait 5000\n");
    EXPECT_FALSE(idleUntil(1'000'000'000));
    EXPECT_EQ(machineTimeNs(), 300'000'000);
    EXPECT_EQ(inkey(), "3");
    EXPECT_TRUE(idleUntil(1'300'000'000));
    EXPECT_EQ(machineTimeNs(), 1'300'000'000);
}

TEST_F(TimeEvents, TimeOfDayFollowsMachineTimeFromTheStartTime) {
    MachineConfig c;
    c.startTimeSeconds = 23 * 3600 + 59 * 60 + 58;
    testsupport::freshMachine(c);
    EXPECT_EQ(timeOfDay(), "23:59:58");
    for (int i = 0; i < 600; ++i) tick(300);  // 3 s
    EXPECT_EQ(timeOfDay(), "00:00:01");
}
