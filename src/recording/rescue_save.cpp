// The save made when a run ends without the exit dialogue: nothing the logs hold is lost.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "recording/element_file.h"
#include "recording/recording.h"
#include "state/recording_state.h"
#include "state/program_state.h"

namespace didah {

namespace {

std::vector<RescuedFile> savesDuringEnding;

// Writes one claimed file; the error, if any, comes back as its message, and the claim is given
// back so that a failed save leaves nothing.
template <class Done>
RescuedFile rescue(const std::string& name, const std::string& bytes, Done done) {
    RescuedFile file{name, {}};
    try {
        auto out = platform::openOutput(name);
        out->write(bytes);
        out->commit();
        done();
    } catch (const platform::FileError& e) {
        file.error = e.what();
    } catch (const platform::FileNotFound& e) {
        file.error = e.what();
    }
    if (!file.error.empty()) platform::releaseClaim(name);
    return file;
}

}  // namespace

void noteSaveDuringEnding(const RescuedFile& file) { savesDuringEnding.push_back(file); }

std::vector<RescuedFile> saveUnsavedLogs() {
    std::vector<RescuedFile> files;
    const std::string text = textLogBytes();
    const std::string elements = elementLogText();
    if (text.empty() && elements.empty()) return files;

    // The automatic save's names, from the first this run has not used, skipping every number
    // that a file of an earlier run (or of another station in this folder) already holds: a
    // rescue never replaces anything, and its two files always share their number. The folder
    // is read once; each name is then claimed, so that stations ending together take turns.
    const uint32_t first = static_cast<uint16_t>(rec.autoSaveCount);
    std::string base;
    try {
        int n = platform::firstFreeNumber("DATI", {".CW", ".CWE"}, static_cast<int>(first));
        for (int tries = 0;; ++tries) {
            base = "DATI" + std::to_string(n);
            const bool textClaimed = text.empty() || platform::claimName(base + ".CW");
            bool elementsClaimed = false;
            try {
                elementsClaimed = textClaimed && (elements.empty() || platform::claimName(base + ".CWE"));
            } catch (const platform::FileError&) {
                platform::releaseClaim(base + ".CW");
                throw;
            }
            if (elementsClaimed) break;
            if (textClaimed && !text.empty()) platform::releaseClaim(base + ".CW");
            if (tries == 1000) throw platform::FileError("no free name from DATI" + std::to_string(first));
            n = platform::firstFreeNumber("DATI", {".CW", ".CWE"}, n + 1);
        }
    } catch (const platform::FileError& e) {
        // Nothing can be created in the folder: both logs are said not saved, for that reason.
        base = "DATI" + std::to_string(first);
        if (!text.empty()) files.push_back({base + ".CW", e.what()});
        if (!elements.empty()) files.push_back({base + ".CWE", e.what()});
        return files;
    }
    // The text first: it is what the operator wants most.
    if (!text.empty()) files.push_back(rescue(base + ".CW", text, [] { emptyTextLog(); }));
    if (!elements.empty()) {
        files.push_back(rescue(base + ".CWE", elements, [] {
            logs.elementLog.fill(0);
            logs.elementLogIndex = 0;
        }));
    }
    return files;
}

namespace {

bool isElementFile(const RescuedFile& f) {
    return f.name.size() > 4 && f.name.compare(f.name.size() - 4, 4, ".CWE") == 0;
}

std::string logOf(const RescuedFile& f) { return isElementFile(f) ? "the element log " : "the text log "; }

}  // namespace

std::string saveAtEnding(const std::string& why, bool* allSaved) {
    *allSaved = true;
    const std::vector<RescuedFile> before = std::exchange(savesDuringEnding, {});
    const std::vector<RescuedFile> here = saveUnsavedLogs();
    // What the station's folder could not take goes to the state folder, under the next free
    // numbers there.
    std::string firstFailure, stateFolder, noStateFolder;
    for (const RescuedFile& f : here)
        if (!f.error.empty() && firstFailure.empty()) firstFailure = f.error;
    std::vector<RescuedFile> there;
    if (!firstFailure.empty()) {
        stateFolder = platform::enterStateFolder(&noStateFolder);
        if (!stateFolder.empty()) {
            there = saveUnsavedLogs();
            platform::leaveStateFolder();
        }
    }
    if (before.empty() && here.empty()) return {};

    std::vector<std::string> parts;
    for (const RescuedFile& f : before)
        parts.push_back(logOf(f) + (f.error.empty() ? "saved in " + f.name : "NOT saved in " + f.name + " (" + f.error + ")"));
    std::vector<std::string> moved;  // the logs the state folder took
    bool movedAll = true;
    for (const RescuedFile& f : here) {
        if (f.error.empty()) {
            parts.push_back(logOf(f) + "saved in " + f.name);
            continue;
        }
        const RescuedFile* inState = nullptr;
        for (const RescuedFile& t : there)
            if (isElementFile(t) == isElementFile(f)) inState = &t;
        if (inState && inState->error.empty()) {
            parts.push_back(logOf(f) + "saved in " + stateFolder + "/" + inState->name);
            moved.push_back(isElementFile(f) ? "the element log" : "the text log");
            continue;
        }
        parts.push_back(logOf(f) + "NOT saved in " + f.name + " (" + f.error + ")");
        movedAll = false;
        *allSaved = false;
    }
    std::string text = why + ":";
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : " ") + parts[i];
    if (!moved.empty())
        text += "; the station's folder could not take " + (moved.size() > 1 ? std::string("them") : moved[0]) + " (" +
                firstFailure + ")";
    if (!movedAll) {
        std::string stateWhy = noStateFolder;
        for (const RescuedFile& t : there)
            if (!t.error.empty() && stateWhy.empty()) stateWhy = t.error;
        text += "; nor could the state folder" + (stateFolder.empty() ? std::string() : " " + stateFolder) +
                (stateWhy.empty() ? std::string() : " (" + stateWhy + ")");
    }
    return text;
}

}  // namespace didah
