// Asking to leave from outside the screen (the window's close button, Ctrl+C in the terminal):
// the exit dialogue opens as for Esc when it can, and the run is abandoned when it cannot.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "frontends/headless/script.h"
#include "platform/events.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/time_base.h"
#include "support/test_support.h"

using namespace platform;

namespace {

class CloseRequest : public ::testing::Test {
public:
    void SetUp() override {
        testsupport::freshMachine();
        dialogues = 0;
        inDialogue = nullptr;
        // Nothing but a long wait: the front end is there and the run is not over.
        frontEnd_ = std::make_unique<headless::ScriptFrontEnd>(headless::parseScript("wait 600000\n"));
        attachFrontEnd(frontEnd_.get());
        bindEvent(Event::Esc, [this] {
            ++dialogues;
            if (inDialogue) inDialogue();
        });
        enableEvent(Event::Esc, true);
    }
    void TearDown() override { attachFrontEnd(nullptr); }
    // A close request, then the poll that carries it out and the step boundary after it.
    void closeAndPoll() {
        requestClose();
        detail::poll();
        serviceEvents();
    }
    std::string abandonedWhy(const std::function<void()>& f) {
        try {
            f();
        } catch (const RunAbandoned& e) {
            return e.why;
        }
        return {};
    }

    int dialogues = 0;
    std::function<void()> inDialogue;
    std::unique_ptr<headless::ScriptFrontEnd> frontEnd_;
};

}  // namespace

TEST_F(CloseRequest, OpensTheExitDialogueWhenItCan) {
    closeAndPoll();
    EXPECT_EQ(dialogues, 1);
    // Carried on after the dialogue: the next close asks again.
    closeAndPoll();
    EXPECT_EQ(dialogues, 2);
}

TEST_F(CloseRequest, IsHeldUntilAPollAndIgnoresTheShiftState) {
    setLocks(lockCaps | lockNum);  // a real Esc would be an ordinary key now
    requestClose();
    serviceEvents();
    EXPECT_EQ(dialogues, 0) << "serviced before the poll";
    detail::poll();
    serviceEvents();
    EXPECT_EQ(dialogues, 1);
}

TEST_F(CloseRequest, AbandonsTheRunWhenTheDialogueCannotOpenOrIsOpen) {
    struct Case {
        const char* when;
        std::function<void(CloseRequest&)> act;
        int dialogues;  // opened before the run was abandoned
    };
    const Case cases[] = {
        {"before the key events are enabled",
         [](CloseRequest& t) {
             enableEvent(Event::Esc, false);
             t.closeAndPoll();
         },
         0},
        {"during a line input",
         [](CloseRequest& t) {
             detail::NoEventService lineInput;
             t.closeAndPoll();
         },
         0},
        {"a second close while the dialogue is open",
         [](CloseRequest& t) {
             t.inDialogue = [] {
                 requestClose();
                 detail::poll();
             };
             t.closeAndPoll();
         },
         1},
        {"two closes at once",
         [](CloseRequest&) {
             requestClose();
             requestClose();
             detail::poll();
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        SetUp();
        const std::string why = abandonedWhy([&] { c.act(*this); });
        EXPECT_FALSE(why.empty()) << "the run went on";
        EXPECT_EQ(dialogues, c.dialogues);
        TearDown();
    }
}

TEST_F(CloseRequest, AnEscTypedWhileTheDialogueIsOpenIsNoSecondClose) {
    // The dialogue opened by a close reads keys; an abandoned run needs a second close.
    inDialogue = [this] {
        inDialogue = nullptr;
        pressKey({KeyName::Esc, 0, 0});
        detail::poll();
        serviceEvents();
    };
    EXPECT_EQ(abandonedWhy([&] { closeAndPoll(); }), "");
    EXPECT_EQ(dialogues, 2) << "the Esc typed in the dialogue opens it again once it returns";
}
