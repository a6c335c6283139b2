/*
 * Runs the station program on the calling thread with the text terminal as its front end, paired
 * with a script when one is given. The front end is attached before the run and detached after it,
 * and endRun turns the outcome into the exit status.
 */
#include <unistd.h>

#include <iostream>
#include <memory>

#include "launcher/front_end_pair.h"
#include "launcher/front_end_runs.h"
#include "launcher/run_ending.h"
#include "platform/runtime.h"
#ifdef DIDAH_HAVE_TERMINAL
#include "frontends/terminal/terminal_front_end.h"
#endif

namespace launcher {

int runInTerminal(const RunSettings& settings, headless::ScriptFrontEnd* script) {
#ifdef DIDAH_HAVE_TERMINAL
    std::unique_ptr<terminal::TerminalFrontEnd> term;
    try {
        term = std::make_unique<terminal::TerminalFrontEnd>(STDIN_FILENO, STDOUT_FILENO);
    } catch (const std::exception& e) {
        platform::safeOutputs();
        platform::notice(e.what());
        return 1;
    }
    std::unique_ptr<FrontEndPair> pair;
    if (script) pair = std::make_unique<FrontEndPair>(*term, *script);
    platform::attachFrontEnd(pair ? static_cast<platform::FrontEnd*>(pair.get()) : term.get());
    Outcome outcome = runTheProgram();
    // Attached by plain pointer while `term` and `pair` keep ownership, so it must be detached
    // before `term` is destroyed.
    platform::attachFrontEnd(nullptr);
    term.reset();  // the terminal as it was, before anything more is said on it
    return endRun(settings, outcome);
#else
    (void)settings;
    (void)script;
    std::cerr << "didah: this build has no terminal front end\n";
    return 1;
#endif
}

}  // namespace launcher
