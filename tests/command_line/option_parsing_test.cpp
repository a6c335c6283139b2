// The options read into the settings of a run, without running anything: the defaults that
// depend on other options, the values refused and the one line that says why.
#include "command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using launcher::Display;
using launcher::Listing;
using launcher::RunSettings;

// Holds what one call to read() produced: the result of the parse and the text written to each of
// the two streams. Keeping the streams apart lets a test check that a message went to the right
// one and that the other stayed empty.
struct Reading {
    command_line::Parsed parsed;
    std::string out, err;
};

// `args` split at blanks, after the program's name.
Reading read(const std::string& args) {
    // By convention argv[0] holds the program's name, so the words of `args` begin at argv[1].
    // With empty `args` this is the only word, which is how the first settings case reads the
    // plain defaults.
    std::vector<std::string> words{"didah"};
    std::istringstream in(args);
    // Extraction skips runs of blanks and knows no quotes, so a case cannot give an option a value
    // that contains a blank.
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<const char*> argv;
    // The pointers refer to the strings inside `words`, so the list has to be complete before this
    // loop. A later push_back could move the strings and leave the earlier pointers dangling.
    for (const std::string& w : words) argv.push_back(w.c_str());
    std::ostringstream out, err;
    Reading r;
    // The parser writes to the streams it is handed, so both texts can be compared afterwards.
    // They are copied into the result below because the streams end with this function.
    r.parsed = command_line::parse(static_cast<int>(argv.size()), argv.data(), out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Gives the words the cases use for a display. "choose" is what the settings hold when no
// --display was given; it is not a value the option accepts, as the refusal of "holographic" shows
// by listing only window, terminal and none.
const char* displayName(Display d) {
    switch (d) {
    case Display::Choose: return "choose";
    case Display::Window: return "window";
    case Display::Terminal: return "terminal";
    case Display::None: return "none";
    }
    // Reached only by a value that matches no enumerator. As the switch has no default label, a
    // compiler can warn when a new Display has no word here.
    return "?";
}

// Every field of the settings as " key=value" words, so that a case names only those it is about.
std::string describe(const RunSettings& s) {
    // Part of the settings sits in the machine's configuration and the rest in the run itself.
    // Both are flattened into one text, so a case need not know where a field lives.
    const platform::MachineConfig& m = s.machine;
    std::ostringstream d;
    // Each field has a blank before and after it, which the search in the test relies on: a field
    // added here must keep both. Flags print as 0 or 1, an unset text as nothing after the "=",
    // and an unset spots address with port 0 as "spots=:0". Numbers use the stream's default of
    // six significant digits, enough for 14000.5 but not for a case with one digit more.
    d << " display=" << displayName(s.display) << " video=" << (m.video == platform::VideoAdapter::Cga ? "cga" : "ega")
      << " com1=" << m.com1 << " com2=" << m.com2 << " lpt1=" << m.lpt1 << " lpt2=" << m.lpt2
      << " speaker=" << m.speaker << " speaker-device=" << s.speakerDevice << " virtual=" << m.virtualTime
      << " start=" << m.startTimeSeconds << " script=" << s.script << " signal=" << s.signal
      << " port-log=" << m.portLogFile << " audio-out=" << m.audioOut << " snapshot=" << s.snapshot
      << " screenshot=" << s.screenshot << " audio-in=" << s.audioIn << " tone=" << s.toneHz
      << " bandwidth=" << s.audioBandwidthHz << " track=" << s.trackSpeed << " skimmer=" << s.skimmer.on
      << " dial=" << s.skimmer.dialKHz << " spots=" << s.skimmer.spotsAddress << ":" << s.skimmer.spotsPort
      << " skimmed-from=" << s.skimmer.startUtcSeconds << " ";
    return d.str();
}

// One accepted command line and the fields it must lead to. Fields that are not listed go
// unchecked, so a case proves nothing about them.
struct SettingsCase {
    const char* args;
    std::vector<const char*> fields;  // "key=value" as describe() gives them
};

// Times are expected as seconds since midnight: 08:30:15 is 8*3600 + 30*60 + 15 = 30615, the
// default of 43200 is noon, and 23:59:59 gives 86399. With --skimmer the start time is also looked
// for in the skimmer's own field, where 23:59:30 is 86370.
TEST(CommandLineParse, SettingsAndTheDefaultsThatDependOnOtherOptions) {
    // Several rows differ in one option to pin a single dependency. With a script, --speaker=auto
    // ends as none, yet adding --speaker-device=USB to a script leaves auto in place. The tone
    // rows take both ends of each range, 100 and 3000 Hz and 5 and 500 Hz, so the limits
    // themselves are valid. A tone or bandwidth of 0 stands for auto, and also for a setting
    // dropped because there is no audio input.
    const SettingsCase cases[] = {
        // At the station: the PC's own ports, the tone wherever it can sound, a display chosen.
        {"", {"display=choose", "video=ega", "com1=/dev/ttyS0", "com2=/dev/ttyS1", "lpt1=/dev/parport0",
              "lpt2=/dev/parport1", "speaker=auto", "virtual=0", "start=43200", "audio-in=", "track=0"}},
        // A script touches no port and stays silent unless told, and needs no display.
        {"--script=s", {"display=none", "com1=none", "com2=none", "lpt1=none", "lpt2=none", "speaker=none",
                        "script=s"}},
        {"--script=s --com1=/dev/ttyUSB0,invert=dtr,rts --lpt2=/dev/parport1",
         {"com1=/dev/ttyUSB0,invert=dtr,rts", "com2=none", "lpt1=none", "lpt2=/dev/parport1"}},
        {"--com2=none", {"com1=/dev/ttyS0", "com2=none"}},
        {"--script=s --speaker=auto", {"speaker=none"}},
        {"--script=s --speaker=sound", {"speaker=sound"}},
        {"--script=s --speaker=pcspkr", {"speaker=pcspkr"}},
        // A sound device named on the command line is wanted, in a scripted run too.
        {"--script=s --speaker-device=USB", {"speaker=auto", "speaker-device=USB"}},
        {"--script=s --speaker=sound --speaker-device=USB", {"speaker=sound", "speaker-device=USB"}},
        {"--speaker=none", {"speaker=none"}},
        {"--script=s --display=window", {"display=window"}},
        {"--script=s --display=terminal", {"display=terminal"}},
        {"--display=terminal", {"display=terminal", "com1=/dev/ttyS0"}},
        {"--video=cga", {"video=cga"}},
        {"--script=s --virtual-time --start-time=08:30:15", {"virtual=1", "start=30615"}},
        {"--start-time=00:00:00", {"start=0", "virtual=0"}},
        {"--start-time=23:59:59", {"start=86399"}},
        {"--script=s --audio-in=rec.wav --tone=700 --audio-bandwidth=40",
         {"audio-in=rec.wav", "tone=700", "bandwidth=40"}},
        {"--script=s --audio-in=rec.wav --tone=100 --audio-bandwidth=5", {"tone=100", "bandwidth=5"}},
        {"--script=s --audio-in=rec.wav --tone=3000 --audio-bandwidth=500", {"tone=3000", "bandwidth=500"}},
        {"--script=s --audio-in=rec.wav --tone=auto --audio-bandwidth=auto", {"tone=0", "bandwidth=0"}},
        {"--audio-in=default --tone=612.5", {"audio-in=default", "tone=612.5"}},
        // Without an audio input the tone settings are checked but not used.
        {"--script=s --tone=700 --audio-bandwidth=40", {"audio-in=", "tone=0", "bandwidth=0"}},
        {"--script=s --signal=in.cwe --port-log=p.log --audio-out=a.wav --snapshot=e.snap --screenshot=e.png",
         {"signal=in.cwe", "port-log=p.log", "audio-out=a.wav", "snapshot=e.snap", "screenshot=e.png"}},
        {"--track-speed", {"track=1"}},
        // The skimmer needs no script for a screen of its own, and takes the telnet port on
        // this machine unless an address is given.
        {"--skimmer --audio-in=band.wav", {"skimmer=1", "display=choose", "dial=0", "spots=:0"}},
        {"--skimmer --audio-in=band.wav --display=none --dial=14000.5 --spots=tcp:7300 --start-time=23:59:30",
         {"skimmer=1", "display=none", "dial=14000.5", "spots=127.0.0.1:7300", "skimmed-from=86370"}},
        {"--skimmer --audio-in=default --spots=tcp:0.0.0.0:65535 --display=window",
         {"display=window", "spots=0.0.0.0:65535", "com1=/dev/ttyS0"}},
        {"--audio-in=rec.wav", {"skimmer=0"}},
    };
    for (const SettingsCase& c : cases) {
        const Reading r = read(c.args);
        // An ASSERT, because the settings are dereferenced below. It leaves the whole test at the
        // first refused case, so later rows are not tried; the message carries the parser's own
        // reason.
        ASSERT_TRUE(r.parsed.settings) << c.args << " -> " << r.err;
        // An accepted command line must also be a quiet one: a warning printed beside valid
        // settings would fail here.
        EXPECT_EQ(r.err, "") << c.args;
        // Guards against an ordinary run being mistaken for a request to list devices, which is
        // also returned as valid settings.
        EXPECT_EQ(r.parsed.settings->listing, Listing::None) << c.args;
        const std::string fields = describe(*r.parsed.settings);
        // The blanks put around `f` make this a match of the whole field. "tone=70" would not be
        // found in " tone=700 ", and "audio-in=" matches only when the value is empty, since
        // otherwise a character other than a blank follows the "=".
        for (const char* f : c.fields)
            EXPECT_NE(fields.find(std::string(" ") + f + " "), std::string::npos) << c.args << ": " << f << " in\n" << fields;
    }
}

// One refused command line with its message. The message is compared for equality, so a second
// line, a missing newline or a changed word fails the case.
struct RefusalCase {
    const char* args;
    const char* says;  // the whole of standard error
};

// Values just past a limit show where each range ends: 99 and 3000.5 for the tone, 4.9 and 501 for
// the bandwidth, 24:00:00, 12:60:00 and 12:00:60 for the time. Others check that the whole value
// is read, so "700Hz" and "12:00:00z" are refused instead of being cut at the first odd character.
TEST(CommandLineParse, AWrongOptionOrValueIsRefusedWithOneLineAndStatus2) {
    // Where two rules are broken the row also fixes which is reported. "--display=none
    // --virtual-time" gets the line about the display, not the one about virtual time. With
    // --skimmer the same pair gets the skimmer's line, because a skimmer may run without a display
    // and needs no script for it.
    const RefusalCase cases[] = {
        {"--frobnicate", "didah: The following argument was not expected: --frobnicate\n"},
        {"--script=s extra", "didah: The following argument was not expected: extra\n"},
        {"--display=holographic", "didah: --display: holographic not in {window,terminal,none}\n"},
        {"--video=vga", "didah: --video: vga not in {ega,cga}\n"},
        {"--speaker=kazoo", "didah: --speaker: kazoo not in {auto,sound,pcspkr,none}\n"},
        {"--com1=/dev/ttyUSB0,invert=dsr", "didah: --com1: 'dsr' is not a line of a serial port (dtr, rts, txd)\n"},
        {"--lpt2=/dev/parport1,invert=pin9", "didah: --lpt2: 'pin9' is not a line of a parallel port (pin2, pin3)\n"},
        {"--speaker=pcspkr --speaker-device=USB",
         "didah: --speaker-device plays on a sound device; it does not go with --speaker=pcspkr\n"},
        {"--script=s --speaker=none --speaker-device=USB",
         "didah: --speaker-device plays on a sound device; it does not go with --speaker=none\n"},
        {"--script=s --start-time=24:00:00", "didah: --start-time: '24:00:00' is not a time HH:MM:SS\n"},
        {"--script=s --start-time=12:60:00", "didah: --start-time: '12:60:00' is not a time HH:MM:SS\n"},
        {"--script=s --start-time=12:00:60", "didah: --start-time: '12:00:60' is not a time HH:MM:SS\n"},
        {"--script=s --start-time=1:02:03", "didah: --start-time: '1:02:03' is not a time HH:MM:SS\n"},
        {"--script=s --start-time=12:00:00z", "didah: --start-time: '12:00:00z' is not a time HH:MM:SS\n"},
        {"--virtual-time", "didah: --virtual-time needs --script (without one, nothing would ever arrive)\n"},
        {"--display=none", "didah: --display=none needs --script (there is no keyboard without a window)\n"},
        {"--display=none --virtual-time",
         "didah: --display=none needs --script (there is no keyboard without a window)\n"},
        {"--script=s --audio-in=rec.wav --tone=99",
         "didah: --tone: '99' is not auto or a frequency from 100 to 3000 Hz\n"},
        {"--script=s --audio-in=rec.wav --tone=3000.5",
         "didah: --tone: '3000.5' is not auto or a frequency from 100 to 3000 Hz\n"},
        {"--script=s --audio-in=rec.wav --tone=700Hz",
         "didah: --tone: '700Hz' is not auto or a frequency from 100 to 3000 Hz\n"},
        {"--script=s --audio-in=rec.wav --audio-bandwidth=4.9",
         "didah: --audio-bandwidth: '4.9' is not auto or a bandwidth from 5 to 500 Hz\n"},
        {"--script=s --audio-in=rec.wav --audio-bandwidth=501",
         "didah: --audio-bandwidth: '501' is not auto or a bandwidth from 5 to 500 Hz\n"},
        {"--script=s --audio-in=rec.wav --signal=in.cwe",
         "didah: --audio-in and --signal both give the received signal; use one\n"},
        {"--skimmer", "didah: --skimmer needs --audio-in (a capture device or an audio file)\n"},
        {"--skimmer --audio-in=a.wav --script=s", "didah: --skimmer hears the audio as it comes: no --script\n"},
        {"--skimmer --audio-in=a.wav --display=none --virtual-time",
         "didah: --skimmer hears the audio as it comes: no --virtual-time\n"},
        {"--skimmer --audio-in=a.wav --display=none --signal=in.cwe",
         "didah: --skimmer hears the audio as it comes: no --signal\n"},
        {"--skimmer --audio-in=a.wav --dial=abc", "didah: --dial: 'abc' is not a frequency in kHz from 0 to 10000000\n"},
        {"--skimmer --audio-in=a.wav --dial=-5", "didah: --dial: '-5' is not a frequency in kHz from 0 to 10000000\n"},
        {"--skimmer --audio-in=a.wav --dial=auto", "didah: --dial: 'auto' is not a frequency in kHz from 0 to 10000000\n"},
        {"--skimmer --audio-in=a.wav --spots=udp:7300",
         "didah: --spots: 'udp:7300' is not tcp:PORT or tcp:ADDRESS:PORT (port 1 to 65535)\n"},
        {"--skimmer --audio-in=a.wav --spots=tcp:70000",
         "didah: --spots: 'tcp:70000' is not tcp:PORT or tcp:ADDRESS:PORT (port 1 to 65535)\n"},
        {"--skimmer --audio-in=a.wav --spots=tcp:0",
         "didah: --spots: 'tcp:0' is not tcp:PORT or tcp:ADDRESS:PORT (port 1 to 65535)\n"},
        {"--skimmer --audio-in=a.wav --dial=14000 --rig=1",
         "didah: --dial and --rig both give the dial's frequency; use one\n"},
        {"--audio-in=a.wav --dial=14000", "didah: --dial and --spots go with --skimmer\n"},
        {"--spots=tcp:7300", "didah: --dial and --spots go with --skimmer\n"},
        // A wrong value is refused whether or not --audio-in would use it.
        {"--script=s --tone=abc", "didah: --tone: 'abc' is not auto or a frequency from 100 to 3000 Hz\n"},
        {"--tone=5000", "didah: --tone: '5000' is not auto or a frequency from 100 to 3000 Hz\n"},
        {"--script=s --audio-bandwidth=abc",
         "didah: --audio-bandwidth: 'abc' is not auto or a bandwidth from 5 to 500 Hz\n"},
        {"--demo --script=s",
         "didah: --demo plays its own script in a folder of its own; it does not go with --script\n"},
        {"--demo --display=window",
         "didah: --demo plays its own script in a folder of its own; it does not go with --display\n"},
        {"--demo --folder=~/cw",
         "didah: --demo plays its own script in a folder of its own; it does not go with --folder\n"},
    };
    for (const RefusalCase& c : cases) {
        const Reading r = read(c.args);
        // Absent settings are the sign that nothing is to be run. This is only an EXPECT, since
        // nothing below dereferences them, so the remaining checks and rows still run.
        EXPECT_FALSE(r.parsed.settings) << c.args;
        // Help and version leave the settings absent as well, so the status is what tells a
        // refusal (2) from an answered question (0).
        EXPECT_EQ(r.parsed.exitStatus, 2) << c.args;
        EXPECT_EQ(r.err, c.says) << c.args;
        // Nothing may reach standard output, so a script that captures it never takes an error for
        // a result.
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// A listing answers its question even where the rest of the command line would be refused.
TEST(CommandLineParse, ListingsComeBeforeTheRestOfTheChecks) {
    // Each row but the first two adds something that competes with the listing. "--speaker=none"
    // clashes with a speaker device and --virtual-time lacks its script; "loud" is no tone and
    // --signal clashes with --audio-in. When both lists are asked for, the audio inputs win.
    const std::pair<const char*, Listing> cases[] = {
        {"--audio-in=list", Listing::AudioInputs},
        {"--speaker-device=list", Listing::SpeakerDevices},
        {"--audio-in=list --speaker-device=list", Listing::AudioInputs},
        {"--speaker-device=list --speaker=none --virtual-time", Listing::SpeakerDevices},
        {"--audio-in=list --tone=loud --signal=in.cwe", Listing::AudioInputs},
    };
    for (const auto& [args, listing] : cases) {
        const Reading r = read(args);
        ASSERT_TRUE(r.parsed.settings) << args << " -> " << r.err;
        // The parser only records which list is wanted. It returns settings as for a run and
        // leaves the listing itself to its caller.
        EXPECT_EQ(r.parsed.settings->listing, listing) << args;
        EXPECT_EQ(r.err, "") << args;
    }
    // An option the program does not know is refused all the same.
    EXPECT_EQ(read("--audio-in=list --frobnicate").parsed.exitStatus, 2);
}

// Both answers are complete once the parser returns: no settings, status 0 and the text on
// standard output, where it can be piped.
TEST(CommandLineParse, HelpAndVersionGoToStandardOutputWithStatus0) {
    const Reading version = read("--version");
    EXPECT_FALSE(version.parsed.settings);
    EXPECT_EQ(version.parsed.exitStatus, 0);
    EXPECT_EQ(version.out, "didah 2.0\n");
    EXPECT_EQ(version.err, "");
    // The last form puts --help beside an option the program does not know. Help still wins there,
    // whereas a listing beside the same unknown option is refused.
    for (const char* args : {"--help", "-h", "--script=s --help --frobnicate"}) {
        const Reading help = read(args);
        EXPECT_FALSE(help.parsed.settings) << args;
        EXPECT_EQ(help.parsed.exitStatus, 0) << args;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // text begins with the title. The result is 0 on a match and npos otherwise.
        EXPECT_EQ(help.out.rfind("DIDAH, a Morse-code (CW) station", 0), 0u) << args << ": " << help.out;
        EXPECT_NE(help.out.find("--start-time=HH:MM:SS"), std::string::npos) << args;
        EXPECT_EQ(help.err, "") << args;
    }
}

// Reading the command line opens nothing: files it names are neither read nor created.
TEST(CommandLineParse, ReadingOpensNoFile) {
    testsupport::TempDir dir;
    // Names two files that would be read, the script and the signal, and four that would be
    // written.
    const Reading r = read("--script=missing.script --virtual-time --signal=missing.cwe --port-log=p.log "
                           "--audio-out=a.wav --snapshot=e.snap --screenshot=e.png");
    // Acceptance is part of the check: a missing input file is no reason for the parser to refuse
    // the command line.
    ASSERT_TRUE(r.parsed.settings) << r.err;
    EXPECT_EQ(r.parsed.settings->script, "missing.script");
    // The name given with --signal is kept as text in the settings. The machine's own signal stays
    // empty and its flag false, because loading it is left to a later step.
    EXPECT_TRUE(r.parsed.settings->machine.signal.empty());
    EXPECT_FALSE(r.parsed.settings->machine.hasSignal);
    // An output file created early, even an empty one, would show up as an entry in the directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
