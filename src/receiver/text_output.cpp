#include "receiver/text_output.h"

#include <string>

#include "pc/saved_cursor.h"
#include "platform/machine.h"
#include "state/receiver_state.h"
#include "state/text_log_full.h"
#include "state/program_state.h"

namespace didah {

namespace {

constexpr char kBlock = '\xDB';

// Without colours the place of the next character is marked by a block; the cursor sits on it,
// so the next output overwrites it.
void printWithBlock(std::string_view text) {
    platform::print(text);
    const SavedCursor saved;
    platform::print(std::string_view(&kBlock, 1));
    saved.restore();
}

}  // namespace

void emitCharacter(std::string_view text) {
    platform::textOut(text, false);
    if (cfg.colourOption == 1) {
        platform::setColour(rx.screenParity == 0 ? 2 : 4);
        platform::print(text);
        platform::setColour(15);
    } else {
        printWithBlock(text);
    }
    if (rx.memorising != 1) return;
    for (char c : text) {
        if (logs.textLogCount < kTextStoreLimit) logs.appendText(static_cast<uint8_t>(c));
        else textLogFull(static_cast<uint8_t>(c));
    }
}

void emitBlank() {
    platform::textOut(" ", false);
    if (cfg.colourOption == 1) platform::print(" ");
    else printWithBlock(" ");
    // A blank that meets a full log is dropped, unless the log overflows while its save fails.
    if (rx.memorising == 1 && (logs.textLogCount < kTextStoreLimit || logs.textLogOverflowing)) logs.appendText(32);
}

void stampTextLog() {
    const std::string stamp = "\r\n" + platform::timeOfDay() + "\r\n";
    for (char c : stamp) {
        if (!logs.appendEntry(static_cast<uint8_t>(c))) break;
    }
}

void screenFullTest() {
    if (platform::cursorRow() > 23) {
        platform::locate(12, 1);
        stampTextLog();
        rx.screenParity = rx.screenParity == 0 ? 1 : 0;
    }
}

}  // namespace didah
