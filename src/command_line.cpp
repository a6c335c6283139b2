/*
 * Turns the command line into a RunSettings to start with, or into an exit status when there is
 * nothing to run. CLI11 first writes each typed value into an Options and checks it on its own;
 * settle then checks the values against each other, fills in the defaults that depend on other
 * options and copies the result into the settings, with settleSkimmer doing the same for the
 * skimmer's part. Both of these report through a returned string, where an empty one means
 * accepted. A request to list sound devices leaves parse before settle is reached. Refusals go to
 * the error stream after "didah: " and give exit status 2.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <ctime>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <utility>

#include "platform/hosts/hamlib_rig.h"
#include "platform/hosts/line_inversion.h"
#include "platform/hosts/udp_listener.h"

namespace command_line {

namespace {

using launcher::Display;
using launcher::Listing;
using launcher::RunSettings;

// The options as typed, before the defaults that depend on other options are filled in.
struct Options {
    // Empty means not given, which settle must be able to tell from a typed name: it becomes
    // Display::None in a scripted run and Display::Choose otherwise.
    std::string display;
    std::string video = "ega";
    // Empty means not given. The fallback depends on whether the run is scripted, so the device
    // lambda in settle supplies it and no default stands here.
    std::string com1, com2, lpt1, lpt2;
    std::string speaker = "auto";
    std::string speakerDevice;
    std::string script;
    bool virtualTime = false;
    // This default has to satisfy parseStartTime, because settle parses the text on every run it
    // handles, typed or not.
    std::string startTime = "12:00:00";
    std::string signal;
    std::string portLog;
    std::string snapshot;
    std::string screenshot;
    std::string audioOut;
    // For tone and audioBandwidth, "auto" passes through hertzOrAuto and ends up as 0 in the
    // settings. An empty audioChannel ends up as channel 0.
    std::string audioIn, tone = "auto", audioBandwidth = "auto", audioChannel;
    bool trackSpeed = false;
    bool skimmer = false;
    std::string dial, spots;
    // Bound to no option: parse sets it from app.count after parsing. The text in startTime cannot
    // show it, since a typed 12:00:00 looks the same as the default.
    bool startTimeGiven = false;
    bool cwdaemonExit = false;
    // Stays empty when --cwdaemon is absent and also when it is given without a value, so settle
    // asks app.count whether the option was there.
    std::string cwdaemonAddress;
    std::string textOut, decode;
    std::string rig, ptt = "rts", key = "lines";
    std::string keyAudio;
    // Zero stands for a pitch that was not given. It lies outside the 300 to 3000 that CLI11
    // accepts, but the range check sees only typed values, so the default gets through and cannot
    // be confused with a real pitch.
    int keyAudioPitch = 0, keyAudioLevel = 50;
    int sidetonePitch = 0, sidetoneVolume = 100, pttLeadMs = 0;
    bool verbose = false;
    bool demo = false;
    std::string folder;
};

// --help for an 80-column terminal: options shown as they are typed, --name=FORM (for those that
// give their form), and descriptions wrapped beside them.
class HelpFormatter final : public CLI::Formatter {
public:
    // The two widths belong together: descriptions get the 80 - 34 = 46 columns that the names
    // leave, and describeOptions hands the same 34 to CLI11 as the column width.
    static constexpr size_t kNameColumns = 34, kLineColumns = 80;
    // Only options with an option_text are shown in the =FORM style; the others, such as the
    // flags, keep what CLI11 would print for them.
    std::string make_option_opts(const CLI::Option* opt) const override {
        if (!opt->get_option_text().empty()) return "=" + opt->get_option_text();
        return CLI::Formatter::make_option_opts(opt);
    }
    // Wraps greedily at word boundaries. Reading by words also folds any run of blanks into one
    // space. Full lines are moved to `out` with a newline, and the last line is returned without
    // one.
    std::string make_option_desc(const CLI::Option* opt) const override {
        std::istringstream words(CLI::Formatter::make_option_desc(opt));
        std::string out, line, word;
        while (words >> word) {
            // The 1 is the space before the word: a line of 40 characters takes a word of 5 (46 in
            // all), while a word of 6 starts the next line. The test for an empty line lets a word
            // longer than 46 stand on a line of its own, with no blank line before it.
            if (!line.empty() && line.size() + 1 + word.size() > kLineColumns - kNameColumns) {
                out += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        return out + line;
    }
};

// Binds each option to a member of `o` by reference, so `o` must stay alive and in place until
// app.parse has run. The defaults named in the help texts are typed by hand; changing one in
// Options, or a fallback in settle, means changing its text here too.
void describeOptions(CLI::App& app, Options& o) {
    // The formatter is installed before the column width is set, because the width is stored in
    // whichever formatter the app holds at that moment.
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
            // A CLI11 validator answers with an empty string for a good value and with the message
            // otherwise, so the parser's true or false result is turned into that form. The
            // --cwdaemon and --rig checks below do the same.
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
                   "names) or from an audio file (- for standard input), heard by a tone detector "
                   "(default: none)")
        ->option_text("SOURCE");
    app.add_option("--audio-channel", o.audioChannel,
                   "the channel of a recording or a sound card that is heard: left, right, or its "
                   "number from 1 (default: left; of a sound card, all its channels mixed)")
        ->option_text("left|right|N");
    app.add_option("--tone", o.tone,
                   "the received tone's pitch in Hz (not the sidetone), or found between 300 and 1500 Hz "
                   "(default: auto)")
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
    // expected(0, 1) makes the value optional, so that --cwdaemon may stand alone.
    app.add_option("--cwdaemon", o.cwdaemonAddress,
                   "hear loggers' requests in the cwdaemon protocol on this UDP port (default: off; "
                   "given alone 127.0.0.1:6789; only this machine unless an address is given)")
        ->option_text("[ADDR:]PORT")
        ->expected(0, 1)
        ->check([](const std::string& value) {
            std::string why;
            return platform::parseListenAddress(value, &why) ? std::string() : why;
        });
    app.add_flag("--cwdaemon-exit", o.cwdaemonExit,
                 "the cwdaemon exit request ends the run, the logs saved as at SIGTERM (default: ignored)");
    app.add_option("--text-out", o.textOut,
                   "what is received and sent, as UTF-8 text for other programs: a line for each "
                   "turn with its UTC time, each character as it comes; - for standard output "
                   "(default: none)")
        ->option_text("FILE|-");
    app.add_option("--decode", o.decode,
                   "decode a recording in one command: no screen, no script, the speed found by "
                   "itself, the text on standard output, to the end of the file")
        ->option_text("FILE");
    app.add_option("--rig", o.rig,
                   "a transceiver over CAT through hamlib: its model number (rigctl -l; 2 is a "
                   "rigctld at host:port) and its device; its frequency shows on the station line "
                   "(default: none)")
        ->option_text("MODEL[,DEVICE]")
        ->check([](const std::string& value) {
            std::string why;
            return platform::parseRigSpec(value, &why) ? std::string() : why;
        });
    app.add_option("--ptt", o.ptt,
                   "push-to-talk on RTS and pin 3, or also over CAT while transmitting (needs --rig; "
                   "default: rts)")
        ->option_text("rts|rig")
        ->check(CLI::IsMember({"rts", "rig"}));
    app.add_option("--key", o.key,
                   "the CW on the keying lines, or also sent as text to the rig's own keyer (needs "
                   "--rig; default: lines)")
        ->option_text("lines|rig")
        ->check(CLI::IsMember({"lines", "rig"}));
    app.add_option("--key-audio", o.keyAudio,
                   "the keyed tone also on a PulseAudio sink (default, or a name from pactl list short "
                   "sinks), for a rig keyed by VOX or through a USB audio codec; real time only "
                   "(default: none)")
        ->option_text("DEVICE");
    app.add_option("--key-audio-pitch", o.keyAudioPitch, "the keyed tone's pitch, 300 to 3000 Hz (default: the sidetone's)")
        ->option_text("HZ")
        ->check(CLI::Range(300, 3000));
    app.add_option("--key-audio-level", o.keyAudioLevel, "the keyed tone's peak level, 1 to 100 % of full scale (default: 50)")
        ->option_text("PERCENT")
        ->check(CLI::Range(1, 100));
    app.add_option("--sidetone-pitch", o.sidetonePitch,
                   "the sidetone's pitch, 300 to 3000 Hz (default: 800, the PC timer's 799.7 Hz)")
        ->option_text("HZ")
        ->check(CLI::Range(300, 3000));
    app.add_option("--sidetone-volume", o.sidetoneVolume,
                   "the sidetone's level on the sound card and in --audio-out, 0 to 100 % (default: 100)")
        ->option_text("PERCENT")
        ->check(CLI::Range(0, 100));
    app.add_option("--ptt-lead", o.pttLeadMs,
                   "milliseconds from PTT on to the first element, beyond the lead-in unit, 0 to 1000 "
                   "(default: 0)")
        ->option_text("MS")
        ->check(CLI::Range(0, 1000));
    app.add_flag("--verbose", o.verbose,
                 "say at start what every port is wired to, the ports DIDAH.CFG does not use included "
                 "(default: only those it uses)");
    app.add_option("--folder", o.folder,
                   "work in this station folder, made with the example DIDAH.CFG and DIDAH.BCN when it is "
                   "not there; a leading ~ is the home folder (default: the current directory)")
        ->option_text("DIR");
    app.add_flag("--demo", o.demo,
                 "play the built-in demonstration without a screen (title, input mode 5, a minute of the "
                 "simulated signal decoded) and print the text of its final screen");
    // An unknown argument raises a ParseError, which parse reports with exit status 2, instead of
    // being passed over.
    app.allow_extras(false);
}

// --skimmer and its options. Returns the refusal, or "" with `s.skimmer` filled in.
std::string settleSkimmer(const Options& o, RunSettings& s) {
    // Without --skimmer its two dependent options are refused rather than ignored, and `s.skimmer`
    // is left untouched.
    if (!o.skimmer) {
        if (!o.dial.empty() || !o.spots.empty()) return "--dial and --spots go with --skimmer";
        return {};
    }
    if (o.audioIn.empty()) return "--skimmer needs --audio-in (a capture device or an audio file)";
    // The pairs are tried in order and the refusal names the first option that was given, even if
    // several clash.
    for (const auto& [given, name] : {std::pair{!o.signal.empty(), "--signal"}, {!o.script.empty(), "--script"},
                                      {o.virtualTime, "--virtual-time"}}) {
        if (given) return std::string("--skimmer hears the audio as it comes: no ") + name;
    }
    // From here `s` is filled in while checks are still to come. That does no harm on a refusal,
    // because parse then drops the whole RunSettings.
    launcher::SkimmerRun& k = s.skimmer;
    k.on = true;
    if (!o.dial.empty() && !o.rig.empty()) return "--dial and --rig both give the dial's frequency; use one";
    if (!o.dial.empty()) {
        // hertzOrAuto is used here only for its number and range check, with the bounds in kHz. It
        // would turn "auto" into 0, a valid dial frequency, so that word is ruled out first and
        // refused like any other bad value.
        const std::optional<double> dial = o.dial == "auto" ? std::nullopt : hertzOrAuto(o.dial, 0, 1e7);
        if (!dial) return "--dial: '" + o.dial + "' is not a frequency in kHz from 0 to 10000000";
        k.dialKHz = *dial;
    }
    if (!o.spots.empty()) {
        static const std::regex form(R"(tcp:(?:([0-9.]+):)?([0-9]{1,5}))");
        std::smatch m;
        const bool matched = std::regex_match(o.spots, m, form);
        const int port = matched ? std::stoi(m[2]) : 0;
        if (port < 1 || port > 65535)
            return "--spots: '" + o.spots + "' is not tcp:PORT or tcp:ADDRESS:PORT (port 1 to 65535)";
        k.spotsAddress = m[1].matched ? std::string(m[1]) : std::string("127.0.0.1");
        k.spotsPort = port;
    }
    // A recording is heard as if it were on the air now, unless its start is given.
    k.startUtcSeconds = o.startTimeGiven ? double(*parseStartTime(o.startTime)) : double(std::time(nullptr) % 86400);
    return {};
}

// left 1, right 2, a number from 1 to 64 (libsndfile's limit on channels is far above any card's),
// or 0 when none is given.
std::optional<int> audioChannel(const std::string& text) {
    // Zero cannot be typed, as the pattern below needs a first digit from 1 to 9, so it is free to
    // mean that no channel was chosen.
    if (text.empty()) return 0;
    if (text == "left") return 1;
    if (text == "right") return 2;
    // One or two digits without a leading zero: "0", "07" and "100" fail the pattern, while "65"
    // matches it and is refused by the limit. The pattern is tested first, so std::stoi sees
    // nothing but digits.
    static const std::regex number("[1-9][0-9]?");
    if (!std::regex_match(text, number) || std::stoi(text) > 64) return std::nullopt;
    return std::stoi(text);
}

// CLI11 has already limited typed names to these three, so what falls through to Choose is the
// empty default.
Display displayNamed(const std::string& name) {
    if (name == "window") return Display::Window;
    if (name == "terminal") return Display::Terminal;
    if (name == "none") return Display::None;
    return Display::Choose;
}

// The options that go together, the values CLI11 cannot check, and the defaults. Returns the
// refusal, or "" with `s` filled in.
std::string settle(const Options& o, RunSettings& s, const CLI::App& app) {
    // app.count tells whether an option was typed, whatever its value, so even --display=none is
    // refused beside --decode.
    if (!o.decode.empty()) {
        for (const char* alone : {"--script", "--audio-in", "--signal", "--text-out", "--cwdaemon", "--display"})
            if (app.count(alone) > 0) return std::string("--decode runs on its own; it does not go with ") + alone;
    }
    // Taken from the option's presence and not from the address, which is empty when --cwdaemon
    // stands alone.
    s.cwdaemon = app.count("--cwdaemon") > 0;
    if (o.cwdaemonExit && !s.cwdaemon) return "--cwdaemon-exit goes with --cwdaemon";
    // Both options depend on --rig; when both ask for the rig, the refusal names --ptt.
    if ((o.ptt == "rig" || o.key == "rig") && o.rig.empty())
        return std::string("--") + (o.ptt == "rig" ? "ptt" : "key") + "=rig needs --rig";
    if (!o.keyAudio.empty() && o.virtualTime) return "--key-audio plays in real time only; drop --virtual-time";
    s.cwdaemonAddress = o.cwdaemonAddress;
    s.cwdaemonExit = o.cwdaemonExit;
    s.textOut = o.textOut;
    s.decode = o.decode;
    s.rig = o.rig;
    // The order matters: push-to-talk first, then the keying.
    s.rigUse = {o.ptt == "rig", o.key == "rig"};
    s.keyAudio = o.keyAudio;
    s.keyAudioPitch = o.keyAudioPitch;
    s.keyAudioLevel = o.keyAudioLevel;
    s.sidetonePitch = o.sidetonePitch;
    s.sidetoneVolume = o.sidetoneVolume;
    s.pttLeadMs = o.pttLeadMs;
    if (!o.speakerDevice.empty() && (o.speaker == "pcspkr" || o.speaker == "none"))
        return "--speaker-device plays on a sound device; it does not go with --speaker=" + o.speaker;
    // Checked even when the run will follow the wall clock. Both the machine's start time further
    // down and settleSkimmer dereference a parsed start time without testing it, and rely on this
    // check.
    const std::optional<int> start = parseStartTime(o.startTime);
    if (!start) return "--start-time: '" + o.startTime + "' is not a time HH:MM:SS";
    // Checked whether or not --audio-in is given, so that a wrong value is never kept quietly.
    const std::optional<double> tone = hertzOrAuto(o.tone, 100, 3000);
    if (!tone) return "--tone: '" + o.tone + "' is not auto or a frequency from 100 to 3000 Hz";
    const std::optional<double> bandwidth = hertzOrAuto(o.audioBandwidth, 5, 500);
    if (!bandwidth) return "--audio-bandwidth: '" + o.audioBandwidth + "' is not auto or a bandwidth from 5 to 500 Hz";
    const std::optional<int> channel = audioChannel(o.audioChannel);
    if (!channel) return "--audio-channel: '" + o.audioChannel + "' is not left, right or a channel from 1 to 64";
    // One clash is named, the first in the order below. --display=none is let through, since the
    // demonstration has no screen anyway.
    if (o.demo) {
        // The demonstration is a headless run of its own script, in a folder of its own.
        const char* clash = !o.script.empty()                          ? "--script"
                            : !o.display.empty() && o.display != "none"   ? "--display"
                            : !o.folder.empty()                           ? "--folder"
                            : !o.signal.empty() || !o.audioIn.empty()     ? "a received signal"
                                                                          : nullptr;
        if (clash)
            return std::string("--demo plays its own script in a folder of its own; it does not go with ") + clash;
    }
    s.demo = o.demo;
    s.folder = o.folder;
    s.script = o.script;
    // The answer comes from `s`, not from `o`, so the demo, script and decode fields are stored
    // before this call. The display, the port devices, the speaker and the refusals below all
    // depend on it.
    const bool scripted = s.scripted();
    // A decoding run is a scripted run in virtual time, with the recording as its audio input
    // and the speed followed.
    const bool virtualTime = o.virtualTime || !o.decode.empty();
    // A scripted run has no one at a keyboard to look at a window.
    s.display = scripted && o.display.empty() ? Display::None : displayNamed(o.display);
    // Its place is fixed from both sides: after the check of --start-time, whose text
    // settleSkimmer parses again and dereferences, and before the next test, which reads
    // s.skimmer.on.
    if (const std::string refusal = settleSkimmer(o, s); !refusal.empty()) return refusal;
    // The skimmer alone needs no keyboard.
    if (s.display == Display::None && !scripted && !s.skimmer.on)
        return "--display=none needs --script (there is no keyboard without a window)";
    // The local virtualTime is also true for --decode, but not for --demo, which is added only
    // where the machine is configured.
    if (virtualTime && !scripted)
        return "--virtual-time needs --script (without one, nothing would ever arrive)";
    if (!o.audioIn.empty()) {
        // Only one source can feed the receiver, so the two are refused together instead of one
        // quietly winning.
        if (!o.signal.empty()) return "--audio-in and --signal both give the received signal; use one";
        s.audioIn = o.audioIn;
        // Zero means auto here and in the bandwidth; the least values that can be typed are 100 Hz
        // and 5 Hz.
        s.toneHz = *tone;
        s.audioBandwidthHz = *bandwidth;
    }
    s.audioChannel = *channel;

    platform::MachineConfig& m = s.machine;
    m.video = o.video == "cga" ? platform::VideoAdapter::Cga : platform::VideoAdapter::Ega;
    m.virtualTime = virtualTime || o.demo;
    // The sense is turned round: the port lines are held back unless --verbose asks for them.
    m.holdPortLines = !o.verbose;
    // The recording takes the place of the audio input. It cannot overwrite a typed --audio-in,
    // which was refused beside --decode at the top.
    if (!o.decode.empty()) s.audioIn = o.decode;
    m.startTimeSeconds = *start;
    // Scripted runs touch no hardware unless told to. Otherwise each port takes the PC's own
    // device; one that is absent or may not be opened is said so once and left unconnected.
    auto device = [&](const std::string& given, const char* fallback) {
        // A typed device wins in every kind of run. With --script and --com1=/dev/ttyUSB0, com1 is
        // that device and the other three ports are "none"; without a script the other three would
        // be /dev/ttyS1, /dev/parport0 and /dev/parport1.
        if (!given.empty()) return given;
        return scripted ? std::string("none") : std::string(fallback);
    };
    m.com1 = device(o.com1, "/dev/ttyS0");
    m.com2 = device(o.com2, "/dev/ttyS1");
    m.lpt1 = device(o.lpt1, "/dev/parport0");
    m.lpt2 = device(o.lpt2, "/dev/parport1");
    // A sound device named on the command line is wanted, in a scripted run too.
    m.speaker = scripted && o.speaker == "auto" && o.speakerDevice.empty() ? "none" : o.speaker;
    m.audioOut = o.audioOut;
    m.portLogFile = o.portLog;
    s.signal = o.signal;
    s.snapshot = o.snapshot;
    s.screenshot = o.screenshot;
    s.speakerDevice = o.speakerDevice;
    // Decoding a recording follows the sender's speed without --track-speed, as no operator is
    // there to set the unit.
    s.trackSpeed = o.trackSpeed || !o.decode.empty();
    return {};
}

}  // namespace

// Gives seconds since midnight, from 0 to 86399: "01:02:03" is 3600 + 120 + 3 = 3723. The whole
// text must match with two digits in each field, so "1:02:03" gives nullopt, and so does
// "24:00:00", which matches but fails the range test.
std::optional<int> parseStartTime(const std::string& text) {
    std::smatch m;
    static const std::regex form(R"(([0-9]{2}):([0-9]{2}):([0-9]{2}))");
    if (!std::regex_match(text, m, form)) return std::nullopt;
    const int h = std::stoi(m[1]), mi = std::stoi(m[2]), s = std::stoi(m[3]);
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    return h * 3600 + mi * 60 + s;
}

// Returns 0 for "auto", the number if it lies from `lo` to `hi` inclusive, or nullopt. Where the
// caller must tell auto from a typed value, `lo` has to be above 0, as it is for the tone and the
// bandwidth.
std::optional<double> hertzOrAuto(const std::string& text, double lo, double hi) {
    if (text == "auto") return 0.0;
    try {
        size_t used = 0;
        // std::stod stops at the first character it cannot use: "700Hz" gives 700 with `used` at 3
        // of 5 characters, so comparing with the size refuses it. Text that does not start with a
        // number, or is too large for a double, throws and ends as nullopt as well. A NaN fails
        // both range comparisons.
        const double v = std::stod(text, &used);
        if (used == text.size() && v >= lo && v <= hi) return v;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The result carries either settings, for a run or a listing, or an exit status, for help, version
// and errors. Text goes only to the two streams passed in.
Parsed parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Options o;
    CLI::App app{"DIDAH, a Morse-code (CW) station: receives, decodes, keys and records Morse.\n"
                 "It works in the current directory: DIDAH.CFG, DIDAH.BCN, the files it writes.",
                 "didah"};
    describeOptions(app, o);
    Parsed parsed;
    try {
        app.parse(argc, argv);
        // The count is known only once app.parse has returned, and settleSkimmer needs it to
        // choose between the typed start time and the present time of day.
        o.startTimeGiven = app.count("--start-time") > 0;
    } catch (const CLI::CallForHelp& e) {
        // The help and version exceptions derive from CLI::ParseError, so their handlers must come
        // before the general one; otherwise --help would end as an error with status 2. app.exit
        // prints the text and returns the status.
        parsed.exitStatus = app.exit(e, out, err);
        return parsed;
    } catch (const CLI::CallForVersion& e) {
        parsed.exitStatus = app.exit(e, out, err);
        return parsed;
    } catch (const CLI::ParseError& e) {
        // Written here rather than through app.exit, so that CLI11's errors and settle's refusals
        // look alike and share status 2.
        err << "didah: " << e.what() << "\n";
        parsed.exitStatus = 2;
        return parsed;
    }

    RunSettings settings;
    // A listing answers its question whatever else the command line says.
    if (o.audioIn == "list") settings.listing = Listing::AudioInputs;
    else if (o.speakerDevice == "list") settings.listing = Listing::SpeakerDevices;
    // Leaving before settle means that options which clash do not stop a listing, though a value
    // that fails its own CLI11 check already has. The other settings keep their defaults. If both
    // options say list, the audio inputs are the ones listed.
    if (settings.listing != Listing::None) {
        parsed.settings = std::move(settings);
        return parsed;
    }
    // On a refusal the half-filled settings are left behind and only the status is returned.
    if (const std::string refusal = settle(o, settings, app); !refusal.empty()) {
        err << "didah: " << refusal << "\n";
        parsed.exitStatus = 2;
        return parsed;
    }
    parsed.settings = std::move(settings);
    return parsed;
}

}  // namespace command_line
