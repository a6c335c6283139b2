#include <string>

#include "pc/saved_cursor.h"
#include "platform/machine.h"
#include "recording/recording.h"
#include "state/recording_state.h"
#include "state/program_state.h"
#include "transmitter/transmitter.h"

namespace didah {

std::string textLogBytes() {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(logs.textLogCount > 0 ? logs.textLogCount : 0));
    for (int i = 1; i <= logs.textLogCount; ++i) {
        bytes.push_back(static_cast<char>(logs.textLog[static_cast<size_t>(i)] & 0xFF));
    }
    return bytes;
}

void writeTextFile() {
    auto file = platform::openOutput(rec.textFileName);
    file->write(textLogBytes());
    file->commit();
    // Emptied only once the file is safely in place: a failed write keeps the text.
    logs.textLogCount = 0;
}

void autoSaveText() {
    // DATI0.CW .. DATI9.CW, then DATI10.CW, DATI11.CW ...: the number written out in full.
    rec.textFileName = "DATI" + std::to_string(static_cast<uint16_t>(rec.autoSaveCount)) + ".CW";
    try {
        writeTextFile();
    } catch (const platform::FileError& e) {
        // The log stays full and is offered to the same file at the next character; the operator
        // sees why the count does not drop, and standard error says it once, not at every try.
        const std::string reason = "the file " + rec.textFileName + " could not be written (" + e.what() +
                                   "); the text stays in memory";
        platform::noticeUnlessRepeated(reason);
        const SavedCursor saved;
        platform::locate(1, 1);
        std::string message = " ERRORE SCRITTURA FILE " + rec.textFileName + " ";
        message.resize(59, ' ');
        platform::print(message);
        saved.restore();
        return;
    }
    rec.autoSaveCount = static_cast<int16_t>(rec.autoSaveCount + 1);
    redrawStatusLine();
}

}  // namespace didah
