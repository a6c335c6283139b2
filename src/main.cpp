// didah: command line -> front end and hosts -> run the program.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "frontends/headless/script.h"
#include "frontends/headless/signal_file.h"
#include "platform/hosts/audio_input.h"
#include "platform/hosts/pcspkr_speaker.h"
#include "platform/hosts/skimmer_input.h"
#include "platform/hosts/spot_server.h"
#include "platform/hosts/line_inversion.h"
#include "platform/hosts/speaker_binding.h"
#include "platform/runtime.h"
#include "platform/safe_exit.h"
#include "platform/station_status.h"
#ifdef DIDAH_HAVE_WINDOW
#include "frontends/window/sdl_speaker.h"
#include "frontends/window/sdl_window.h"
#include "frontends/window/window_link.h"
#endif
#ifdef DIDAH_HAVE_TERMINAL
#include "frontends/terminal/terminal_front_end.h"
#endif
#include "state/speed_tracker.h"
#include "recording/recording.h"
#include "state/program_state.h"
#include "station/station.h"
#include "station/skimmer/skimmer_run.h"

namespace {

struct Options {
    std::string display;
    std::string video = "ega";
    std::string com1, com2, lpt1, lpt2;
    std::string speaker = "auto";
    std::string speakerDevice;
    std::string script;
    bool virtualTime = false;
    std::string startTime = "12:00:00";
    std::string signal;
    std::string portLog;
    std::string snapshot;
    std::string screenshot;
    std::string audioOut;
    std::string audioIn, tone = "auto", audioBandwidth = "auto";
    bool trackSpeed = false;
    bool skimmer = false;
    std::string dial, spots;
    bool startTimeGiven = false;
};

int parseStartTime(const std::string& text) {
    std::smatch m;
    static const std::regex form(R"(([0-9]{2}):([0-9]{2}):([0-9]{2}))");
    if (!std::regex_match(text, m, form)) return -1;
    int h = std::stoi(m[1]), mi = std::stoi(m[2]), s = std::stoi(m[3]);
    if (h > 23 || mi > 59 || s > 59) return -1;
    return h * 3600 + mi * 60 + s;
}

// The end of a run: snapshot and screenshot asked for on the command line.
int finishRun(const Options& o) {
    platform::safeOutputs();
    int status = 0;
    if (!o.snapshot.empty()) {
        std::ofstream out(o.snapshot, std::ios::binary);
        out << platform::textSnapshot();
        if (!out) {
            platform::notice("cannot write snapshot " + o.snapshot);
            status = 1;
        }
    }
    if (!o.screenshot.empty()) {
        try {
            platform::writeScreenshot(o.screenshot);
        } catch (const std::exception& e) {
            platform::notice(e.what());
            status = 1;
        }
    }
    return status;
}

// A script played into a window or a terminal: the keys of both reach the machine, and the run
// ends when the script does, or as the operator ends it in the front end.
class FrontEndPair final : public platform::FrontEnd {
public:
    FrontEndPair(platform::FrontEnd& interactive, platform::FrontEnd& script)
        : interactive_(interactive), script_(script) {}
    int64_t nextDueNs() override { return std::min(interactive_.nextDueNs(), script_.nextDueNs()); }
    void deliverDue(int64_t nowNs) override {
        interactive_.deliverDue(nowNs);
        script_.deliverDue(nowNs);
    }
    bool finished() override { return interactive_.finished() || script_.finished(); }
    void waitForInput(int64_t maxWaitNs) override { interactive_.waitForInput(maxWaitNs); }
    std::string lostReason() override { return interactive_.lostReason(); }

private:
    platform::FrontEnd& interactive_;
    platform::FrontEnd& script_;
};

struct Outcome {
    bool failed = false;
    std::string error;
    std::string abandoned;                   // why the run ended without the exit dialogue
    std::vector<didah::RescuedFile> rescued;  // what was saved then
};

// The program, from its first step to the return to DOS (or the end of the script). The outputs
// go safe at once; a run that ended without the dialogue then saves what its logs hold, still on
// the program's thread and before any front end is taken down. The rest is endRun.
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

int endRun(const Options& o, const Outcome& outcome) {
    if (outcome.failed) platform::notice(outcome.error);
    const bool saved = tellRescue(outcome);
    int status = finishRun(o);
    return outcome.failed || !saved ? 1 : status;
}

std::unique_ptr<platform::SpeakerHost> openSoundCard(const std::string& deviceName, std::string* why) {
#ifdef DIDAH_HAVE_WINDOW
    return window::openSoundCard(deviceName, why);
#else
    (void)deviceName;
    *why = "this build has no sound-card support";
    return nullptr;
#endif
}

// --speaker-device=list: the names it takes, one a line.
int listSpeakerDevices() {
#ifdef DIDAH_HAVE_WINDOW
    std::string why;
    const std::vector<std::string> names = window::soundDeviceNames(&why);
    for (const std::string& name : names) std::cout << name << "\n";
    if (names.empty()) {
        std::cerr << "didah: no sound device can play" << (why.empty() ? "" : " (" + why + ")") << "\n";
        return 1;
    }
    return 0;
#else
    std::cerr << "didah: this build has no sound-card support\n";
    return 1;
#endif
}

// Where the tone goes. Returns the speaker setting for the machine: "auto" with the chosen host
// bound, or "none" (said once when a sound was asked for and cannot be had). A sound device
// named by the operator is that device or silence, never another one.
std::string bindSpeaker(const std::string& speaker, const std::string& deviceName) {
    if (speaker == "none") return speaker;
    std::unique_ptr<platform::SpeakerHost> host;
    std::string why;
    if (speaker == "pcspkr") {
        host = platform::openPcSpeaker(&why);
        if (!host) platform::notice("--speaker=pcspkr: " + why + "; the program runs silent");
    } else if (!deviceName.empty()) {
        host = openSoundCard(deviceName, &why);
        platform::setBinding("Speaker", host ? deviceName : platform::notConnected);
        if (!host) platform::notice("--speaker-device=" + deviceName + ": " + why + "; the program runs silent");
    } else if (speaker == "sound") {
        host = openSoundCard({}, &why);
        if (!host) platform::notice("--speaker=sound: no sound device (" + why + "); the program runs silent");
    } else {
        host = openSoundCard({}, &why);
        std::string whyNot;
        if (!host) host = platform::openPcSpeaker(&whyNot);
        if (!host) platform::notice("no sound device (" + why + "); the program runs silent");
    }
    if (!host) return "none";
    platform::setSpeakerHost(std::move(host));
    return "auto";
}

// A number in [lo, hi], or "auto" (0); -1 when it is neither.
double hertzOrAuto(const std::string& text, double lo, double hi) {
    if (text == "auto") return 0;
    try {
        size_t used = 0;
        const double v = std::stod(text, &used);
        if (used == text.size() && v >= lo && v <= hi) return v;
    } catch (const std::exception&) {
    }
    return -1;
}

// --audio-in=list: the capture devices, one a line: the name to give, a tab, the description.
int listAudioInputs() {
    std::vector<std::pair<std::string, std::string>> devices;
    std::string why;
    if (!platform::listAudioDevices(&devices, &why)) {
        std::cerr << "didah: --audio-in=list: no PulseAudio server (" << why << ")\n";
        return 1;
    }
    std::cout << "default\tthe server's default capture source\n";
    for (const auto& [name, description] : devices) std::cout << name << "\t" << description << "\n";
    return 0;
}

// --audio-in: binds the source for the machine. Returns the exit status when the run cannot go
// on (a bad file, a bad value), or -1 to go on (a device that cannot be opened is said once and
// the line stays idle).
int bindAudioInput(const Options& o) {
    if (o.audioIn.empty()) return -1;
    platform::AudioInputSettings settings;
    settings.source = o.audioIn;
    settings.toneHz = hertzOrAuto(o.tone, 100, 3000);
    if (settings.toneHz < 0) {
        std::cerr << "didah: --tone: '" << o.tone << "' is not auto or a frequency from 100 to 3000 Hz\n";
        return 2;
    }
    settings.bandwidthHz = hertzOrAuto(o.audioBandwidth, 5, 500);
    if (settings.bandwidthHz < 0) {
        std::cerr << "didah: --audio-bandwidth: '" << o.audioBandwidth
                  << "' is not auto or a bandwidth from 5 to 500 Hz\n";
        return 2;
    }
    if (!o.signal.empty()) {
        std::cerr << "didah: --audio-in and --signal both give the received signal; use one\n";
        return 2;
    }
    const bool file = platform::looksLikeAudioFile(o.audioIn);
    if (!file && o.virtualTime) {
        std::cerr << "didah: --audio-in=" << o.audioIn
                  << ": a capture device runs in real time only; drop --virtual-time or give a file\n";
        return 2;
    }
    std::string why;
    bool badFile = false;
    auto input = platform::openAudioInput(settings, &why, &badFile);
    if (!input) {
        if (badFile) {
            std::cerr << "didah: --audio-in=" << why << "\n";
            return 2;
        }
        platform::notice(why);
        platform::setBinding("audio in", "not connected");
        return -1;
    }
    platform::setAudioInputHost(std::move(input));
    return -1;
}

// --spots=tcp:[ADDR:]PORT: false when it is not that form.
bool parseSpots(const std::string& text, std::string* address, int* port) {
    static const std::regex form(R"(tcp:(?:([0-9.]+):)?([0-9]{1,5}))");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return false;
    *address = m[1].matched ? std::string(m[1]) : std::string("127.0.0.1");
    *port = std::stoi(m[2]);
    return *port >= 1 && *port <= 65535;
}

// --skimmer: the checks, the skimmer's own audio input and the spots' port. Returns the exit
// status when the run cannot go on, -1 to go on. `beside`: the station program runs too, and a
// file is heard at its own pace.
int prepareSkimmer(const Options& o, bool beside, didah::SkimmerSettings* settings) {
    if (o.audioIn.empty()) {
        std::cerr << "didah: --skimmer needs --audio-in (a capture device or an audio file)\n";
        return 2;
    }
    for (const auto& [given, name] : {std::pair{!o.signal.empty(), "--signal"}, {!o.script.empty(), "--script"},
                                      {o.virtualTime, "--virtual-time"}}) {
        if (given) {
            std::cerr << "didah: --skimmer hears the audio as it comes: no " << name << "\n";
            return 2;
        }
    }
    if (!o.dial.empty()) {
        settings->dialKHz = hertzOrAuto(o.dial, 0, 1e7);
        if (o.dial == "auto" || settings->dialKHz < 0) {
            std::cerr << "didah: --dial: '" << o.dial << "' is not a frequency in kHz from 0 to 10000000\n";
            return 2;
        }
    }
    std::string address;
    int port = 0;
    if (!o.spots.empty() && !parseSpots(o.spots, &address, &port)) {
        std::cerr << "didah: --spots: '" << o.spots << "' is not tcp:PORT or tcp:ADDRESS:PORT (port 1 to 65535)\n";
        return 2;
    }
    platform::SkimmerInputSettings input;
    input.realTime = beside;
    if (o.startTimeGiven) {
        input.startUtcSeconds = parseStartTime(o.startTime);
        if (input.startUtcSeconds < 0) {
            std::cerr << "didah: --start-time: '" << o.startTime << "' is not a time HH:MM:SS\n";
            return 2;
        }
    } else {
        // A recording is heard as if it were on the air now.
        input.startUtcSeconds = double(std::time(nullptr) % 86400);
    }
    std::string why;
    auto skimmerInput = platform::openSkimmerInput(o.audioIn, input, &why);
    if (!skimmerInput) {
        std::cerr << "didah: --audio-in=" << why << "\n";
        return platform::looksLikeAudioFile(o.audioIn) ? 2 : 1;
    }
    platform::setSkimmerInputHost(std::move(skimmerInput));
    if (port > 0) {
        auto server = platform::SpotServer::open(address, port, &why);
        if (!server) {
            std::cerr << "didah: --spots=" << o.spots << ": " << why << "\n";
            return 1;
        }
        platform::notice("skimmer: spots on telnet port " + address + ":" + std::to_string(server->port()));
        platform::setSpotServerHost(std::move(server));
    }
    // Read here, before any thread: the program reads DIDAH.CFG again at its own start.
    settings->ownCall = didah::skimmerCall();
    return -1;
}

// The end of a skimmer's run: a client still reading gets the last spots before the port closes.
void endSkimmer() {
    if (platform::SpotServer* server = platform::spotServerHost()) server->close(1.0);
    platform::setSpotServerHost(nullptr);
    platform::setSkimmerInputHost(nullptr);
}

// --skimmer alone: every signal of the audio input decoded and spotted, without the station
// program (a file as fast as the CPU allows, a device until the run is ended).
int runSkimmerAlone(const Options& o) {
    if (!o.display.empty() && o.display != "none") {
        std::cerr << "didah: --display=" << o.display << " with --skimmer runs the station program too\n";
        return 2;
    }
    platform::safe_exit::install();
    didah::SkimmerSettings settings;
    if (const int status = prepareSkimmer(o, false, &settings); status >= 0) return status;
    const int status = didah::runSkimmer(settings);
    endSkimmer();
    return platform::safe_exit::finish(status);
}

// The skimmer beside the station program: it decodes on a thread of its own, on records of its
// own, while the program runs in the window or the terminal with its view beside the screen.
class SkimmerBeside {
public:
    explicit SkimmerBeside(const didah::SkimmerSettings& settings)
        : thread_([settings] { didah::runSkimmer(settings); }) {}
    ~SkimmerBeside() {
        if (platform::SkimmerInput* input = platform::skimmerInputHost()) input->stop();
        thread_.join();
        endSkimmer();
    }

private:
    std::thread thread_;
};

bool windowAvailable(std::string* why) {
#ifdef DIDAH_HAVE_WINDOW
    return window::displayAvailable(why);
#else
    *why = "this build has no window";
    return false;
#endif
}

int runInWindow(const Options& o, headless::ScriptFrontEnd* script) {
#ifdef DIDAH_HAVE_WINDOW
    window::WindowLink link;
    std::unique_ptr<window::SdlWindow> win;
    try {
        win = std::make_unique<window::SdlWindow>(link, o.video == "cga");
    } catch (const std::exception& e) {
        platform::safeOutputs();
        platform::notice(e.what());
        return 1;
    }
    std::unique_ptr<FrontEndPair> pair;
    if (script) pair = std::make_unique<FrontEndPair>(link, *script);
    platform::attachFrontEnd(pair ? static_cast<platform::FrontEnd*>(pair.get()) : &link);
    // The program gets a thread of its own; this one, which opened the window, keeps it.
    Outcome outcome;
    std::thread program([&] {
        outcome = runTheProgram();
        link.programEnd();
    });
    win->run();
    program.join();
    win.reset();
    return endRun(o, outcome);
#else
    (void)o;
    (void)script;
    std::cerr << "didah: this build has no window; use --display=terminal\n";
    return 1;
#endif
}

int runInTerminal(const Options& o, headless::ScriptFrontEnd* script) {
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
    platform::attachFrontEnd(nullptr);
    term.reset();  // the terminal as it was, before anything more is said on it
    return endRun(o, outcome);
#else
    (void)o;
    (void)script;
    std::cerr << "didah: this build has no terminal front end\n";
    return 1;
#endif
}

// --help for an 80-column terminal: options shown as they are typed, --name=FORM (for those that
// give their form), and descriptions wrapped beside them.
class HelpFormatter final : public CLI::Formatter {
public:
    static constexpr size_t kNameColumns = 34, kLineColumns = 80;
    std::string make_option_opts(const CLI::Option* opt) const override {
        if (!opt->get_option_text().empty()) return "=" + opt->get_option_text();
        return CLI::Formatter::make_option_opts(opt);
    }
    std::string make_option_desc(const CLI::Option* opt) const override {
        std::istringstream words(CLI::Formatter::make_option_desc(opt));
        std::string out, line, word;
        while (words >> word) {
            if (!line.empty() && line.size() + 1 + word.size() > kLineColumns - kNameColumns) {
                out += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        return out + line;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"DIDAH, a Morse-code (CW) station: receives, decodes, keys and records Morse.\n"
                 "It works in the current directory: DIDAH.CFG, DIDAH.BCN, the files it writes.",
                 "didah"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(HelpFormatter::kNameColumns);
    app.footer("A scripted run (--script) touches no port unless an option names its device,\n"
               "and is silent unless --speaker is given. More in man didah and in\n"
               "/usr/share/doc/didah/README.md.");
    app.set_help_flag("-h,--help", "show the options and exit");
    app.set_version_flag("--version", "didah 2.0", "show the version and exit");
    app.add_option("--display", o.display,
                   "front end (default: the window when a display is there, else the terminal when "
                   "standard input is one; none needs --script)")
        ->option_text("window|terminal|none")
        ->check(CLI::IsMember({"window", "terminal", "none"}));
    app.add_option("--video", o.video, "the video adapter the PC has (default: ega)")
        ->option_text("ega|cga")
        ->check(CLI::IsMember({"ega", "cga"}));
    // A port's device may name lines wired the other way round: DEV,invert=dtr,rts.
    const CLI::Validator serialPort(
        [](std::string& value) {
            std::string error;
            return platform::parseSerialPortOption(value, &error) ? std::string() : error;
        },
        "");
    const CLI::Validator parallelPort(
        [](std::string& value) {
            std::string error;
            return platform::parseParallelPortOption(value, &error) ? std::string() : error;
        },
        "");
    app.add_option("--com1", o.com1,
                   "Linux tty wired to the serial port at 0x3F8, or none (default: /dev/ttyS0); "
                   ",invert=dtr,rts,txd turns those lines round on the wire")
        ->option_text("DEV[,invert=LINES]")
        ->check(serialPort);
    app.add_option("--com2", o.com2, "Linux tty wired to the serial port at 0x2F8, or none (default: /dev/ttyS1)")
        ->option_text("DEV[,invert=LINES]")
        ->check(serialPort);
    app.add_option("--lpt1", o.lpt1,
                   "ppdev device wired to the parallel port at 0x378, or none (default: /dev/parport0); "
                   ",invert=pin2,pin3 turns those pins round")
        ->option_text("DEV[,invert=PINS]")
        ->check(parallelPort);
    app.add_option("--lpt2", o.lpt2, "ppdev device wired to the parallel port at 0x3BC, or none (default: /dev/parport1)")
        ->option_text("DEV[,invert=PINS]")
        ->check(parallelPort);
    app.add_option("--speaker", o.speaker,
                   "where the speaker's tone goes: the sound card, else the PC speaker; only the sound "
                   "card; only the PC speaker; nowhere (default: auto)")
        ->option_text("auto|sound|pcspkr|none")
        ->check(CLI::IsMember({"auto", "sound", "pcspkr", "none"}));
    app.add_option("--speaker-device", o.speakerDevice,
                   "the sound device that plays the speaker, by its name as listed (list: show the names; "
                   "default: the desktop's own)")
        ->option_text("NAME");
    app.add_option("--script", o.script, "keyboard and timing script; the run ends after its last line (default: none)")
        ->option_text("FILE");
    app.add_flag("--virtual-time", o.virtualTime,
                 "machine time does not follow the wall clock: repeatable, as fast as the CPU allows "
                 "(needs --script; default: off)");
    app.add_option("--start-time", o.startTime, "time of day at the start of a virtual-time run (default: 12:00:00)")
        ->option_text("HH:MM:SS");
    app.add_option("--signal", o.signal,
                   "a received signal in the element-file format, in units of 5 ms, marks positive, "
                   "played on the input line of the chosen mode (default: none)")
        ->option_text("FILE");
    app.add_option("--port-log", o.portLog,
                   "log of every change of an output line and of the speaker: MS REG VALUE (default: none)")
        ->option_text("FILE");
    app.add_option("--snapshot", o.snapshot, "text snapshot of the screen at the end of the run (default: none)")
        ->option_text("FILE");
    app.add_option("--screenshot", o.screenshot, "PNG of the screen at the end of the run (default: none)")
        ->option_text("FILE");
    app.add_option("--audio-out", o.audioOut, "the speaker's sound as a WAV file (default: none)")
        ->option_text("FILE");
    app.add_option("--audio-in", o.audioIn,
                   "the received signal from a sound card (default, a device name; list: show the "
                   "names) or from an audio file, heard by a tone detector (default: none)")
        ->option_text("SOURCE");
    app.add_option("--tone", o.tone,
                   "the received tone in Hz, or found between 300 and 1500 Hz (default: auto)")
        ->option_text("HZ|auto");
    app.add_option("--audio-bandwidth", o.audioBandwidth,
                   "the tone filter's bandwidth in Hz, or matched to the speed heard (default: auto)")
        ->option_text("HZ|auto");
    app.add_flag("--track-speed", o.trackSpeed,
                 "the receiver follows the sender's speed; F2, F9, F10 and Shift+F2 set the unit it "
                 "starts from (default: off)");
    app.add_flag("--skimmer", o.skimmer,
                 "decode every CW signal of --audio-in at once and spot the calls heard, in the DX "
                 "cluster's form, on standard output (default: off)");
    app.add_option("--dial", o.dial, "with --skimmer: the frequency of 0 Hz in the audio, in kHz (default: 0)")
        ->option_text("KHZ");
    app.add_option("--spots", o.spots,
                   "with --skimmer: the spots also on a telnet port, on this machine alone unless an "
                   "address is given (default: none)")
        ->option_text("tcp:[ADDR:]PORT");
    app.allow_extras(false);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "didah: " << e.what() << "\n";
        return 2;
    }

    if (o.audioIn == "list") return listAudioInputs();
    o.startTimeGiven = app.count("--start-time") > 0;
    // The skimmer runs alone without a screen, and from a file unless a front end is asked for;
    // beside the station program in the window or the terminal otherwise.
    if (o.skimmer) {
        std::string why;
        const bool screen = o.display == "window" || o.display == "terminal" ||
                            (o.display.empty() && !platform::looksLikeAudioFile(o.audioIn) &&
                             (windowAvailable(&why) || isatty(STDIN_FILENO)));
        if (!screen || o.audioIn.empty()) return runSkimmerAlone(o);
    }
    if (!o.skimmer && (!o.dial.empty() || !o.spots.empty())) {
        std::cerr << "didah: --dial and --spots go with --skimmer\n";
        return 2;
    }
    if (o.speakerDevice == "list") return listSpeakerDevices();
    if (!o.speakerDevice.empty() && (o.speaker == "pcspkr" || o.speaker == "none")) {
        std::cerr << "didah: --speaker-device plays on a sound device; it does not go with --speaker=" << o.speaker
                  << "\n";
        return 2;
    }

    // From here on every way out leaves the key up and PTT off, whatever ends the process.
    platform::safe_exit::install();

    platform::MachineConfig config;
    config.video = o.video == "cga" ? platform::VideoAdapter::Cga : platform::VideoAdapter::Ega;
    config.virtualTime = o.virtualTime;
    int start = parseStartTime(o.startTime);
    if (start < 0) {
        std::cerr << "didah: --start-time: '" << o.startTime << "' is not a time HH:MM:SS\n";
        return 2;
    }
    config.startTimeSeconds = start;
    // Scripted runs touch no hardware unless told to. Otherwise each port takes the PC's own
    // device; one that is absent or may not be opened is said so once and left unconnected.
    const bool scripted = !o.script.empty();
    auto device = [&](const std::string& given, const char* fallback) {
        if (!given.empty()) return given;
        return scripted ? std::string("none") : std::string(fallback);
    };
    config.com1 = device(o.com1, "/dev/ttyS0");
    config.com2 = device(o.com2, "/dev/ttyS1");
    config.lpt1 = device(o.lpt1, "/dev/parport0");
    config.lpt2 = device(o.lpt2, "/dev/parport1");
    // A sound device named on the command line is wanted, in a scripted run too.
    config.speaker = scripted && o.speaker == "auto" && o.speakerDevice.empty() ? "none" : o.speaker;
    config.audioOut = o.audioOut;
    config.portLogFile = o.portLog;

    std::unique_ptr<headless::ScriptFrontEnd> scriptFrontEnd;
    try {
        if (!o.signal.empty()) {
            config.signal = headless::loadSignal(o.signal);
            config.hasSignal = true;
        }
        if (scripted) scriptFrontEnd = std::make_unique<headless::ScriptFrontEnd>(headless::loadScript(o.script));
    } catch (const headless::ScriptError& e) {
        std::cerr << "didah: --script " << o.script << ": " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "didah: --signal " << o.signal << ": " << e.what() << "\n";
        return 2;
    }

    std::string display = o.display;
    if (display == "window") {
        std::string why;
        if (!windowAvailable(&why)) {
            std::cerr << "didah: --display=window: no window can be opened: " << why << "\n";
            return 2;
        }
    }
    if (display.empty()) {
        std::string why;
        if (scripted) display = "none";
        else if (windowAvailable(&why)) display = "window";
        else if (isatty(STDIN_FILENO)) {
            display = "terminal";
            platform::notice("no window (" + why + "): the program runs in the terminal");
        } else {
            std::cerr << "didah: no window (" << why
                      << ") and standard input is not a terminal; use --display=none with --script\n";
            return 2;
        }
    }
    if (display == "none" && !scripted) {
        std::cerr << "didah: --display=none needs --script (there is no keyboard without a window)\n";
        return 2;
    }
    if (o.virtualTime && !scripted) {
        std::cerr << "didah: --virtual-time needs --script (without one, nothing would ever arrive)\n";
        return 2;
    }
    if (const int status = bindAudioInput(o); status >= 0) return status;
    config.speaker = bindSpeaker(config.speaker, o.speakerDevice);
    didah::trackSpeed = o.trackSpeed;

    try {
        platform::initMachine(config);
    } catch (const std::exception& e) {
        platform::notice(e.what());
        return 1;
    }
    std::unique_ptr<SkimmerBeside> skimmer;
    if (o.skimmer) {
        didah::SkimmerSettings settings;
        if (const int status = prepareSkimmer(o, true, &settings); status >= 0) return status;
        // The terminal's standard output shows the program: the spots go to the view and the port.
        if (display == "terminal") platform::setSpotsToStandardOutput(false);
        skimmer = std::make_unique<SkimmerBeside>(settings);
    }
    // A run that a signal ended has its deadline called off once everything is safe and written.
    if (display == "window") {
        const int status = runInWindow(o, scriptFrontEnd.get());
        skimmer.reset();
        return platform::safe_exit::finish(status);
    }
    if (display == "terminal") {
        const int status = runInTerminal(o, scriptFrontEnd.get());
        skimmer.reset();
        return platform::safe_exit::finish(status);
    }
    scriptFrontEnd->watchInput(STDIN_FILENO);
    platform::attachFrontEnd(scriptFrontEnd.get());
    return platform::safe_exit::finish(endRun(o, runTheProgram()));
}
