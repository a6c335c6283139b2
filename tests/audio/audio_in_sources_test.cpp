// Where a recording comes from and which of its channels is heard: standard input, a named
// pipe, a stereo file whose signal is not on the left, and the streams and headers refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/receiver_run.h"
#include "support/cw_audio.h"
#include "transmitter/port_log_reader.h"

namespace {

using namespace receiver_e2e;

const std::string kMessage = "CQ DE DL1ABC K";

std::string receivedText(const Snapshot& s) {
    std::string all;
    for (int r = 12; r <= 23; ++r) all += s.text(r);
    return all;
}

const std::string kListen = "wait 400\nkey F2\nwait 100\ntype 12\nkey Enter\nwait 600000\n";

// A 16-bit WAV of `channels` channels, the signal on channel `on` (from 1; 0: on none), the
// others digitally silent.
std::string wavOf(const std::vector<float>& signal, int rate, int channels, int on) {
    std::string data;
    for (float s : signal) {
        for (int c = 1; c <= channels; ++c) {
            const auto v = int16_t(c == on ? std::lround(std::clamp(s, -1.0f, 1.0f) * 32767) : 0);
            data += char(v & 0xff);
            data += char((v >> 8) & 0xff);
        }
    }
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
    return "RIFF" + u32(uint32_t(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(uint32_t(channels)) +
           u32(uint32_t(rate)) + u32(uint32_t(rate) * 2u * uint32_t(channels)) + u16(uint32_t(2 * channels)) + u16(16) + "data" +
           u32(uint32_t(data.size())) + data;
}

class AudioInSources : public ReceiverRun {
protected:
    std::vector<float> signal() {
        cwaudio::Options o;
        o.text = "VVV VVV " + kMessage;
        o.wpm = 20;
        o.snrDb = 15;
        o.seed = 5;
        return cwaudio::generate(o).samples;
    }
    // The run's command line after the common part: what the shell gives it and the options.
    int runWith(const std::string& prefix, const std::string& options) {
        dir.write("run.script", "key Space\nkey 1\n" + kListen);
        return testsupport::runDidah(dir.path(),
                                     "--display=none --virtual-time --script=run.script --snapshot=end.txt " + options,
                                     &output, prefix);
    }
};

struct StreamCase {
    const char* name;
    int channels;
    const char* prefix;   // how the recording reaches the program
    const char* source;   // --audio-in's value
    const char* called;   // how the program names it
};

class AudioInStreams : public AudioInSources, public testing::WithParamInterface<StreamCase> {};

// A recording given through standard input or a named pipe is heard exactly as the same file
// is: the same screen and the same logs, and the run ends with the audio, not with the pipe.
TEST_P(AudioInStreams, HearTheRecordingAsTheFileIs) {
    const StreamCase& c = GetParam();
    dir.write("rec.wav", wavOf(signal(), 8000, c.channels, 1));
    ASSERT_EQ(runWith("", "--audio-in=rec.wav"), 0) << output;
    const std::string fileScreen = dir.read("end.txt"), fileText = dir.read("DATI0.CW"), fileElements = dir.read("DATI0.CWE");
    ASSERT_NE(receivedText(Snapshot(fileScreen)).find(kMessage), std::string::npos) << fileScreen;
    std::filesystem::remove(dir.path() + "/end.txt");

    ASSERT_EQ(runWith(c.prefix, std::string("--audio-in=") + c.source), 0) << output;
    EXPECT_EQ(dir.read("end.txt"), fileScreen);
    EXPECT_EQ(dir.read("DATI1.CW"), fileText);
    EXPECT_EQ(dir.read("DATI1.CWE"), fileElements);
    EXPECT_NE(output.find(std::string("didah: audio in: ") + c.called + " ("), std::string::npos) << output;
    EXPECT_NE(output.find(std::string("didah: audio in: ") + c.called + " played to its end; the line is idle\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("standard input was closed"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AudioInStreams,
    testing::Values(StreamCase{"pipe", 1, "cat rec.wav | ", "-", "standard input"},
                    StreamCase{"redirect", 1, "", "- < rec.wav", "standard input"},
                    StreamCase{"stereo_pipe", 2, "cat rec.wav | ", "-", "standard input"},
                    // The writer gives up after a minute should the program never open the pipe.
                    StreamCase{"fifo", 1, "mkfifo in.fifo && { timeout 60 cat rec.wav > in.fifo & } && ", "in.fifo",
                               "in.fifo"}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// A live stream whose writer pauses (a sound program that stalls, a network hiccup) in real time:
// the tick loop goes on without it, so "paris" is keyed through the pause and the run ends when
// its script does. Read in the tick loop, the program waited for the writer's next bytes with
// the key as it was, half a minute here (the timeout stops such a run).
TEST_F(AudioInSources, ALiveStreamThatPausesNeverHoldsUpTheStation) {
    dir.write("live.wav", wavOf(std::vector<float>(8000 * 3, 0.0f), 8000, 1, 0));
    // The header and one second, then half a minute of nothing.
    const std::string writer = "mkfifo in.fifo && { { head -c 16044 live.wav; sleep 30; tail -c +16045 live.wav; } > in.fifo 2>/dev/null & } && timeout 20 ";
    dir.write("run.script", "wait 100\nkey Space\nwait 100\nkey 1\nwait 500\nkey F6\nwait 50\nkey F2\ntype 12\n"
                            "key Enter\ntype paris@\nwait 6000\n");
    ASSERT_EQ(testsupport::runDidah(dir.path(), "--display=none --script=run.script --port-log=ports.log --audio-in=in.fifo",
                                    &output, writer),
              0)
        << output;
    std::vector<int64_t> runs;
    const auto ls = txtest::levels(txtest::parsePortLog(dir.read("ports.log")), "LPT", 0x01);
    size_t first = 0;
    while (first < ls.size() && ls[first].value != 0) ++first;
    for (size_t i = first; i + 1 < ls.size(); ++i) runs.push_back((ls[i].value == 0 ? 1 : -1) * (ls[i + 1].us - ls[i].us));
    const std::vector<int64_t> expected = txtest::parisRunsUs(12);
    ASSERT_GE(runs.size(), expected.size()) << dir.read("ports.log");
    runs.resize(expected.size());
    EXPECT_EQ(runs, expected);
    // The key is up at the end.
    EXPECT_EQ(ls.back().value, 0x01) << dir.read("ports.log");
}

// A stream that holds no audio is refused with what it held, never as an empty file; a stream
// whose length is unknown cannot be decoded by --decode, and standard input cannot be both the
// keyboard and the recording.
TEST_F(AudioInSources, StreamsThatCannotBeHeardAreRefusedWithTheirReason) {
    struct Case {
        std::string prefix, options, says;
    };
    for (const Case& c : {
             Case{": | ", "--audio-in=-", "didah: --audio-in=-: standard input closed before any audio came\n"},
             Case{"mkfifo e.fifo && { timeout 60 sh -c ': > e.fifo' & } && ", "--audio-in=e.fifo",
                  "didah: --audio-in=e.fifo: the pipe closed before any audio came\n"},
             Case{"echo CQ CQ DE DL1ABC | ", "--audio-in=-",
                  "didah: --audio-in=-: not an audio stream that can be read (Format not recognised.)\n"},
         }) {
        SCOPED_TRACE(c.prefix + c.options);
        EXPECT_EQ(runWith(c.prefix, c.options), 2);
        EXPECT_EQ(output, c.says);
        EXPECT_FALSE(exists("end.txt"));
    }
    dir.write("rec.wav", wavOf(signal(), 8000, 1, 1));
    std::string out;
    EXPECT_EQ(testsupport::runDidah(dir.path(), "--decode=-", &out, "cat rec.wav | "), 2);
    // After the line that says what it is.
    const std::string refusal = "didah: --decode: -: a stream has no length to decode for; give a file, or --audio-in with a script\n";
    EXPECT_EQ(out.substr(out.find('\n') + 1), refusal) << out;
    EXPECT_NE(out.find("standard input (WAV, 8000 Hz, a stream)"), std::string::npos) << out;
    // A file on standard input has its length.
    EXPECT_EQ(testsupport::runDidah(dir.path(), "--decode=- < rec.wav", &out), 0) << out;
    EXPECT_NE(out.find(kMessage), std::string::npos) << out;
    EXPECT_EQ(testsupport::runDidah(dir.path(), "--display=terminal --script=run.script --audio-in=- < rec.wav", &out), 2);
    EXPECT_EQ(out, "didah: --audio-in=- reads the recording from the terminal the program is drawn in; give it a file\n");
}

struct ChannelCase {
    const char* name;
    int channels;
    int on;               // the channel that carries the signal
    const char* option;   // --audio-channel, or "" for none
    bool decoded;
    const char* heard;    // the description's channel part
    const char* remark;   // the notice about a silent left channel, or "" for none
};

class AudioInChannels : public AudioInSources, public testing::WithParamInterface<ChannelCase> {};

// Without --audio-channel the left channel is heard, as ever; when it is silent and another is
// not, the operator is told which to ask for, and asking for it hears the signal.
TEST_P(AudioInChannels, TheChannelAskedForIsHeardAndASilentLeftIsTold) {
    const ChannelCase& c = GetParam();
    dir.write("rec.wav", wavOf(signal(), 8000, c.channels, c.on));
    std::string options = "--audio-in=rec.wav";
    if (*c.option) options += std::string(" --audio-channel=") + c.option;
    ASSERT_EQ(runWith("", options), 0) << output;
    const std::string got = receivedText(Snapshot(dir.read("end.txt")));
    if (c.decoded) {
        EXPECT_NE(got.find(kMessage), std::string::npos) << got;
    } else {
        EXPECT_EQ(got, "");
    }
    EXPECT_NE(output.find(std::to_string(c.channels) + " channels: " + c.heard + ", "), std::string::npos) << output;
    if (*c.remark) {
        EXPECT_NE(output.find(std::string("didah: audio in: rec.wav: ") + c.remark + "\n"), std::string::npos) << output;
    } else {
        EXPECT_EQ(output.find("silent"), std::string::npos) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioInChannels,
    testing::Values(
        ChannelCase{"right_unasked", 2, 2, "", false, "the left one",
                    "its left channel is silent and the right one is not; --audio-channel=right hears that one"},
        ChannelCase{"right_asked", 2, 2, "right", true, "the right one", ""},
        ChannelCase{"right_by_number", 2, 2, "2", true, "the right one", ""},
        ChannelCase{"left_with_silent_right", 2, 1, "", true, "the left one", ""},
        ChannelCase{"left_asked_while_silent", 2, 2, "left", false, "the left one", ""},
        ChannelCase{"third_unasked", 4, 3, "", false, "the left one",
                    "its left channel is silent and channel 3 is not; --audio-channel=3 hears that one"},
        ChannelCase{"third_asked", 4, 3, "3", true, "channel 3", ""},
        ChannelCase{"all_silent", 2, 0, "", false, "the left one", ""}),
    [](const testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

// A channel the recording does not have, a value that names none, a capture device (heard mixed
// to one) and a header whose rate no sound card records at stop the run with one line.
TEST_F(AudioInSources, ChannelsAndRatesThatCannotBeAreRefused) {
    const std::vector<float> s = signal();
    dir.write("mono.wav", wavOf(s, 8000, 1, 1));
    dir.write("stereo.wav", wavOf(s, 8000, 2, 1));
    dir.write("fast.wav", wavOf(std::vector<float>(s.begin(), s.begin() + 8000), 384000, 1, 1));
    dir.write("faster.wav", wavOf(std::vector<float>(s.begin(), s.begin() + 8000), 384001, 1, 1));
    dir.write("absurd.wav", wavOf(std::vector<float>(s.begin(), s.begin() + 8000), 2000000000, 1, 1));
    struct Case {
        std::string options, says;
    };
    for (const Case& c : {
             Case{"--audio-in=mono.wav --audio-channel=right",
                  "didah: --audio-in=mono.wav: it has one channel, and --audio-channel asks for the right one\n"},
             Case{"--audio-in=stereo.wav --audio-channel=3",
                  "didah: --audio-in=stereo.wav: it has 2 channels, and --audio-channel asks for channel 3\n"},
             Case{"--audio-in=stereo.wav --audio-channel=centre",
                  "didah: --audio-channel: 'centre' is not left, right or a channel from 1 to 64\n"},
             Case{"--audio-in=stereo.wav --audio-channel=0",
                  "didah: --audio-channel: '0' is not left, right or a channel from 1 to 64\n"},
             Case{"--audio-in=stereo.wav --audio-channel=65",
                  "didah: --audio-channel: '65' is not left, right or a channel from 1 to 64\n"},
             Case{"--audio-in=faster.wav",
                  "didah: --audio-in=faster.wav: its header gives a sample rate of 384001 Hz; no sound card records "
                  "above 384000 Hz (a damaged header?)\n"},
             Case{"--audio-in=absurd.wav",
                  "didah: --audio-in=absurd.wav: its header gives a sample rate of 2000000000 Hz; no sound card "
                  "records above 384000 Hz (a damaged header?)\n"},
         }) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(runWith("", c.options), 2);
        EXPECT_EQ(output, c.says);
        EXPECT_FALSE(exists("end.txt"));
    }
    // The highest rate there is is still heard.
    EXPECT_EQ(runWith("", "--audio-in=fast.wav"), 0) << output;
    EXPECT_NE(output.find("didah: audio in: fast.wav (WAV, 384000 Hz, 0.0 s)"), std::string::npos) << output;
}

}  // namespace
