// What one run of the program is set up with: the machine's configuration and the run's own
// settings (front end, script, signal, what is written at the end, the audio input). The command
// line fills it in; the launcher starts the run from it.
#pragma once

#include <string>

#include "platform/runtime.h"

namespace launcher {

enum class Display {
    Choose,  // the window when a display is there, else the terminal when standard input is one
    Window,
    Terminal,
    None,  // a script alone (only with a script)
};

// A question answered instead of a run: the capture devices, the sound devices.
enum class Listing { None, AudioInputs, SpeakerDevices };

struct RunSettings {
    Listing listing = Listing::None;
    // The machine without its hosts, which the launcher binds: the ports' devices and the speaker
    // setting as the run is to use them.
    platform::MachineConfig machine;
    Display display = Display::Choose;
    std::string script;  // empty: none
    std::string signal;  // the signal file, read into machine.signal by the launcher
    std::string snapshot, screenshot;
    std::string speakerDevice;    // the sound device named by the operator; empty: the desktop's
    std::string audioIn;          // file or capture device; empty: none
    double toneHz = 0;            // 0: auto
    double audioBandwidthHz = 0;  // 0: matched to the speed
    bool trackSpeed = false;
    // --demo: the built-in script in a folder of its own, the final screen printed as text.
    bool demo = false;
    std::string folder;  // --folder: the station folder to work in; empty: the current directory
    bool scripted() const { return !script.empty() || demo; }
};

}  // namespace launcher
