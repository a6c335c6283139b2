#include "launcher/launcher.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "frontends/headless/script.h"
#include "frontends/headless/signal_file.h"
#include "launcher/builtin_files.h"
#include "launcher/demo.h"
#include "launcher/front_end_runs.h"
#include "launcher/host_binding.h"
#include "launcher/skimmer_launch.h"
#include "launcher/station_folder.h"
#include "platform/hosts/audio_input.h"
#include "platform/runtime.h"
#include "dsp/tone_synth.h"
#include "platform/safe_exit.h"
#include "state/transmitter_state.h"
#include "station/cwdaemon_listener.h"
#include "transmitter/keying_options.h"
#include "launcher/decode_run.h"
#include "state/speed_tracker.h"
#ifdef DIDAH_HAVE_WINDOW
#include "frontends/window/sdl_window.h"
#endif

namespace launcher {

namespace {

std::string currentDirectory() {
    std::string here(4096, '\0');
    while (!getcwd(here.data(), here.size())) {
        if (errno != ERANGE) return ".";
        here.resize(here.size() * 2);
    }
    return here.c_str();
}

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
        if (skimmerRunsAlone(settings, screenThere)) {
            // In a station folder the skimmer takes its call from that folder's DIDAH.CFG; a
            // recording named on the command line is where the shell stands.
            if (!settings.folder.empty()) {
                if (platform::looksLikeAudioFile(settings.audioIn) && settings.audioIn.front() != '/' &&
                    settings.audioIn != "-")
                    settings.audioIn = currentDirectory() + "/" + settings.audioIn;
                bool made = false;
                std::string notEntered;
                if (!enterStationFolder(settings.folder, &made, &notEntered))
                    platform::notice("--folder=" + settings.folder + ": " + notEntered + "; the skimmer works where it was started");
            }
            return platform::safe_exit::finish(runSkimmerAlone(settings));
        }
    }

    std::unique_ptr<headless::ScriptFrontEnd> script;
    try {
        if (!settings.signal.empty()) {
            settings.machine.signal = headless::loadSignal(settings.signal);
            settings.machine.hasSignal = true;
        }
        if (settings.demo)
            script = std::make_unique<headless::ScriptFrontEnd>(headless::parseScript(std::string(demoScript())));
        else if (!settings.script.empty())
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
    // The terminal front end draws on standard output: text written there would tear its screen.
    if (display == Display::Terminal && settings.textOut == "-") {
        std::cerr << "didah: --text-out=- writes on the terminal the program is drawn in; give it a file\n";
        return 2;
    }
    if (display == Display::Terminal && settings.audioIn == "-") {
        std::cerr << "didah: --audio-in=- reads the recording from the terminal the program is drawn in; give it a file\n";
        return 2;
    }
    std::unique_ptr<decode::Folder> decodeFolder;
    if (!settings.decode.empty()) {
        // The recording is named before the run moves to a folder of its own.
        std::error_code ec;
        const std::filesystem::path file = std::filesystem::absolute(settings.decode, ec);
        if (!ec && settings.decode != "-") settings.audioIn = file.string();
    }
    if (const int status = bindAudioInput(settings); status >= 0) return status;
    if (const int status = bindTextOut(settings); status >= 0) return status;
    if (!settings.decode.empty()) {
        decodeFolder = std::make_unique<decode::Folder>();
        if (!decodeFolder->ok()) {
            std::cerr << "didah: --decode: no folder can be made for the run in " << std::filesystem::temp_directory_path()
                      << "\n";
            return 1;
        }
        script = std::make_unique<headless::ScriptFrontEnd>(headless::parseScript(decode::script(settings.decodeSeconds)));
    }
    bindSpeaker(settings);
    bindCwdaemonListener(settings);
    bindRig(settings);
    bindKeyAudio(settings);
    didah::trackSpeed = settings.trackSpeed;
    didah::keyingOptions.sidetoneDivisor = didah::sidetoneDivisorFor(settings.sidetonePitch);
    didah::keyingOptions.pttLeadMs = static_cast<int16_t>(settings.pttLeadMs);
    dsp::setSpeakerVolume(settings.sidetoneVolume / 100.0);
    const bool listening = settings.machine.requestHost != nullptr;

    // Files named on the command line are where the shell stands, whatever folder the run works in.
    if (settings.demo || !settings.folder.empty()) {
        const std::string here = currentDirectory();
        for (std::string* file : {&settings.snapshot, &settings.screenshot, &settings.machine.audioOut,
                                  &settings.machine.portLogFile})
            if (!file->empty() && file->front() != '/') *file = here + "/" + *file;
    }
    std::string demoFolder;
    if (settings.demo) {
        std::string why;
        demoFolder = enterDemoFolder(&why);
        if (demoFolder.empty()) {
            std::cerr << "didah: --demo: " << why << "\n";
            return 1;
        }
    } else if (!settings.folder.empty()) {
        // A folder that cannot be used is said on the station line too: from the menu entry
        // there is no standard error to read.
        bool made = false;
        std::string why;
        if (!enterStationFolder(settings.folder, &made, &why))
            platform::notice("--folder=" + settings.folder + ": " + why + "; the program works where it was started");
        else if (made)
            platform::notice("the station folder " + expandHome(settings.folder) +
                             " was made, with the example DIDAH.CFG and DIDAH.BCN");
    }

    try {
        platform::initMachine(settings.machine);
    } catch (const std::exception& e) {
        platform::notice(e.what());
        return 1;
    }
    // The ports are open: a watchdog releases them should the process be killed outright.
    platform::safe_exit::startWatchdog();
    if (listening) didah::startCwdaemonListener({settings.cwdaemonExit});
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
    default:
        status = settings.demo ? runDemo(settings, *script, demoFolder) : runHeadless(settings, *script);
        break;
    }
    skimmer.reset();
    return platform::safe_exit::finish(status);
}

}  // namespace launcher
