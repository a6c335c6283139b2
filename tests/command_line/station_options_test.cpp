// The options for the programs and equipment beside the station, read into the settings of a
// run: what each sets, what goes together, and the one line that refuses the rest.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

// The outcome of one parse. Only standard error is kept, as no test here looks at standard output.
struct Reading {
    command_line::Parsed parsed;
    std::string err;
};

// Splits at blanks, so no value can contain one. `words` is filled before the pointers are taken,
// because growing it afterwards could leave them dangling.
Reading read(const std::string& args) {
    std::vector<std::string> words{"didah"};
    std::istringstream in(args);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    std::ostringstream out, err;
    // Initialisers in braces are evaluated from left to right, so the parse has already written
    // its message when err.str() is read. Passed as arguments of an ordinary function call, the
    // two would have no fixed order.
    Reading r{command_line::parse(static_cast<int>(argv.size()), argv.data(), out, err), err.str()};
    return r;
}

// Lists the settings as words with a blank on both sides, so that a case can search for a complete
// field. The display is reduced to "none" or "other", the only difference these cases need.
std::string describe(const launcher::RunSettings& s) {
    std::ostringstream d;
    d << " cwdaemon=" << s.cwdaemon << " address=" << s.cwdaemonAddress << " exit=" << s.cwdaemonExit
      << " text-out=" << s.textOut << " decode=" << s.decode << " audio-in=" << s.audioIn
      << " virtual=" << s.machine.virtualTime << " track=" << s.trackSpeed
      << " display=" << (s.display == launcher::Display::None ? "none" : "other") << " rig=" << s.rig
      << " ptt-rig=" << s.rigUse.ptt << " key-rig=" << s.rigUse.key << " key-audio=" << s.keyAudio
      << " key-pitch=" << s.keyAudioPitch << " key-level=" << s.keyAudioLevel << " pitch=" << s.sidetonePitch
      << " volume=" << s.sidetoneVolume << " lead=" << s.pttLeadMs << " ";
    return d.str();
}

}  // namespace

TEST(CommandLineStation, OptionsAndTheirDefaults) {
    // Only the listed fields are compared. The row for --decode shows one option setting four
    // further fields, and "--rig=1" shows that naming a rig does not by itself hand it the
    // transmit switching: that takes --ptt=rig.
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        // None of them without being asked for.
        {"", {"cwdaemon=0", "text-out=", "decode=", "rig=", "ptt-rig=0", "key-rig=0", "key-audio=", "pitch=0",
              "volume=100", "lead=0", "key-level=50"}},
        {"--cwdaemon", {"cwdaemon=1", "address=", "exit=0"}},
        {"--cwdaemon=6790 --cwdaemon-exit", {"cwdaemon=1", "address=6790", "exit=1"}},
        {"--cwdaemon=0.0.0.0:6789", {"address=0.0.0.0:6789"}},
        {"--text-out=-", {"text-out=-"}},
        // A decoding run: its own script in virtual time, the recording heard, the speed followed.
        {"--decode=rec.wav", {"decode=rec.wav", "audio-in=rec.wav", "virtual=1", "track=1", "display=none"}},
        {"--rig=2,localhost:4532 --ptt=rig --key=rig", {"rig=2,localhost:4532", "ptt-rig=1", "key-rig=1"}},
        {"--rig=1", {"rig=1", "ptt-rig=0"}},
        {"--key-audio=default --key-audio-pitch=650 --key-audio-level=30",
         {"key-audio=default", "key-pitch=650", "key-level=30"}},
        {"--sidetone-pitch=600 --sidetone-volume=0 --ptt-lead=40", {"pitch=600", "volume=0", "lead=40"}},
    };
    for (const auto& [args, fields] : cases) {
        const Reading r = read(args);
        // Stops the test before the settings are dereferenced, and prints the parser's reason for
        // the refusal.
        ASSERT_TRUE(r.parsed.settings) << args << " -> " << r.err;
        const std::string d = describe(*r.parsed.settings);
        // With its blanks, "lead=0" cannot match "lead=40", and "address=" is found only when no
        // address was given.
        for (const char* f : fields) EXPECT_NE(d.find(std::string(" ") + f + " "), std::string::npos) << args << ": " << f << " in\n" << d;
    }
}

// Some rows refuse a value by itself, such as a volume of 101 where 100 is the limit. Others
// refuse options that are valid alone but lack a partner, like --ptt=rig without --rig, or exclude
// each other, like --decode and --script.
TEST(CommandLineStation, WhatDoesNotGoTogetherIsRefusedWithOneLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"--cwdaemon=70000", "didah: --cwdaemon: '70000' is not a port number from 1 to 65535\n"},
        {"--cwdaemon=example.org:6789", "didah: --cwdaemon: 'example.org' is not a numeric IPv4 or IPv6 address\n"},
        {"--cwdaemon-exit", "didah: --cwdaemon-exit goes with --cwdaemon\n"},
        {"--ptt=rig", "didah: --ptt=rig needs --rig\n"},
        {"--key=rig", "didah: --key=rig needs --rig\n"},
        {"--rig=ic7300", "didah: --rig: 'ic7300' is not a hamlib model number (rigctl -l lists them)\n"},
        {"--rig=3073,", "didah: --rig: the device after the comma is empty\n"},
        {"--script=s --virtual-time --key-audio=default", "didah: --key-audio plays in real time only; drop --virtual-time\n"},
        {"--decode=rec.wav --script=s", "didah: --decode runs on its own; it does not go with --script\n"},
        {"--decode=rec.wav --text-out=-", "didah: --decode runs on its own; it does not go with --text-out\n"},
        {"--sidetone-volume=101", "didah: --sidetone-volume: Value 101 not in range 0 to 100\n"},
        {"--ptt-lead=-5", "didah: --ptt-lead: Value -5 not in range 0 to 1000\n"},
    };
    for (const auto& [args, says] : cases) {
        const Reading r = read(args);
        EXPECT_FALSE(r.parsed.settings) << args;
        EXPECT_EQ(r.parsed.exitStatus, 2) << args;
        // Equality holds the parser to exactly one line, even when the text comes from a general
        // range check, as for --ptt-lead.
        EXPECT_EQ(r.err, says) << args;
    }
}
