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

// --skimmer: every signal of the audio input decoded and spotted.
struct SkimmerRun {
    bool on = false;
    double dialKHz = 0;        // the frequency of 0 Hz in the audio
    std::string spotsAddress;  // the telnet port's, when spotsPort is not 0
    int spotsPort = 0;
    // The time of day (UTC, seconds since midnight) of a recording's first sample.
    double startUtcSeconds = 0;
};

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
    int audioChannel = 0;         // of a recording, from 1; 0: the left one
    double audioBandwidthHz = 0;  // 0: matched to the speed
    bool trackSpeed = false;
    SkimmerRun skimmer;
    // The programs and equipment beside the station.
    bool cwdaemon = false;       // the listener, on cwdaemonAddress ("" the default)
    std::string cwdaemonAddress;
    bool cwdaemonExit = false;   // its exit request ends the run
    std::string textOut;         // FILE, or "-" for standard output; empty: none
    std::string decode;          // --decode's recording; the run is then the decoding's own
    std::string rig;             // MODEL[,DEVICE]; empty: none
    platform::RigUse rigUse;
    std::string keyAudio;        // a PulseAudio sink; empty: none
    int keyAudioPitch = 0;       // Hz; 0: the sidetone's
    int keyAudioLevel = 50;      // % of full scale
    int sidetonePitch = 0;       // Hz; 0: the PC timer's divisor 1492
    int sidetoneVolume = 100;    // %
    int pttLeadMs = 0;
    double decodeSeconds = 0;    // how long the recording plays (found when it is opened)
    // --demo: the built-in script in a folder of its own, the final screen printed as text.
    bool demo = false;
    std::string folder;  // --folder: the station folder to work in; empty: the current directory
    bool scripted() const { return !script.empty() || demo || !decode.empty(); }
};

}  // namespace launcher
