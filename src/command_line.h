// The command line: every option, its checks and the defaults that depend on other options, read
// into the settings of one run. Reading it opens nothing (no device, window or file): what needs
// the machine's surroundings (a display, a sound card, the script's text) is left to the launcher.
// A scripted run touches no port and stays silent unless an option says otherwise.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "launcher/run_settings.h"

namespace command_line {

// Either the settings of a run (or of a listing) or the exit status to end with at once.
struct Parsed {
    std::optional<launcher::RunSettings> settings;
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
