#include <string>

#include "controls/status_line.h"
#include "platform/machine.h"
#include "platform/station_status.h"
#include "recording/recording.h"
#include "recording/recording_state.h"
#include "startup/program_state.h"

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
            if (platform::claimName(autoSaveName(n, ".CWE"))) return n;
            platform::releaseClaim(autoSaveName(n, ".CW"));
        }
        if (tries == 1000) throw platform::FileError("cannot find a free name from " + autoSaveName(planned, ".CW"));
        n = platform::firstFreeNumber("DATI", {".CW", ".CWE"}, n + 1);
    }
}

// The save failed: the text stays in memory, what comes next is kept beside it, and the save is
// tried again at the next character. Row 1 shows it at once, standard error says it once a
// failure, and the station line keeps saying it for as long as it lasts.
void autoSaveFailed(const std::string& why) {
    rec.autoSaveFailing = true;
    const std::string reason = "the file " + rec.textFileName + " could not be written (" + why +
                               "); the text stays in memory";
    if (rec.autoSaveFailure != reason) {
        rec.autoSaveFailure = reason;
        platform::notice(reason);
    } else if (platform::stationStatus().lastNotice != reason) {
        platform::stationNotice(reason);
    }
    const int row = platform::cursorRow();
    const int col = platform::cursorCol();
    platform::locate(1, 1);
    std::string message = " ERRORE SCRITTURA FILE " + rec.textFileName + " ";
    message.resize(59, ' ');
    platform::print(message);
    platform::locate(row, col);
}

}  // namespace

std::string textLogBytes() {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(logs.textLogCount > 0 ? logs.textLogCount : 0) + rec.keptText.size());
    for (int i = 1; i <= logs.textLogCount; ++i) {
        bytes.push_back(static_cast<char>(logs.textLog[static_cast<size_t>(i)] & 0xFF));
    }
    bytes += rec.keptText;
    return bytes;
}

void emptyTextLog() {
    logs.textLogCount = 0;
    rec.keptText.clear();
    rec.keptTextDropped = 0;
    rec.autoSaveFailing = false;
    rec.autoSaveFailure.clear();
}

bool textLogOverflowing() { return rec.autoSaveFailing; }

void keepTextEntry(int16_t code) {
    if (rec.keptText.size() < keptTextLimit) {
        rec.keptText.push_back(static_cast<char>(code & 0xFF));
        return;
    }
    if (rec.keptTextDropped++ == 0)
        platform::notice("the text kept in memory has reached " + std::to_string(keptTextLimit) +
                         " characters: what comes now is lost until " + rec.textFileName + " can be written");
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
    const bool retrying = rec.autoSaveFailing;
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
    drawStatusLine();
}

}  // namespace didah
