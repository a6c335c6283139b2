// Receiving from audio recordings as the operator does: `--audio-in=FILE` in virtual time, the
// screen's text against what was sent, the input line of each mode, bad files and bad values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/receiver_run.h"
#include "support/cw_audio.h"

namespace {

using namespace receiver_e2e;

// Stations start an over with a few V's while the other side tunes in; the detector may spend
// them finding the tone, never the message after them.
const std::string kPreamble = "VVV VVV ";

// The received text of rows 12 to 23, each row without its trailing blanks, joined.
std::string receivedText(const Snapshot& s) {
    std::string all;
    for (int r = 12; r <= 23; ++r) all += s.text(r);
    return all;
}

// The script that sets the receive unit to the sender's dot with F2 and listens long enough
// for any file the tests write (the run ends at the file's end).
std::string listenAt(double wpm) {
    return "wait 400\nkey F2\nwait 100\ntype " + std::to_string(int(std::lround(240 / wpm))) +
           "\nkey Enter\nwait 600000\nsnapshot late.txt\n";
}

// Characters, not bytes: a V misheard in the preamble may come out as an accented letter.
size_t characters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

class AudioIn : public ReceiverRun {
protected:
    void writeAudio(const std::string& name, const cwaudio::Options& o, int channels = 1) {
        const cwaudio::Audio a = cwaudio::generate(o);
        std::string error;
        ASSERT_TRUE(cwaudio::writeAudio(dir.path() + "/" + name, a.samples, a.sampleRate, &error, channels)) << error;
    }
    void expectMessage(const std::string& message) {
        const std::string got = receivedText(*end);
        ASSERT_GE(got.size(), message.size()) << got;
        EXPECT_EQ(got.substr(got.size() - message.size()), message) << got;
        EXPECT_LE(characters(got.substr(0, got.size() - message.size())), kPreamble.size()) << got;
    }
};

struct FileCase {
    const char* name;
    int rate;
    double wpm;
    double snrDb;
    int channels;
    void (*extra)(cwaudio::Options&);
};

class AudioInFiles : public AudioIn, public testing::WithParamInterface<FileCase> {};

// Mode 1 hears the recording on DSR as the audio interface would: the text on the screen is the
// text that was sent, whatever the file's format, rate, channels, speed and troubles.
TEST_P(AudioInFiles, DecodeTheSentText) {
    const FileCase& c = GetParam();
    const std::string message = "CQ CQ DE DL1ABC DL1ABC PSE K";
    cwaudio::Options o;
    o.text = kPreamble + message;
    o.wpm = c.wpm;
    o.snrDb = c.snrDb;
    o.sampleRate = c.rate;
    o.seed = 3;
    if (c.extra) c.extra(o);
    writeAudio(c.name, o, c.channels);
    ASSERT_EQ(run('1', listenAt(c.wpm), {}, std::string("--audio-in=") + c.name), 0) << output;
    expectMessage(message);
    // The run ended with the file (and two seconds after it), not with the ten-minute script.
    EXPECT_FALSE(exists("late.txt"));
    EXPECT_NE(output.find("played to its end"), std::string::npos) << output;
}

// A tone over digital silence (a loopback of a keyed tone, an edited recording) has no noise to
// measure; loud or faint, fast or slow, every character is copied all the same.
TEST_F(AudioIn, ATextOverDigitalSilenceIsCopiedWhole) {
    const std::string message = "CQ DE IK1ABC IK1ABC K";
    for (const double amplitude : {0.03, 0.35}) {
        for (const double wpm : {12.0, 30.0}) {
            cwaudio::Options o;
            o.text = "VVV " + message;
            o.wpm = wpm;
            o.amplitude = amplitude;
            writeAudio("silent.wav", o);
            ASSERT_EQ(run('1', listenAt(wpm), {}, "--audio-in=silent.wav --tone=700"), 0) << output;
            expectMessage(message);
        }
    }
}

// The recording that ends the run ends it as any other ending does: what was decoded from it
// is saved, and standard error says where.
TEST_F(AudioIn, ARunEndedByItsRecordingSavesWhatWasDecoded) {
    const std::string message = "CQ DE DL1ABC K";
    cwaudio::Options o;
    o.text = kPreamble + message;
    writeAudio("rec.wav", o);
    ASSERT_EQ(run('1', listenAt(20), {}, "--audio-in=rec.wav"), 0) << output;
    EXPECT_NE(output.find("didah: the recording ended: the text log saved in DATI0.CW, the element log saved in "
                          "DATI0.CWE\n"),
              std::string::npos)
        << output;
    EXPECT_NE(dir.read("DATI0.CW").find(message), std::string::npos) << dir.read("DATI0.CW");
    EXPECT_NE(dir.read("DATI0.CWE"), "");
    EXPECT_EQ(dir.read("DATI0.CWE").find_first_not_of(" -0123456789"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, AudioInFiles,
    testing::Values(
        FileCase{"clean.wav", 8000, 20, 30, 1, nullptr},
        FileCase{"stereo.flac", 44100, 12, 0, 2, nullptr},
        FileCase{"fast.ogg", 48000, 30, 6, 1, nullptr},
        FileCase{"slow.wav", 11025, 8, -3, 1, nullptr},
        FileCase{"qsb.wav", 8000, 20, 10,
                 1, [](cwaudio::Options& o) { o.fadingHz = 0.2, o.fadingDb = 12; }},
        FileCase{"neighbour.wav", 22050, 20, 3, 1,
                 [](cwaudio::Options& o) {
                     o.secondText = "QRL? QRL? DE IK1ABC IK1ABC QRL? QRL? DE IK1ABC QRL?";
                     o.secondDb = -6;
                     o.secondWpm = 25;
                 }},
        FileCase{"drift.wav", 16000, 25, 3, 1, [](cwaudio::Options& o) { o.toneHz = 550, o.driftHz = 30; }},
        FileCase{"quiet.wav", 8000, 20, 6, 1, [](cwaudio::Options& o) { o.gain = 0.01; }},
        FileCase{"clipped.wav", 8000, 20, 10, 1, [](cwaudio::Options& o) { o.gain = 20; }}),
    [](const testing::TestParamInfo<FileCase>& info) {
        std::string n = info.param.name;
        return n.substr(0, n.find('.'));
    });

TEST_F(AudioIn, ShiftF2FindsTheSpeedOfTheRecording) {
    const std::string message = "CQ CQ DE DL1ABC DL1ABC PSE K";
    cwaudio::Options o;
    o.text = "VVV VVV VVV " + message;
    o.wpm = 16;
    o.snrDb = 6;
    writeAudio("rec.wav", o);
    ASSERT_EQ(run('1', "wait 400\nkey Shift+F2\nwait 600000\n", {}, "--audio-in=rec.wav"), 0) << output;
    // 16 WPM is a 75 ms dot, 15 ticks: the synchronisation takes the longest of five marks (a
    // dash of 45 ticks, give or take one) for three units and adds one.
    const int unit = std::stoi(end->text(1).substr(8, 3));
    EXPECT_GE(unit, 15) << end->text(1);
    EXPECT_LE(unit, 16) << end->text(1);
    const std::string got = receivedText(*end);
    ASSERT_GE(got.size(), message.size()) << got;
    EXPECT_EQ(got.substr(got.size() - message.size()), message) << got;
}

TEST_F(AudioIn, TheToneAndTheBandwidthMayBeGiven) {
    const std::string message = "TEST DE IK1ABC K";
    cwaudio::Options o;
    o.text = kPreamble + message;
    o.toneHz = 1800;  // above the search band: only a tone given on the command line finds it
    o.snrDb = 10;
    writeAudio("high.wav", o);
    ASSERT_EQ(run('1', listenAt(20), {}, "--audio-in=high.wav --tone=1800 --audio-bandwidth=20"), 0) << output;
    expectMessage(message);
    EXPECT_NE(output.find("tone 1800 Hz, filter 20 Hz wide"), std::string::npos) << output;

    ASSERT_EQ(run('1', listenAt(20), {}, "--audio-in=high.wav"), 0) << output;
    EXPECT_EQ(receivedText(*end), "");
}

TEST_F(AudioIn, TheSourceItsRateAndTheToneFoundAreReported) {
    cwaudio::Options o;
    o.text = kPreamble + "TEST";
    o.toneHz = 640;
    o.sampleRate = 44100;
    writeAudio("rec.flac", o, 2);
    ASSERT_EQ(run('1', listenAt(20), {}, "--audio-in=rec.flac"), 0) << output;
    EXPECT_NE(output.find("didah: audio in: rec.flac (FLAC, 44100 Hz, 2 channels: the left one, "),
              std::string::npos) << output;
    EXPECT_NE(output.find("tone auto (300-1500 Hz), filter matched to the speed\n"), std::string::npos) << output;
    EXPECT_NE(output.find("didah: audio in: tone found at 640 Hz\n"), std::string::npos) << output;
}

struct ModeCase {
    char mode;
    bool hears;
};

class AudioInModes : public AudioIn, public testing::WithParamInterface<ModeCase> {};

// The tone drives the input line of the chosen mode as a real interface would; the Alt key of
// mode 3 and the simulation of mode 5 have no line for it.
TEST_P(AudioInModes, TheToneDrivesTheLineOfTheMode) {
    const ModeCase& c = GetParam();
    const std::string message = "CQ DE IK1ABC 73";
    cwaudio::Options o;
    o.text = kPreamble + message;
    o.wpm = 12;  // the program's own unit at start (20 ticks): no F2 needed
    o.snrDb = 10;
    writeAudio("rec.wav", o);
    // A line read with the wrong polarity would turn the gaps into marks: the exact text shows
    // each mode reads its line the right way round.
    ASSERT_EQ(run(c.mode, c.hears ? "wait 600000\n" : "wait 8000\n", {}, "--audio-in=rec.wav"), 0) << output;
    if (c.hears) {
        expectMessage(message);
    } else if (c.mode == '3') {
        EXPECT_EQ(receivedText(*end), "");
    } else {
        EXPECT_EQ(receivedText(*end).substr(0, 7), "cq CQ D");  // the simulated signal, alone
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AudioInModes,
                         testing::Values(ModeCase{'1', true}, ModeCase{'2', true}, ModeCase{'4', true},
                                         ModeCase{'6', true}, ModeCase{'7', true}, ModeCase{'3', false},
                                         ModeCase{'5', false}),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return std::string("mode") + info.param.mode;
                         });

struct BadCase {
    const char* name;
    enum { Missing, File, Directory } kind;
    std::string contents;
    const char* says;
};

class AudioInBadFiles : public AudioIn, public testing::WithParamInterface<BadCase> {};

// A file that cannot be heard stops the run before it starts, with one line naming it.
TEST_P(AudioInBadFiles, OneLineNamingItAndExitStatusTwo) {
    const BadCase& c = GetParam();
    if (c.kind == BadCase::Directory) std::filesystem::create_directory(dir.path() + "/" + c.name);
    if (c.kind == BadCase::File) dir.write(c.name, c.contents);
    dir.write("run.script", "key Space\nkey 1\nwait 1000\n");
    const int status = testsupport::runDidah(
        dir.path(), std::string("--display=none --virtual-time --script=run.script --snapshot=end.txt --audio-in=") + c.name,
        &output);
    EXPECT_EQ(status, 2) << output;
    EXPECT_EQ(output, std::string("didah: --audio-in=") + c.name + ": " + c.says + "\n");
    EXPECT_FALSE(exists("end.txt"));
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Files, AudioInBadFiles,
    testing::Values(BadCase{"missing.wav", BadCase::Missing, "", "No such file or directory"},
                    BadCase{"empty.wav", BadCase::File, "", "the file is empty"},
                    BadCase{"text.wav", BadCase::File, "CQ CQ DE DL1ABC\n",
                            "not an audio file that can be read (Format not recognised.)"},
                    BadCase{"folder.wav", BadCase::Directory, "", "is a directory, not an audio file"},
                    // A WAV header that promises samples and holds none.
                    BadCase{"hollow.wav", BadCase::File,
                            "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\0\0\0\0"s,
                            "holds no audio"}),
    [](const testing::TestParamInfo<BadCase>& info) {
        std::string n = info.param.name;
        return n.substr(0, n.find('.'));
    });

TEST_F(AudioIn, BadValuesAndClashingOptionsAreRefused) {
    cwaudio::Options o;
    o.sampleRate = 6000;
    writeAudio("rec.wav", o);
    dir.write("run.script", "wait 100\n");
    dir.write("signal.cwe", "10 -10\r\n");
    struct Case {
        std::string args, says;
    };
    for (const Case& c : {
             Case{"--audio-in=rec.wav --tone=loud", "didah: --tone: 'loud' is not auto or a frequency from 100 to 3000 Hz\n"},
             Case{"--audio-in=rec.wav --tone=50", "didah: --tone: '50' is not auto or a frequency from 100 to 3000 Hz\n"},
             Case{"--audio-in=rec.wav --audio-bandwidth=1000",
                  "didah: --audio-bandwidth: '1000' is not auto or a bandwidth from 5 to 500 Hz\n"},
             Case{"--audio-in=rec.wav --signal=signal.cwe",
                  "didah: --audio-in and --signal both give the received signal; use one\n"},
             Case{"--audio-in=default",
                  "didah: --audio-in=default: a capture device runs in real time only; drop --virtual-time or give a file\n"},
             Case{"--audio-in=rec.wav --tone=2900", "didah: --audio-in=rec.wav: a tone of 2900 Hz is beyond what 6000 Hz audio holds\n"},
         }) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(testsupport::runDidah(dir.path(), "--display=none --virtual-time --script=run.script " + c.args, &out), 2);
        EXPECT_EQ(out, c.says);
    }
}

TEST_F(AudioIn, AMissingDeviceLeavesTheLineIdleAndTheProgramRuns) {
    // No PulseAudio server where this run looks: the device cannot be opened. Real time, briefly.
    dir.write("run.script", "key Space\nkey 1\nwait 600\n");
    std::string out;
    EXPECT_EQ(testsupport::runDidah(dir.path(), "--display=none --script=run.script --snapshot=end.txt --audio-in=default",
                                    &out, "env PULSE_SERVER=unix:" + dir.path() + "/no-such-socket "),
              0)
        << out;
    const size_t at = out.find("didah: audio in: cannot capture from default (");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find("); the line is idle\n", at), std::string::npos) << out;
    EXPECT_EQ(out.find("cannot capture", out.find('\n', at)), std::string::npos) << out;  // said once
    EXPECT_EQ(Snapshot(dir.read("end.txt")).text(1).substr(74, 5), "RICEZ");
}

// The first characters after the search: the audio it took to find the tone is heard after all,
// so a call with no preamble comes out whole.
TEST_F(AudioIn, TheFirstCharacterAfterTheToneIsFoundIsKept) {
    const std::string message = "CQ CQ DE DL1ABC K";
    for (uint64_t seed : {4, 5}) {
        SCOPED_TRACE(seed);
        cwaudio::Options o;
        o.text = message;
        o.snrDb = 10;
        o.seed = seed;
        writeAudio("cq.wav", o);
        ASSERT_EQ(run('1', listenAt(20), {}, "--audio-in=cq.wav"), 0) << output;
        EXPECT_EQ(receivedText(*end), message);
    }
}

// Characters lost, changed or added against the sent `message`, over its length, with whatever
// the text began with before it free (the preamble, partly heard or not).
double errorRate(const std::string& got, const std::string& message) {
    std::vector<size_t> row(got.size() + 1, 0), next(got.size() + 1);
    for (size_t i = 1; i <= message.size(); ++i) {
        next[0] = i;
        for (size_t j = 1; j <= got.size(); ++j)
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (message[i - 1] == got[j - 1] ? 0 : 1)});
        row.swap(next);
    }
    return double(row[got.size()]) / double(message.size());
}

