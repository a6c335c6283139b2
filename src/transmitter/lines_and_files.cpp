#include "transmitter/lines_and_files.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/saved_cursor.h"
#include "platform/machine.h"
#include "state/program_state.h"
#include "transmitter/transmit_queue.h"
#include "state/transmitter_state.h"

namespace didah {

namespace {

constexpr int64_t kDigitWaitNs = 1'000'000'000;

// Rows 1 and 2 keep the prompt and the reply until something else writes there.
std::string askOnRows1And2(std::string_view prompt) {
    const SavedCursor saved;
    platform::locate(1, 1);
    platform::printLine(prompt);
    platform::printLine(std::string(66, ' '));
    platform::locate(2, 1);
    std::string reply = platform::inputText("");
    saved.restore();
    return reply;
}

}  // namespace

void enterMemoLine() {
    const platform::StationPrompt prompt("Line to keep (F8 without a digit sends it): type it, then Enter");
    tx.memoLine = askOnRows1And2("scrivi stringa da memorizzare                ");
}

void enterTxFileName() {
    const platform::StationPrompt prompt(
        "Text file to send (Shift+F8 sends it): type its name with the extension, then Enter");
    tx.txFileName = askOnRows1And2("nome file (con estensione )da trasmettere         ");
    if (tx.txFileName.empty()) tx.txFileName = "dummy";
}

void chooseLine() {
    tx.txLinePending = 1;
    const platform::StationPrompt prompt(
        "F8: a digit 1 to 4 sends that predefined line; without one, within a second, the line kept with F7");
    // One second by the clock for the digit; other keys' events are serviced meanwhile.
    const int64_t deadline = platform::machineTimeNs() + kDigitWaitNs;
    std::string key;
    for (;;) {
        key = platform::inkey();
        if (!key.empty() || platform::machineTimeNs() >= deadline) break;
        platform::idleUntil(deadline);
    }
    tx.txLine = tx.memoLine;
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '4') {
        tx.txLine = cfg.predefinedLines[static_cast<size_t>(key[0] - '0')];
    }
}

void startFileTransmission() {
    if (run.fileTxActive != 0) return;
    tx.txLinePending = 0;
    try {
        tx.txFile = platform::openInput(tx.txFileName);
    } catch (const platform::FileNotFound&) {
        platform::printLine("ERRORE FILE INESISTENTE");
        run.fileTxActive = 0;
        return;
    } catch (const platform::FileError& e) {
        // A file that exists but cannot be read (no permission, a folder, a FIFO, a device)
        // cannot be sent either; standard error says which it is.
        platform::notice(e.what());
        platform::printLine("ERRORE FILE INESISTENTE");
        run.fileTxActive = 0;
        return;
    }
    run.fileTxActive = 1;
    tx.fileTxEnded = 0;
}

void fileSource() {
    tx.txChar.clear();
    if (!tx.txFile) {
        run.fileTxActive = 0;
        return;
    }
    int byte = -1;
    try {
        if (!tx.txFile->eof()) {
            if (txQueueWaiting() != 0) return;
            byte = tx.txFile->readByte();
        }
    } catch (const platform::FileError& e) {
        // A disk that fails in the middle of the file ends the file there.
        platform::notice(e.what());
        byte = -1;
    }
    if (byte < 0) {
        // The end of the file: back to receiving once what was taken from it has been keyed.
        tx.txFile.reset();
        run.fileTxActive = 0;
        tx.fileTxEnded = 1;
        return;
    }
    if (byte >= 65 && byte <= 90) byte += 32;
    tx.txChar.assign(1, static_cast<char>(byte));
}

}  // namespace didah
