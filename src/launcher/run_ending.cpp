#include "launcher/run_ending.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "platform/runtime.h"
#include "platform/safe_exit.h"
#include "platform/station_status.h"
#include "state/program_state.h"
#include "station/station.h"

namespace launcher {

namespace {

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
    // A signal that came while the run was ending anyway (the operator leaving the exit
    // dialogue, the script's last line) still has the logs saved and the save said.
    if (const int sig = platform::safe_exit::pendingTermination(); outcome.abandoned.empty() && sig != 0)
        outcome.abandoned = std::string("ended by SIG") + sigabbrev_np(sig);
    if (!outcome.abandoned.empty()) {
        platform::safe_exit::allowTimeToSave();
        outcome.saved = didah::saveAtEnding(outcome.abandoned, &outcome.allSaved);
    }
    return outcome;
}

int endRun(const RunSettings& settings, const Outcome& outcome) {
    if (outcome.failed) platform::notice(outcome.error);
    // "ended by SIGTERM: the text log saved in DATI0.CW, the element log saved in DATI0.CWE".
    if (!outcome.saved.empty()) platform::notice(outcome.saved);
    platform::safe_exit::endingSaved();
    const int status = finishRun(settings);
    return outcome.failed || !outcome.allSaved ? 1 : status;
}

}  // namespace launcher