struct BandCase {
    const char* name;
    double snrDb;
    double highestCer;  // over each of the seeds
    void (*set)(cwaudio::Options&);
    const char* options = "";
};

class AudioInBand : public AudioIn, public testing::WithParamInterface<BandCase> {};

// A real band's troubles, each through the whole program at 20 WPM unless said (the unit set with
// F2): the share of the QSO lost stays within what the detector copies now. The deep slow fade is
// still far from what a radio amateur would copy; flutter loses about a tenth.
TEST_P(AudioInBand, CopiesWithinItsBound) {
    const BandCase& c = GetParam();
    const std::string message =
        "CQ CQ DE IK1ABC IK1ABC K DL2XYZ DE IK1ABC GM OM TNX FER CALL UR RST 579 579 NAME PAOLO QTH TORINO HW? "
        "IK1ABC/P DE DL2XYZ R FB PAOLO 73 ES GL TU";
    for (uint64_t seed : {7, 8}) {
        SCOPED_TRACE(seed);
        cwaudio::Options o;
        o.text = kPreamble + message;
        o.snrDb = c.snrDb;
        o.amplitude = 0.03;
        o.leadSeconds = 3;
        o.seed = seed;
        c.set(o);
        writeAudio("band.wav", o);
        ASSERT_EQ(run('1', listenAt(o.wpm), {}, std::string("--audio-in=band.wav ") + c.options), 0) << output;
        const std::string got = receivedText(*end);
        const double cer = errorRate(got, message);
        EXPECT_LE(cer, c.highestCer) << cer << ": " << got;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AudioInBand,
    testing::Values(
        BandCase{"white", -3, 0.01, [](cwaudio::Options&) {}},
        // A weak steady signal, where the coherent detection counts.
        BandCase{"weak", -8, 0.03, [](cwaudio::Options&) {}},
        BandCase{"good", 12, 0.05, [](cwaudio::Options& o) { o.dopplerHz = 0.1, o.pathDelayMs = 0.5; }},
        BandCase{"moderate", 6, 0.10, [](cwaudio::Options& o) { o.dopplerHz = 0.5, o.pathDelayMs = 1; }},
        BandCase{"poor", 12, 0.05, [](cwaudio::Options& o) { o.dopplerHz = 1, o.pathDelayMs = 2; }},
        BandCase{"flutter", 12, 0.15, [](cwaudio::Options& o) { o.dopplerHz = 10, o.pathDelayMs = 2; }},
        BandCase{"qsb", 0, 0.55, [](cwaudio::Options& o) { o.fadingHz = 0.25, o.fadingDb = 15; }},
        BandCase{"qrn", -3, 0.02, [](cwaudio::Options& o) { o.qrnPerSecond = 5, o.qrnDb = 20; }},
        // A steady carrier 300 Hz above, 3 dB under the station, with the tone searched for.
        BandCase{"carrier", 10, 0.05, [](cwaudio::Options& o) { o.carrierOffsetHz = 300, o.carrierDb = -3; }},
        BandCase{"faster", 10, 0.08, [](cwaudio::Options& o) { o.wpm = 12, o.laterWpm = 24, o.laterAtSeconds = 40; },
                 "--track-speed"},
        BandCase{"slower", 10, 0.03, [](cwaudio::Options& o) { o.wpm = 24, o.laterWpm = 12, o.laterAtSeconds = 40; },
                 "--track-speed"}),
    [](const testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

}  // namespace
