// The command line: every option, its checks and the defaults that depend on other options, read
// into the settings of one run. Reading it opens nothing (no device, window or file): what needs
// the machine's surroundings (a display, a sound card, the script's text) is left to the launcher.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "platform/runtime.h"

namespace command_line {

enum class Display {
    Choose,  // the window when a display is there, else the terminal when standard input is one
    Window,
    Terminal,
    None,  // a script alone (only with --script)
};

// A question answered instead of a run: --audio-in=list, --speaker-device=list.
enum class Listing { None, AudioInputs, SpeakerDevices };

struct RunSettings {
    Listing listing = Listing::None;
    // The machine without its hosts: device defaults and the speaker setting are filled in (a
    // scripted run touches no port and stays silent unless an option says otherwise).
    platform::MachineConfig machine;
    Display display = Display::Choose;
    std::string script;  // empty: none
    std::string signal;  // the --signal file, read into machine.signal by the launcher
    std::string snapshot, screenshot;
    std::string speakerDevice;  // the sound device named by the operator; empty: the desktop's
    std::string audioIn;        // empty: none
    double toneHz = 0;          // 0: auto
    double audioBandwidthHz = 0;  // 0: matched to the speed
    bool trackSpeed = false;
    bool scripted() const { return !script.empty(); }
};

// Either the settings of a run (or of a listing) or the exit status to end with at once.
struct Parsed {
    std::optional<RunSettings> settings;
    int exitStatus = 0;  // without settings: 0 after --help or --version, 2 for a refusal
};

// --help and --version go to `out`. A wrong option or value is refused with one line on `err`,
// "didah: " and what is wrong, naming the option or the value.
Parsed parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// "HH:MM:SS" as seconds after midnight; nullopt when it is not a time of day.
std::optional<int> parseStartTime(const std::string& text);
// A number of hertz in [lo, hi], or "auto" (0); nullopt when it is neither.
std::optional<double> hertzOrAuto(const std::string& text, double lo, double hi);

}  // namespace command_line
