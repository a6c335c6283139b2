// The command line as a user meets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "support/test_support.h"

using testsupport::runDidah;
using testsupport::TempDir;

TEST(CommandLine, WrongOptionsAreRefusedWithOneLineAndStatus2) {
    TempDir dir;
    // A readable script, so that in the cases naming it the option under test is the one thing
    // wrong. The missing.script case leaves its file unwritten on purpose.
    dir.write("ok.script", "key Esc\n");
    // Each command line is paired with the piece of it the message must quote. For a bad
    // sub-option that is the part after the comma, or only its value: "dsr" from "invert=dsr", but
    // "speed=9600" whole.
    const std::pair<const char*, const char*> cases[] = {
        {"--frobnicate", "frobnicate"},
        {"--display=holographic --script=ok.script", "holographic"},
        {"--video=vga --script=ok.script", "vga"},
        {"--speaker=kazoo --script=ok.script", "kazoo"},
        {"--display=none --virtual-time --start-time=25:00:00 --script=ok.script", "25:00:00"},
        {"--display=none --virtual-time --script=missing.script", "missing.script"},
        {"--display=none --script=ok.script --com1=/dev/ttyUSB0,invert=dsr", "dsr"},
        {"--display=none --script=ok.script --lpt2=/dev/parport1,invert=pin9", "pin9"},
        {"--display=none --script=ok.script --com2=/dev/ttyS1,speed=9600", "speed=9600"},
    };
    for (const auto& [args, named] : cases) {
        std::string out;
        // EXPECT rather than ASSERT, so one failing case does not hide the ones after it; the
        // arguments are printed to tell them apart.
        EXPECT_EQ(runDidah(dir.path(), args, &out), 2) << args;
        EXPECT_NE(out.find(named), std::string::npos) << args << " -> " << out;
        // Exactly one newline: a usage text after the message, or a message without its line end,
        // would fail here.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << args << " -> " << out;
    }
}

TEST(CommandLine, UnreadableScriptLineNamesItsNumber) {
    TempDir dir;
    dir.write("bad.script", "# fine\nkey Space\nwait soon\n");
    std::string out;
    EXPECT_EQ(runDidah(dir.path(), "--display=none --virtual-time --script=bad.script", &out), 2);
    EXPECT_NE(out.find("line 3"), std::string::npos) << out;
}

TEST(CommandLine, UnreadableSignalIsRefused) {
    TempDir dir;
    dir.write("ok.script", "key Esc\n");
    dir.write("bad.cwe", " 12 -5 70000 ");
    std::string out;
    EXPECT_EQ(runDidah(dir.path(), "--display=none --virtual-time --script=ok.script --signal=bad.cwe", &out), 2);
    // 70000 is the last of the three values, so a message that named only 12 or -5 would fail.
    EXPECT_NE(out.find("70000"), std::string::npos) << out;
}

TEST(CommandLine, VersionAndHelp) {
    TempDir dir;
    std::string out;
    EXPECT_EQ(runDidah(dir.path(), "--version", &out), 0);
    EXPECT_NE(out.find("didah 2.0"), std::string::npos);
    EXPECT_EQ(runDidah(dir.path(), "--help", &out), 0);
    EXPECT_NE(out.find("--virtual-time"), std::string::npos);
}

TEST(CommandLine, SnapshotAtTheEndOfAScriptedRun) {
    TempDir dir;
    // The title waits for a key; the script ends before anyone presses it.
    dir.write("title.script", "wait 100\n");
    EXPECT_EQ(runDidah(dir.path(), "--display=none --virtual-time --script=title.script --snapshot=end.txt"), 0);
    std::string snap = dir.read("end.txt");
    // Compares the whole first line of the snapshot, so a missing or empty file fails here as
    // well.
    EXPECT_EQ(snap.substr(0, snap.find('\n')), "mode EGA cursor 9 60");
    // Searched for in the whole snapshot: the title's text is pinned, with the blank at each end,
    // but not its row.
    EXPECT_NE(snap.find(" DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE vs 2.0 del 21 5 97 "), std::string::npos);
}

// Every option with the form its value takes and, where it has one, its default; all of it fits
// an 80-column terminal.
TEST(CommandLine, HelpGivesEachOptionsFormAndDefault) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(runDidah(dir.path(), "--help", &out), 0);
    // The form must equal the entry's first word exactly, so it can hold no blank; the default
    // need only occur somewhere in the description. A new option is checked once it has a row
    // here.
    const std::pair<const char*, const char*> cases[] = {
        {"--display=window|terminal|none", "default: the window when a display"},
        {"--video=ega|cga", "default: ega"},
        {"--com1=DEV[,invert=LINES]", "default: /dev/ttyS0"},
        {"--com2=DEV[,invert=LINES]", "default: /dev/ttyS1"},
        {"--lpt1=DEV[,invert=PINS]", "default: /dev/parport0"},
        {"--lpt2=DEV[,invert=PINS]", "default: /dev/parport1"},
        {"--speaker=auto|sound|pcspkr|none", "default: auto"},
        {"--speaker-device=NAME", "default: the desktop's"},
        {"--script=FILE", "default: none"},
        {"--virtual-time", "default: off"},
        {"--start-time=HH:MM:SS", "default: 12:00:00"},
        {"--signal=FILE", "default: none"},
        {"--port-log=FILE", "default: none"},
        {"--snapshot=FILE", "default: none"},
        {"--screenshot=FILE", "default: none"},
        {"--audio-out=FILE", "default: none"},
        {"--audio-in=SOURCE", "default: none"},
        {"--tone=HZ|auto", "default: auto"},
        {"--audio-bandwidth=HZ|auto", "default: auto"},
        {"--audio-channel=left|right|N", "default: left"},
        {"--track-speed", "default: off"},
    };
    // Each option's entry: its name and form, then its description over one or more lines.
    std::map<std::string, std::string> entries;
    std::string current;
    std::istringstream help(out);
    // rfind(x, 0) == 0 asks whether the line starts with x. Two blanks and a dash open an entry,
    // four blanks continue it, and anything else belongs to no entry.
    for (std::string l; std::getline(help, l);) {
        std::istringstream words(l);
        std::string w;
        if (l.rfind("  -", 0) == 0) {
            words >> current;
            entries[current];
        } else if (l.rfind("    ", 0) != 0) {
            // A heading or an empty line closes the entry, so that indented text further down is
            // not added to the last option.
            current.clear();
        }
        // Words are joined by single blanks whatever the wrapping: "default:" ending one line and
        // "ega" starting the next still read "default: ega".
        if (current.empty()) continue;
        while (words >> w) entries[current] += (entries[current].empty() ? "" : " ") + w;
    }
    for (const auto& [form, defaultText] : cases) {
        ASSERT_TRUE(entries.count(form)) << form << "\n" << out;
        // Indexing a map adds a missing key with an empty text; the count check before it stops
        // the test first and prints the whole help.
        EXPECT_NE(entries[form].find(defaultText), std::string::npos) << form << ": " << entries[form];
    }
    // A second stream, because the first has been read to its end.
    std::istringstream in(out);
    // Counts bytes, so a character outside ASCII weighs more than its one column; a line of
    // exactly 80 passes.
    for (std::string l; std::getline(in, l);) EXPECT_LE(l.size(), 80u) << l;
}
