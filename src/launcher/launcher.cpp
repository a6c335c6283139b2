#include "launcher/launcher.h"

#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "frontends/headless/script.h"
#include "frontends/headless/signal_file.h"
#include "launcher/front_end_runs.h"
#include "launcher/host_binding.h"
#include "launcher/skimmer_launch.h"
#include "platform/runtime.h"
#include "platform/safe_exit.h"
#include "state/speed_tracker.h"
#ifdef DIDAH_HAVE_WINDOW
#include "frontends/window/sdl_window.h"
#endif

namespace launcher {

namespace {

bool windowAvailable(std::string* why) {
#ifdef DIDAH_HAVE_WINDOW
    return window::displayAvailable(why);
#else
    *why = "this build has no window";
    return false;
#endif
}

// The front end the run gets, looking for a display where the command line left the choice
// open; Display::Choose with the refusal in `refusal` when there is none to be had.
Display chooseDisplay(Display asked, std::string* refusal) {
    std::string why;
    if (asked == Display::Window && !windowAvailable(&why)) {
        *refusal = "--display=window: no window can be opened: " + why;
        return Display::Choose;
    }
    if (asked != Display::Choose) return asked;
    if (windowAvailable(&why)) return Display::Window;
    if (isatty(STDIN_FILENO)) {
        platform::notice("no window (" + why + "): the program runs in the terminal");
        return Display::Terminal;
    }
    *refusal = "no window (" + why + ") and standard input is not a terminal; use --display=none with --script";
    return Display::Choose;
}

}  // namespace

int launch(RunSettings settings) {
    if (settings.listing == Listing::AudioInputs) return listAudioInputs();
    if (settings.listing == Listing::SpeakerDevices) return listSpeakerDevices();

    // From here on every way out leaves the key up and PTT off, whatever ends the process.
    platform::safe_exit::install();

    if (settings.skimmer.on) {
        std::string why;
        const bool screenThere = settings.display == Display::Choose && (windowAvailable(&why) || isatty(STDIN_FILENO));
        if (skimmerRunsAlone(settings, screenThere)) return platform::safe_exit::finish(runSkimmerAlone(settings));
    }

    std::unique_ptr<headless::ScriptFrontEnd> script;
    try {
        if (!settings.signal.empty()) {
            settings.machine.signal = headless::loadSignal(settings.signal);
            settings.machine.hasSignal = true;
        }
        if (settings.scripted())
            script = std::make_unique<headless::ScriptFrontEnd>(headless::loadScript(settings.script));
    } catch (const headless::ScriptError& e) {
        std::cerr << "didah: --script " << settings.script << ": " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "didah: --signal " << settings.signal << ": " << e.what() << "\n";
        return 2;
    }

    std::string refusal;
    const Display display = chooseDisplay(settings.display, &refusal);
    if (display == Display::Choose) {
        std::cerr << "didah: " << refusal << "\n";
        return 2;
    }
    if (const int status = bindAudioInput(settings); status >= 0) return status;
    bindSpeaker(settings);
    didah::trackSpeed = settings.trackSpeed;

    try {
        platform::initMachine(settings.machine);
    } catch (const std::exception& e) {
        platform::notice(e.what());
        return 1;
    }
    std::unique_ptr<SkimmerBeside> skimmer;
    if (settings.skimmer.on) {
        int status = -1;
        skimmer = std::make_unique<SkimmerBeside>(settings, display == Display::Terminal, &status);
        if (status >= 0) return status;
    }
    // A run that a signal ended has its deadline called off once everything is safe and written.
    int status = 0;
    switch (display) {
    case Display::Window: status = runInWindow(settings, script.get()); break;
    case Display::Terminal: status = runInTerminal(settings, script.get()); break;
    default: status = runHeadless(settings, *script); break;
    }
    skimmer.reset();
    return platform::safe_exit::finish(status);
}

}  // namespace launcher
