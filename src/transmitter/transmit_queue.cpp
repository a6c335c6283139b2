#include "transmitter/transmit_queue.h"

#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "morse/morse_tables.h"
#include "state/receiver_state.h"
#include "pc/saved_cursor.h"
#include "state/program_state.h"
#include "state/text_log_full.h"
#include "status/status_line.h"
#include "transmitter/keyer.h"
#include "transmitter/lines_and_files.h"
#include "transmitter/remote_text.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace didah {

namespace {

constexpr char kBlock = '\xDB';

int16_t nextPosition(int16_t position) {
    return static_cast<int16_t>(position >= kTxQueueSize - 1 ? 0 : position + 1);
}

bool queueFull() { return txQueueWaiting() >= kTxQueueSize - 1; }

void printCode(uint8_t code) {
    const char c = static_cast<char>(code);
    platform::print(std::string_view(&c, 1));
}

// The echo where the character was typed, in the received-text area.
void echoAtCursor(uint8_t code) {
    if (run.egaMode == 1) {
        printCode(code);
        return;
    }
    // On CGA a block marks the next writing position; the cursor stays on it.
    if (code == 13) platform::print(" ");
    printCode(code);
    const SavedCursor saved;
    platform::print(std::string_view(&kBlock, 1));
    saved.restore();
}

// Row 4, columns 40 to 78: the characters as their keying begins, a block after the last one.
void echoOnRow4(uint8_t code) {
    platform::locate(4, tx.txEchoColumn);
    printCode(code);
    const SavedCursor saved;
    platform::print(std::string_view(&kBlock, 1));
    saved.restore();
    if (platform::cursorCol() > 78) platform::locate(4, 40);
    tx.txEchoColumn = static_cast<int16_t>(platform::cursorCol());
}

// A whole line and one blank in one pass. A line longer than the room left is cut to what the
// queue holds; a closing "@" keeps its place so the transmission still ends.
void queuePendingLine() {
    const std::string line = tx.txLine;
    const bool closes = !line.empty() && line.back() == '@';
    for (size_t i = 0; i < line.size(); ++i) {
        const bool last = i + 1 == line.size();
        if (closes && !last && txQueueWaiting() >= kTxQueueSize - 2) continue;
        tx.txChar.assign(1, line[i]);
        enqueueChar();
    }
    tx.txLinePending = 0;
    tx.txChar.assign(1, ' ');
    enqueueChar();
}

}  // namespace

int txQueueWaiting() {
    const int waiting = tx.txQueueIn - tx.txQueueOut;
    return waiting >= 0 ? waiting : waiting + kTxQueueSize;
}

void discardWaitingCharacters() {
    bool closing = false, text = !tx.remoteText.empty();
    for (int16_t p = tx.txQueueOut; p != tx.txQueueIn;) {
        p = nextPosition(p);
        if (tx.txQueue[p] == '@') closing = true;
        else if (tx.txQueue[p] != ' ') text = true;
    }
    // A rig keying the text itself stops too, unless only blanks were left.
    if (text) platform::sentTextDropped();
    tx.txQueueOut = tx.txQueueIn;
    // What other programs asked to send waits too, and goes with it.
    tx.remoteText.clear();
    if (tx.remoteTx == 1 && tx.remotePttHeld == 0) tx.remoteTxEnded = 1;
    if (closing && tx.automaticTx == 1) {
        // Left waiting alone, the "@" ends the automatic transmission after the character
        // being keyed; without it the transmitter would stay on the air unattended.
        tx.txQueueIn = nextPosition(tx.txQueueIn);
        tx.txQueue[tx.txQueueIn] = '@';
    }
}

void stopSendingAtRedraw() {
    discardWaitingCharacters();
    if (run.fileTxActive == 1) {
        run.fileTxActive = 0;
        tx.txFile.reset();
    }
}

void redrawStatusLine() {
    drawStatusLine();
    stopSendingAtRedraw();
}

void sourceStep() {
    if (tx.txLinePending == 1) {
        queuePendingLine();
        return;
    }
    if (run.fileTxActive == 1) {
        fileSource();
    } else if (remoteTextWaiting()) {
        remoteSource();
        return;
    } else if (queueFull()) {
        // The key stays in the type-ahead buffer until there is room for it.
        tx.txChar.clear();
    } else {
        tx.txChar = platform::inkey();
    }
    enqueueChar();
}

void enqueueChar() {
    if (tx.txChar.empty()) return;
    int c = static_cast<uint8_t>(tx.txChar.front());
    if (c >= 97 && c <= 122) c -= 32;
    else if (c >= 65 && c <= 90) c += 32;
    if (!txCodes[static_cast<size_t>(c)].empty() && c < 255 && !queueFull()) {
        const auto code = static_cast<uint8_t>(c);
        tx.txQueueIn = nextPosition(tx.txQueueIn);
        tx.txQueue[static_cast<size_t>(tx.txQueueIn)] = code;
        echoAtCursor(code);
        if (rx.memorising == 1) {
            if (logs.textLogCount < kTextStoreLimit) logs.appendText(code);
            else textLogFull(code);
        }
    }
    if (platform::cursorRow() > 23) platform::locate(12, 1);
}

bool dequeueStep() {
    if (tx.txQueueOut == tx.txQueueIn) {
        if (tx.fileTxEnded == 1 || tx.remoteTxEnded == 1) toggleRxTx();
        return false;
    }
    tx.txQueueOut = nextPosition(tx.txQueueOut);
    const auto code = static_cast<uint8_t>(tx.txQueue[static_cast<size_t>(tx.txQueueOut)]);
    const SavedCursor saved;
    if (code != 13) echoOnRow4(code);
    saved.restore();
    // What is sent is told as its keying begins; the "@" that ends a transmission is not text.
    if (code != '@') platform::textOut(std::string_view(reinterpret_cast<const char*>(&code), 1), true);
    // "@" ends the transmission once everything before it has been keyed.
    if (code == '@') toggleRxTx();
    buildUnitPattern(txCodes[code]);
    return true;
}

}  // namespace didah
