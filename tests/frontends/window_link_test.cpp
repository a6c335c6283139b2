// The link between the window's thread and the program's: keys cross over in order and reach
// the machine only at the program's polls; frames come out at most 60 times a second, and only
// when the screen changed; closing the window ends the run.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "frontends/window/window_link.h"
#include "platform/events.h"
#include "platform/machine.h"
#include "support/test_support.h"

using platform::KeyName;
using platform::KeyPress;
using window::WindowLink;

namespace {

struct FakeClock {
    int64_t now = 1'000'000'000;
};

class WindowLinkTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::freshMachine(); }
    FakeClock clock;
    WindowLink link{[this] { return clock.now; }};
};

}  // namespace

TEST_F(WindowLinkTest, KeysFromAnotherThreadReachTheMachineInOrderAtThePoll) {
    std::thread windowThread([&] {
        link.postKey({KeyName::Char, 'c', 0});
        link.postKey({KeyName::Char, 0x8A, 0});  // è
        link.postKey({KeyName::Enter, 0, 0});
        link.postKey({KeyName::F1, 0, 0});
    });
    windowThread.join();
    // Nothing touches the machine until the program thread polls.
    EXPECT_EQ(platform::inkey(), "");
    link.deliverDue(0);
    EXPECT_EQ(platform::inkey(), "c");
    EXPECT_EQ(platform::inkey(), "\x8A");
    EXPECT_EQ(platform::inkey(), "\r");
    // F1's event is not enabled here, so it is an ordinary extended key.
    EXPECT_EQ(platform::inkey(), std::string("\0;", 2));
    EXPECT_EQ(platform::inkey(), "");
}

TEST_F(WindowLinkTest, HeldModifiersAndLocksShowInTheShiftByteFromThePollOn) {
    link.postHeldModifiers(platform::modAlt);
    link.postLocks(platform::lockNum);
    EXPECT_EQ(platform::biosShiftState(), 0);
    link.deliverDue(0);
    EXPECT_EQ(platform::biosShiftState(), platform::modAlt | platform::lockNum);
    // The window lost the focus: the straight key is let go.
    link.postHeldModifiers(0);
    link.deliverDue(0);
    EXPECT_EQ(platform::biosShiftState(), platform::lockNum);
}

TEST_F(WindowLinkTest, FramesAreCopiedAtMostSixtyTimesASecondAndOnlyWhenChanged) {
    std::atomic<int> wakes{0};
    link.setWaker([&] { ++wakes; });
    platform::ScreenImage frame;
    EXPECT_FALSE(link.takeFrame(frame));
    link.deliverDue(0);
    ASSERT_TRUE(link.takeFrame(frame));
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(frame.width, 640);
    const platform::ScreenImage blank = frame;
    EXPECT_FALSE(link.takeFrame(frame)) << "a frame is taken once";

    // A change within the same sixtieth of a second waits for the next frame.
    platform::print("X");
    link.deliverDue(0);
    EXPECT_FALSE(link.takeFrame(frame));
    clock.now += WindowLink::framePeriodNs;
    link.deliverDue(0);
    ASSERT_TRUE(link.takeFrame(frame));
    EXPECT_NE(frame.rgb, blank.rgb);
    EXPECT_EQ(wakes.load(), 2);

    // Nothing changed: the window is not woken for the same picture again.
    clock.now += WindowLink::framePeriodNs;
    link.deliverDue(0);
    EXPECT_FALSE(link.takeFrame(frame));
    EXPECT_EQ(wakes.load(), 2);

    // A new screen mode gives a frame of its size.
    platform::setScreenMode(platform::ScreenMode::Ega);
    clock.now += WindowLink::framePeriodNs;
    link.deliverDue(0);
    ASSERT_TRUE(link.takeFrame(frame));
    EXPECT_EQ(frame.height, 350);
}

TEST_F(WindowLinkTest, ClosingTheWindowWakesAWaitingProgramAndAsksItToEnd) {
    int dialogues = 0;
    platform::bindEvent(platform::Event::Esc, [&] { ++dialogues; });
    platform::enableEvent(platform::Event::Esc, true);
    clock.now += WindowLink::framePeriodNs;
    link.deliverDue(0);  // the frame is out: the wait below is bounded only by its own limit
    std::thread windowThread([&] { link.closeWindow(); });
    // An hour's wait: only the close can end it (a hang fails on the test's time limit).
    link.waitForInput(3600LL * 1'000'000'000);
    windowThread.join();
    // The close reaches the program at its poll as a request, which opens the exit dialogue;
    // the run itself is not over.
    link.deliverDue(0);
    platform::detail::serviceCloseRequests();
    platform::serviceEvents();
    EXPECT_EQ(dialogues, 1);
    EXPECT_FALSE(link.finished());
}

TEST_F(WindowLinkTest, AKeyWakesAWaitingProgram) {
    clock.now += WindowLink::framePeriodNs;
    link.deliverDue(0);
    std::thread windowThread([&] { link.postKey({KeyName::Char, 'k', 0}); });
    link.waitForInput(3600LL * 1'000'000'000);
    windowThread.join();
    link.deliverDue(0);
    EXPECT_EQ(platform::inkey(), "k");
}

TEST_F(WindowLinkTest, TheProgramsEndIsSeenByTheWindow) {
    bool woken = false;
    link.setWaker([&] { woken = true; });
    EXPECT_FALSE(link.programEnded());
    link.programEnd();
    EXPECT_TRUE(link.programEnded());
    EXPECT_TRUE(woken);
}
