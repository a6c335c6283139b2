// didah: command line -> front end and hosts -> run the program.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>

#include "frontends/headless/script.h"
#include "frontends/headless/signal_file.h"
#include "platform/runtime.h"
#include "startup/program_state.h"
#include "startup/startup.h"

namespace {

struct Options {
    std::string display;
    std::string video = "ega";
    std::string com1, com2, lpt1, lpt2;
    std::string speaker = "auto";
    std::string script;
    bool virtualTime = false;
    std::string startTime = "12:00:00";
    std::string signal;
    std::string portLog;
    std::string snapshot;
    std::string screenshot;
    std::string audioOut;
};

int parseStartTime(const std::string& text) {
    std::smatch m;
    static const std::regex form(R"(([0-9]{2}):([0-9]{2}):([0-9]{2}))");
    if (!std::regex_match(text, m, form)) return -1;
    int h = std::stoi(m[1]), mi = std::stoi(m[2]), s = std::stoi(m[3]);
    if (h > 23 || mi > 59 || s > 59) return -1;
    return h * 3600 + mi * 60 + s;
}

bool usable(const std::string& path) { return access(path.c_str(), R_OK | W_OK) == 0; }

// The end of a run: snapshot and screenshot asked for on the command line.
int finishRun(const Options& o) {
    platform::safeOutputs();
    int status = 0;
    if (!o.snapshot.empty()) {
        std::ofstream out(o.snapshot, std::ios::binary);
        out << platform::textSnapshot();
        if (!out) {
            std::cerr << "didah: cannot write snapshot " << o.snapshot << "\n";
            status = 1;
        }
    }
    if (!o.screenshot.empty()) {
        try {
            platform::writeScreenshot(o.screenshot);
        } catch (const std::exception& e) {
            std::cerr << "didah: " << e.what() << "\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"DIDAH: Morse-code (CW) station program: receives, decodes, keys and records Morse."};
    app.set_version_flag("--version", "didah 2.0");
    app.add_option("--display", o.display, "front end: window, terminal or none")
        ->check(CLI::IsMember({"window", "terminal", "none"}));
    app.add_option("--video", o.video, "the adapter the PC has: ega or cga")->check(CLI::IsMember({"ega", "cga"}));
    app.add_option("--com1", o.com1, "device wired to the serial port at 0x3F8 (none: unconnected)");
    app.add_option("--com2", o.com2, "device wired to the serial port at 0x2F8");
    app.add_option("--lpt1", o.lpt1, "ppdev device wired to the parallel port at 0x378");
    app.add_option("--lpt2", o.lpt2, "ppdev device wired to the parallel port at 0x3BC");
    app.add_option("--speaker", o.speaker, "where the speaker's tone goes: auto, sound, pcspkr or none")
        ->check(CLI::IsMember({"auto", "sound", "pcspkr", "none"}));
    app.add_option("--script", o.script, "keyboard and timing script; the run ends after its last line");
    app.add_flag("--virtual-time", o.virtualTime, "machine time does not follow the wall clock");
    app.add_option("--start-time", o.startTime, "time of day at the start of a virtual-time run (HH:MM:SS)");
    app.add_option("--signal", o.signal, "a received signal in the element-file format");
    app.add_option("--port-log", o.portLog, "log of every change of an output line and of the speaker");
    app.add_option("--snapshot", o.snapshot, "text snapshot at the end of the run");
    app.add_option("--screenshot", o.screenshot, "PNG of the screen at the end of the run");
    app.add_option("--audio-out", o.audioOut, "the speaker's sound as a WAV file");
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

    platform::MachineConfig config;
    config.video = o.video == "cga" ? platform::VideoAdapter::Cga : platform::VideoAdapter::Ega;
    config.virtualTime = o.virtualTime;
    int start = parseStartTime(o.startTime);
    if (start < 0) {
        std::cerr << "didah: --start-time: '" << o.startTime << "' is not a time HH:MM:SS\n";
        return 2;
    }
    config.startTimeSeconds = start;
    // Scripted runs touch no hardware unless told to.
    const bool scripted = !o.script.empty();
    auto device = [&](const std::string& given, const char* fallback) {
        if (!given.empty()) return given;
        if (scripted || !fallback) return std::string("none");
        return usable(fallback) ? std::string(fallback) : std::string("none");
    };
    config.com1 = device(o.com1, "/dev/ttyS0");
    config.com2 = device(o.com2, "/dev/ttyS1");
    config.lpt1 = device(o.lpt1, "/dev/parport0");
    config.lpt2 = device(o.lpt2, "/dev/parport1");
    config.speaker = scripted && o.speaker == "auto" ? "none" : o.speaker;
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
    if (display.empty()) display = scripted ? "none" : "window";
    if (display != "none") {
        std::cerr << "didah: the " << display
                  << " front end is not available in this build; use --display=none with --script\n";
        return 2;
    }
    if (!scripted) {
        std::cerr << "didah: --display=none needs --script (there is no keyboard without a window)\n";
        return 2;
    }

    try {
        platform::initMachine(config);
    } catch (const std::exception& e) {
        std::cerr << "didah: " << e.what() << "\n";
        return 1;
    }
    platform::attachFrontEnd(scriptFrontEnd.get());
    didah::resetProgramState();
    try {
        didah::runProgram();
    } catch (const platform::ProgramExit&) {
        return finishRun(o);
    } catch (const platform::RunEnd&) {
        return finishRun(o);
    } catch (const std::exception& e) {
        platform::safeOutputs();
        std::cerr << "didah: " << e.what() << "\n";
        finishRun(o);
        return 1;
    }
    return finishRun(o);
}
