/*
 * Drives selectMode, the page where the operating mode is chosen, by queueing the whole dialogue
 * as key presses and then looking at run, tx and the screen. With configuration value 10 set to
 * "beacon", modes other than 8 go on to a responder question, a beacon type closed by Enter and,
 * unless the beacon file is missing, a press-any-key wait. What inkey still returns afterwards
 * shows which keys the page left, so a script needs enough keys for its questions.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "support/test_support.h"
#include "state/transmitter_state.h"

namespace {

using didah::cfg;
using didah::run;
using didah::tx;
using platform::KeyName;
using platform::KeyPress;

// Only queues the keys, so it has to run before selectMode. A carriage return in the text becomes
// the Enter key.
void type(const std::string& text) {
    for (const char c : text) {
        if (c == '\r')
            platform::pressKey({KeyName::Enter, 0, 0});
        else
            platform::pressKey({KeyName::Char, static_cast<uint8_t>(c), 0});
    }
}

std::string padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

class ModePage : public testing::Test {
protected:
    void SetUp() override { testsupport::freshMachine(); }
    void offerBeacon() { cfg.configValue[10] = "beacon"; }
    testsupport::TempDir dir;
};

TEST_F(ModePage, RefusedKeysRedrawThePageUntilAModeIsChosen) {
    type("90a");
    platform::pressKey({KeyName::F1, 0, 0});  // key events are still off: an ordinary key
    platform::pressKey({KeyName::Enter, 0, 0});
    // The 5 is the first key accepted. No beacon is configured, so no question follows and the x
    // stays in the queue.
    type("5x");
    didah::selectMode();
    EXPECT_EQ(run.inputMode, '5');
    EXPECT_EQ(tx.responderOn, 0);
    EXPECT_EQ(tx.beaconType, 0);
    // The page ends right after its key, the page cleared.
    EXPECT_EQ(platform::inkey(), "x");
    EXPECT_EQ(platform::screenRow(2), padded(""));
}

TEST_F(ModePage, EscLeavesTheProgram) {
    platform::pressKey({KeyName::Esc, 0, 0});
    EXPECT_THROW(didah::selectMode(), platform::ProgramExit);
}

TEST_F(ModePage, EveryModeKeyIsAccepted) {
    for (char mode = '1'; mode <= '8'; ++mode) {
        testsupport::freshMachine();
        type(std::string(1, mode));
        didah::selectMode();
        EXPECT_EQ(run.inputMode, mode);
    }
}

TEST_F(ModePage, CapitalBeaconDoesNotOfferAutomaticOperation) {
    cfg.configValue[10] = "BEACON";
    // The second 1 would switch the responder on if the question came; here it must still be
    // waiting.
    type("1" "1");
    didah::selectMode();
    EXPECT_EQ(tx.responderOn, 0);
    EXPECT_EQ(platform::inkey(), "1");
}

TEST_F(ModePage, ModeEightAsksNoQuestions) {
    offerBeacon();
    type("8" "1");
    didah::selectMode();
    EXPECT_EQ(run.inputMode, '8');
    EXPECT_EQ(tx.responderOn, 0);
    EXPECT_EQ(platform::inkey(), "1");
}

TEST_F(ModePage, ResponderOnlyForTheKeyOne) {
    struct Case {
        std::string answer;
        int16_t responderOn;
    };
    // The responder question takes a single key without Enter, so "\r" is a complete answer by
    // itself and the 0 with its Enter goes to the beacon type. The last answer is a small L, not
    // the figure one.
    for (const Case& c : {Case{"1", 1}, Case{"\r", 0}, Case{"2", 0}, Case{"l", 0}}) {
        testsupport::freshMachine();
        offerBeacon();
        type("5" + c.answer + "0\r" + "k");
        didah::selectMode();
        EXPECT_EQ(tx.responderOn, c.responderOn) << int(c.answer[0]);
        EXPECT_EQ(tx.beaconType, 0);
        EXPECT_EQ(platform::inkey(), "") << "the press-any-key wait took the last key";
    }
}

// A negative type is stored as typed but counts as no beacon: the file is there, yet neither its
// period of 5 nor its text is loaded.
TEST_F(ModePage, NoBeaconNeedsNoFile) {
    offerBeacon();
    dir.write("DIDAH.BCN", "5\r\nhello\r\n");
    type("1" "n" "-3\r" "k");
    didah::selectMode();
    EXPECT_EQ(tx.beaconType, -3);
    EXPECT_EQ(tx.beaconLineCount, 0);
    EXPECT_EQ(tx.beaconPeriod, 0);
}

TEST_F(ModePage, BeaconTypeIsAskedAgainUntilItIsANumber) {
    offerBeacon();
    dir.write("DIDAH.BCN", "5\r\nhello\r\n");
    // Neither "cw" nor 99999 is accepted, and each costs one more round of the question; the k is
    // for the closing wait.
    type("1" "n" "cw\r" "99999\r" "2\r" "k");
    didah::selectMode();
    EXPECT_EQ(tx.beaconType, 2);
    EXPECT_EQ(tx.beaconPeriod, 5);
    EXPECT_EQ(tx.beaconLineCount, 2);
    EXPECT_EQ(tx.beaconLines[1], "hello");
    EXPECT_EQ(platform::inkey(), "");
}

TEST_F(ModePage, MissingBeaconFileEndsThePageAtOnce) {
    offerBeacon();
    type("6" "1" "3\r" "z");
    didah::selectMode();
    EXPECT_EQ(run.inputMode, '6');
    EXPECT_EQ(tx.responderOn, 1);
    EXPECT_EQ(tx.beaconType, 3);
    EXPECT_EQ(tx.beaconPeriod, 0);
    EXPECT_EQ(tx.beaconLineCount, 0);
    // No count, no press-any-key wait, no clearing: the message stays under the questions.
    EXPECT_EQ(platform::inkey(), "z");
    EXPECT_EQ(platform::screenRow(2), padded("BATTERE IL TASTO CORRISPONDENTE ALLE SEGUENTI SELEZIONI : "));
    EXPECT_EQ(platform::screenRow(14), padded("  ESC esci dal programma"));
    EXPECT_EQ(platform::screenRow(15), padded("6"));
    EXPECT_EQ(platform::screenRow(17),
              padded("Battere  1 per inserire RISPONDITORE, se no un tasto qualunque 1"));
    EXPECT_EQ(platform::screenRow(18),
              padded("Seleziona tipo  BEACON seguita da CR: 0= escluso, 1=cw+fm, 2=fm, 3=cw ? 3"));
    EXPECT_EQ(platform::screenRow(19), padded("ERRORE FILE INESISTENTE"));
    EXPECT_EQ(platform::cursorRow(), 20);
    EXPECT_EQ(platform::cursorCol(), 1);
}

}  // namespace
