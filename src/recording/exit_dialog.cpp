// Esc: offer to save the text log and the element log, then to leave or carry on.
#include <string>

#include "pc/pc_outputs.h"
#include "pc/saved_cursor.h"
#include "platform/machine.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "recording/dialogue_support.h"
#include "recording/element_file.h"
#include "recording/recording.h"
#include "state/recording_state.h"
#include "state/program_state.h"
#include "status/status_line.h"
#include "transmitter/transmitter.h"

namespace didah {

namespace {

constexpr int kErrorRow = 2;

// Writes both files. Both are opened first, so that a file refused up front (write-protected,
// not a regular file, a folder that cannot be written) leaves both untouched. The text file is
// written first because replacing it again gives the same file; the element file is appended
// to, so it comes last and only its success empties the logs. Returns false, with both logs as
// they were and no file left that this save created, when a file could not be written. After a
// termination signal the run ends once the save is done, and says what it saved.
bool saveBothLogs(const std::string& name) {
    rec.textFileName = name + ".CWC";
    const std::string elementFileName = name + ".CWE";
    std::string current = rec.textFileName;
    const bool newTextFile = !platform::fileExists(rec.textFileName);
    bool textWritten = false;
    const auto failed = [&](const std::string& reason) {
        if (textWritten && newTextFile) platform::removeFile(rec.textFileName);
        if (platform::runEnding()) noteSaveDuringEnding({current, reason});
        platform::notice(reason + "; nothing is lost, the logs are kept");
        platform::clearScreen();
        showWriteError(kErrorRow, current);
        return false;
    };
    try {
        auto textFile = platform::openOutput(rec.textFileName);
        current = elementFileName;
        auto elementFile = platform::openAppend(elementFileName);
        current = rec.textFileName;
        textFile->write(textLogBytes());
        textFile->commit();
        textWritten = true;
        current = elementFileName;
        elementFile->write(elementLogText());
        elementFile->commit();
    } catch (const platform::FileError& e) {
        return failed(e.what());
    } catch (const platform::FileNotFound& e) {
        // A name inside a folder that does not exist.
        return failed(e.what());
    }
    if (platform::runEnding()) {
        noteSaveDuringEnding({rec.textFileName, {}});
        noteSaveDuringEnding({elementFileName, {}});
    }
    emptyTextLog();
    logs.elementLog.fill(0);
    logs.elementLogIndex = 0;
    platform::clearScreen();
    return true;
}

}  // namespace

void exitDialog() {
    // Key up, PTT released and the speaker silent on every port while the operator decides: a
    // transmitter is never left on the air behind the question.
    releaseForDialogue();
    const SavedCursor saved;

    bool errorShown = false;
    platform::StationPrompt prompt("");
    for (;;) {
        prompt.change("Exit dialogue: save what was kept? S = yes, N = no",
                      "Y is no answer here: S (sì) saves what was kept, N does not");
        clearPromptArea();
        platform::locate(1, 1);
        platform::printLine("Vuoi salvare quanto memorizzato( S / N )? ");
        std::string key;
        do {
            key = platform::waitKey();
        } while (!isKey(key, 'S') && !isKey(key, 'N'));
        if (errorShown) {
            // The failure message has been read; it goes before the dialogue moves on.
            platform::locate(kErrorRow, 1);
            platform::print(std::string(79, ' '));
            errorShown = false;
        }
        if (isKey(key, 'N')) break;

        platform::clearScreen();
        platform::locate(12, 1);
        platform::listDirectory("*.CW*");
        clearPromptArea();
        platform::locate(1, 1);
        prompt.change("Save: type the file name without an extension, then Enter (Enter alone: DATI); NAME.CWC "
                      "gets the text, NAME.CWE the elements");
        const std::string name = askFileName();
        platform::locate(1, 1);
        platform::printLine("  SCRITTURA FILE IN CORSO                                ");
        if (saveBothLogs(name)) break;
        errorShown = true;
    }

    emptyTextLog();
    platform::locate(1, 1);
    platform::printLine(" Se vuoi uscire batti S se no un altro tasto  ");
    prompt.change("Exit dialogue: S = quit, any other key = carry on",
                  "The Y carried on: the key that quits is S (sì); Esc opens the exit dialogue again");
    if (isKey(platform::waitKey(), 'S')) {
        platform::clearScreen();
        throw platform::ProgramExit{};
    }

    saved.restore();
    resumeAfterDialogue();
    redrawStatusLine();
    recomputeReceiveThresholds();
    stopSendingAtRedraw();
    clearTxStatistics();
    rx.markHistogram.fill(0);
    rx.spaceHistogram.fill(0);
}

}  // namespace didah
