#include "launcher/run_ending.h"

#include <exception>
#include <fstream>

#include "platform/runtime.h"
#include "platform/safe_exit.h"
#include "platform/station_status.h"
#include "state/program_state.h"
#include "station/station.h"

namespace launcher {

namespace {

// "ended by SIGTERM: the text log saved in DATI0.CW, the element log saved in DATI0.CWE".
// Returns false when a log could not be saved.
bool tellRescue(const Outcome& outcome) {
    if (outcome.rescued.empty()) return true;
    bool allSaved = true;
    std::string text = outcome.abandoned + ":";
    for (size_t i = 0; i < outcome.rescued.size(); ++i) {
        const didah::RescuedFile& f = outcome.rescued[i];
        const bool elements = f.name.size() > 4 && f.name.compare(f.name.size() - 4, 4, ".CWE") == 0;
        text += i ? ", " : " ";
        text += elements ? "the element log " : "the text log ";
        if (f.error.empty()) {
            text += "saved in " + f.name;
        } else {
            text += "NOT saved in " + f.name + " (" + f.error + ")";
            allSaved = false;
        }
    }
    platform::notice(text);
    return allSaved;
}

// The end of a run: snapshot and screenshot asked for on the command line.
int finishRun(const RunSettings& settings) {
    platform::safeOutputs();
    int status = 0;
    if (!settings.snapshot.empty()) {
        std::ofstream out(settings.snapshot, std::ios::binary);
        out << platform::textSnapshot();
        if (!out) {
            platform::notice("cannot write snapshot " + settings.snapshot);
            status = 1;
        }
    }
    if (!settings.screenshot.empty()) {
        try {
            platform::writeScreenshot(settings.screenshot);
        } catch (const std::exception& e) {
            platform::notice(e.what());
            status = 1;
        }
    }
    return status;
}

}  // namespace

Outcome runTheProgram() {
    Outcome outcome;
    didah::resetProgramState();
    try {
        didah::runProgram();
    } catch (const platform::ProgramExit&) {
    } catch (const platform::RunEnd&) {
    } catch (const platform::RunAbandoned& e) {
        outcome.abandoned = e.why;
    } catch (const std::exception& e) {
        outcome.failed = true;
        outcome.error = e.what();
        outcome.abandoned = "stopped by an error";
    }
    platform::safeOutputs();
    if (!outcome.abandoned.empty()) {
        platform::safe_exit::allowTimeToSave();
        outcome.rescued = didah::saveUnsavedLogs();
    }
    return outcome;
}

int endRun(const RunSettings& settings, const Outcome& outcome) {
    if (outcome.failed) platform::notice(outcome.error);
    const bool saved = tellRescue(outcome);
    const int status = finishRun(settings);
    return outcome.failed || !saved ? 1 : status;
}

}  // namespace launcher
