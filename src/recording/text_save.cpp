#include <string>

#include "pc/saved_cursor.h"
#include "platform/machine.h"
#include "recording/recording.h"
#include "state/program_state.h"
#include "state/recording_state.h"
#include "transmitter/transmitter.h"

namespace didah {

namespace {

std::string autoSaveName(int n, const char* extension) { return "DATI" + std::to_string(n) + extension; }

// The number the automatic save writes under: the run's next one, or the first after it that
// no file of the folder uses, with both names of the pair claimed so that another station
// saving at the same moment takes another number. Throws FileError when nothing can be
// created in the folder.
int claimAutoSaveNumber(int planned, std::string* taken) {
    int n = platform::firstFreeNumber("DATI", {".CW", ".CWE"}, planned, taken);
    for (int tries = 0;; ++tries) {
        if (platform::claimName(autoSaveName(n, ".CW"))) {
            bool pair = false;
            try {
                pair = platform::claimName(autoSaveName(n, ".CWE"));
            } catch (const platform::FileError&) {
                platform::releaseClaim(autoSaveName(n, ".CW"));
                throw;
            }
            if (pair) return n;
            platform::releaseClaim(autoSaveName(n, ".CW"));
        }
        if (tries == 1000) throw platform::FileError("cannot find a free name from " + autoSaveName(planned, ".CW"));
        n = platform::firstFreeNumber("DATI", {".CW", ".CWE"}, n + 1);
    }
}

// The save failed: the text stays in memory, what comes next is kept beside it (the log
// overflows), and the save is tried again at the next character. Row 1 shows it at once,
// standard error says it once a failure, and the station line keeps saying it while it lasts.
void autoSaveFailed(const std::string& why) {
    logs.textLogOverflowing = true;
    const std::string reason = "the file " + rec.textFileName + " could not be written (" + why +
                               "); the text stays in memory";
    if (rec.autoSaveFailure != reason) {
        rec.autoSaveFailure = reason;
        platform::notice(reason);
    } else {
        platform::stationNotice(reason);
    }
    if (logs.textKeptDropped > 0 && !rec.keptTextLossSaid) {
        rec.keptTextLossSaid = true;
        platform::notice("the text kept in memory has reached " + std::to_string(kTextKeptMax) +
                         " characters: what comes now is lost until " + rec.textFileName + " can be written");
    }
    const SavedCursor saved;
    platform::locate(1, 1);
    std::string message = " ERRORE SCRITTURA FILE " + rec.textFileName + " ";
    message.resize(59, ' ');
    platform::print(message);
    saved.restore();
}

}  // namespace

std::string textLogBytes() {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(logs.textLogCount > 0 ? logs.textLogCount : 0) + logs.textKept.size());
    for (int i = 1; i <= logs.textLogCount; ++i) {
        bytes.push_back(static_cast<char>(logs.textLog[static_cast<size_t>(i)] & 0xFF));
    }
    bytes += logs.textKept;
    return bytes;
}

void emptyTextLog() {
    logs.emptyText();
    rec.autoSaveFailure.clear();
    rec.keptTextLossSaid = false;
}

void writeTextFile() {
    auto file = platform::openOutput(rec.textFileName);
    file->write(textLogBytes());
    file->commit();
    // Emptied only once the file is safely in place: a failed write keeps the text.
    emptyTextLog();
}

void autoSaveText() {
    // DATI0.CW .. DATI9.CW, then DATI10.CW, DATI11.CW ...: the number written out in full.
    const int planned = static_cast<uint16_t>(rec.autoSaveCount);
    const bool retrying = logs.textLogOverflowing;
    rec.textFileName = autoSaveName(planned, ".CW");
    int n = planned;
    std::string taken;
    try {
        n = claimAutoSaveNumber(planned, &taken);
        rec.textFileName = autoSaveName(n, ".CW");
        try {
            writeTextFile();
        } catch (...) {
            platform::releaseClaim(rec.textFileName);
            platform::releaseClaim(autoSaveName(n, ".CWE"));
            throw;
        }
        platform::releaseClaim(autoSaveName(n, ".CWE"));
    } catch (const platform::FileError& e) {
        if (platform::runEnding()) noteSaveDuringEnding({rec.textFileName, e.what()});
        autoSaveFailed(e.what());
        return;
    }
    if (platform::runEnding()) noteSaveDuringEnding({rec.textFileName, {}});
    if (n != planned) {
        platform::notice((taken.empty() ? autoSaveName(planned, ".CW") : taken) +
                         " is there from before this run: the automatic save goes to " + rec.textFileName);
    } else if (retrying) {
        platform::notice(rec.textFileName + " saved, with the text kept in memory while it could not be written");
    }
    rec.autoSaveCount = static_cast<int16_t>(n + 1);
    redrawStatusLine();
}

}  // namespace didah
