// The save made when a run ends without the exit dialogue: nothing the logs hold is lost.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "recording/element_file.h"
#include "recording/recording.h"
#include "state/recording_state.h"
#include "state/program_state.h"

namespace didah {

namespace {

// Writes one file; the error, if any, comes back as its message.
template <class Write>
RescuedFile rescue(const std::string& name, Write write) {
    RescuedFile file{name, {}};
    try {
        write();
    } catch (const platform::FileError& e) {
        file.error = e.what();
    } catch (const platform::FileNotFound& e) {
        file.error = e.what();
    }
    return file;
}

}  // namespace

std::vector<RescuedFile> saveUnsavedLogs() {
    std::vector<RescuedFile> files;
    const std::string text = textLogBytes();
    const std::string elements = elementLogText();
    if (text.empty() && elements.empty()) return files;

    // The automatic save's names, from the first this run has not used, skipping every number
    // that a file of an earlier run (or of another station in this folder) already holds: a
    // rescue never replaces anything, and its two files always share their number.
    std::string base;
    const uint32_t first = static_cast<uint16_t>(rec.autoSaveCount);
    for (uint32_t n = first;; ++n) {
        base = "DATI" + std::to_string(n);
        if (!platform::fileExists(base + ".CW") && !platform::fileExists(base + ".CWE")) break;
        if (n - first > 1'000'000) return {RescuedFile{"DATI" + std::to_string(first) + ".CW", "no free name"}};
    }
    if (!text.empty()) {
        files.push_back(rescue(base + ".CW", [&] {
            auto out = platform::openOutput(base + ".CW");
            out->write(text);
            out->commit();
            logs.textLogCount = 0;
        }));
    }
    if (!elements.empty()) {
        files.push_back(rescue(base + ".CWE", [&] {
            auto out = platform::openAppend(base + ".CWE");
            out->write(elements);
            out->commit();
            logs.elementLog.fill(0);
            logs.elementLogIndex = 0;
        }));
    }
    return files;
}

}  // namespace didah
