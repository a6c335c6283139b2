#include "receiver/text_output.h"

#include <string>

#include "platform/machine.h"
#include "receiver/receiver_state.h"
#include "recording/recording.h"
#include "startup/program_state.h"

namespace didah {

namespace {

constexpr int16_t kStoreLimit = 12000;
constexpr int16_t kLastEntry = 12010;
constexpr char kBlock = '\xDB';

// Without colours the place of the next character is marked by a block; the cursor sits on it,
// so the next output overwrites it.
void printWithBlock(std::string_view text) {
    platform::print(text);
    const int row = platform::cursorRow();
    const int col = platform::cursorCol();
    platform::print(std::string_view(&kBlock, 1));
    platform::locate(row, col);
}

void appendEntry(int16_t code) {
    logs.textLogCount = static_cast<int16_t>(logs.textLogCount + 1);
    logs.textLog[static_cast<size_t>(logs.textLogCount)] = code;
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
        if (logs.textLogCount < kStoreLimit) storeTextChar(static_cast<uint8_t>(c));
        else autoSaveText();
    }
}

void emitBlank() {
    platform::textOut(" ", false);
    if (cfg.colourOption == 1) platform::print(" ");
    else printWithBlock(" ");
    if (rx.memorising == 1 && logs.textLogCount < kStoreLimit) storeTextChar(32);
}

void storeTextChar(int16_t code) {
    // Callers keep the count below the store limit; the guard only protects the array.
    if (logs.textLogCount < 0 || logs.textLogCount > kLastEntry - 3) return;
    appendEntry(code);
    logs.textLogColumn = static_cast<int16_t>(logs.textLogColumn + 1);
    if (logs.textLogColumn > 79) {
        logs.textLogColumn = 1;
        appendEntry(13);
        appendEntry(10);
    }
}

void stampTextLog() {
    const std::string stamp = "\r\n" + platform::timeOfDay() + "\r\n";
    for (char c : stamp) {
        if (logs.textLogCount >= kLastEntry || logs.textLogCount < 0) break;
        appendEntry(static_cast<uint8_t>(c));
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
