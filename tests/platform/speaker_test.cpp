// Timer channel 2 and the speaker gate, and the WAV recording of the speaker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <vector>

#include "platform/devices/pc_speaker.h"
#include "platform/hosts/wav_file_speaker.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/test_support.h"
#include "support/waveform.h"

using namespace platform;

namespace {

// Stands in for a sound output by noting each tone change with its time instead of sounding it.
// closedAt starts at -1, which no test passes as a time, so any value from 0 up proves that close
// was called.
struct FakeSpeakerHost : SpeakerHost {
    struct Change {
        double hz;
        int64_t ns;
    };
    std::vector<Change> changes;
    int64_t closedAt = -1;
    bool* alive = nullptr;  // set false when the host is destroyed
    // The destructor writes through alive, so the flag it points to has to outlive the host.
    ~FakeSpeakerHost() override {
        if (alive) *alive = false;
    }
    void setTone(double hz, int64_t nowNs) override { changes.push_back({hz, nowNs}); }
    void close(int64_t nowNs) override { closedAt = nowNs; }
};

class Speaker : public ::testing::Test {
protected:
    // The raw pointer is taken before ownership moves into the PcSpeaker, so host can be read
    // while speaker exists and dangles after it. The vector is filled with push_back because an
    // initializer list would have to copy the unique_ptr.
    Speaker() {
        auto owned = std::make_unique<FakeSpeakerHost>();
        host = owned.get();
        std::vector<std::unique_ptr<SpeakerHost>> hosts;
        hosts.push_back(std::move(owned));
        speaker = std::make_unique<PcSpeaker>(std::move(hosts));
    }
    // Programs channel 2 as a PC program does: control word 0xB6 asks for the low byte and then
    // the high byte. A divisor of 1492 is 0x05D4, so 0xD4 goes out first and 0x05 second. The
    // three writes share one time.
    void program(uint16_t divisor, int64_t ns = 0) {
        speaker->write(0x43, 0xB6, ns);
        speaker->write(0x42, static_cast<uint8_t>(divisor & 0xFF), ns);
        speaker->write(0x42, static_cast<uint8_t>(divisor >> 8), ns);
    }
    // Bit 0 of port 0x61 is the gate of timer channel 2 and bit 1 lets the timer output through to
    // the speaker, so a tone needs both, as in 0x33.
    void gate(uint8_t value, int64_t ns = 0) { speaker->write(0x61, value, ns); }

    FakeSpeakerHost* host;
    std::unique_ptr<PcSpeaker> speaker;
};

}  // namespace

TEST_F(Speaker, SoundsAtTheTimerFrequencyWhileBothGateBitsAreSet) {
    program(1492);
    EXPECT_EQ(speaker->frequencyHz(), 0);
    EXPECT_TRUE(host->changes.empty()) << "programming the timer alone makes no sound";
    gate(0x33, 5'000'000);
    EXPECT_NEAR(speaker->frequencyHz(), 799.72, 0.01);
    // 0x31 keeps bit 0 but clears bit 1, which is enough to stop the tone.
    gate(0x31, 7'000'000);  // speaker data off
    // 0x32 has the other bit alone. The speaker is already silent, so this write must not reach
    // the host as a second silence.
    gate(0x32, 8'000'000);  // timer gate off
    gate(0x33, 9'000'000);
    // Four gate writes leave three changes: tone at 5 ms, silence at 7 ms and tone again at 9 ms.
    // The assertion guards the indexing below.
    ASSERT_EQ(host->changes.size(), 3u);
    EXPECT_NEAR(host->changes[0].hz, 1193182.0 / 1492, 1e-9);
    EXPECT_EQ(host->changes[0].ns, 5'000'000);
    EXPECT_EQ(host->changes[1].hz, 0);
    EXPECT_EQ(host->changes[1].ns, 7'000'000);
    EXPECT_EQ(host->changes[2].ns, 9'000'000);
}

TEST_F(Speaker, GateReadsBackWhatWasWrittenStartingAt0x30) {
    EXPECT_EQ(speaker->read(0x61), 0x30);
    // Setting the two low bits over the value read back is how a program turns the speaker on
    // without disturbing the rest: 0x30 | 3 is 0x33.
    gate(speaker->read(0x61) | 3);
    EXPECT_EQ(speaker->read(0x61), 0x33);
    // 0xA5 & 0xFC is 0xA4: the speaker bits are clear and the upper bits still have to read back
    // as written.
    gate(0xA5 & 0xFC);
    EXPECT_EQ(speaker->read(0x61), 0xA4);
    // The timer ports give 0xFF on a read; neither the divisor nor the control word can be read
    // back through them.
    EXPECT_EQ(speaker->read(0x42), 0xFF);
    EXPECT_EQ(speaker->read(0x43), 0xFF);
}

TEST_F(Speaker, NewDivisorActsOnlyOnceItsHighByteIsWritten) {
    program(1492);
    gate(0x33, 1);
    speaker->write(0x43, 0xB6, 2);
    // The low byte is held until its partner comes. Acting on it at once would mix old and new
    // into 0x05AA, or 1450, and sound about 823 Hz for a moment.
    speaker->write(0x42, 0xAA, 3);
    EXPECT_NEAR(speaker->frequencyHz(), 1193182.0 / 1492, 1e-9);
    // 0x02 completes 0x02AA, which is 682, and the pitch moves to about 1749.5 Hz.
    speaker->write(0x42, 0x02, 4);
    EXPECT_NEAR(speaker->frequencyHz(), 1193182.0 / 682, 1e-9);
    // The host hears of the change at the time of the high byte, 4, not at that of the low byte,
    // 3.
    EXPECT_EQ(host->changes.back().ns, 4);
}

TEST_F(Speaker, ControlWordsSelectHowTheDivisorIsWritten) {
    // Port writes in order, and the divisor that must result from them.
    struct Case {
        std::vector<std::pair<uint16_t, uint8_t>> writes;
        uint32_t divisor;
    };
    // Bits 4 and 5 of the control word choose the bytes: 0x96 takes the low byte alone, 0xA6 the
    // high byte alone, so 0x02 means 0x0200 or 512, and 0xB6 takes both. In the last case the byte
    // order must also survive the two foreign control words, so that 0xAA and 0x02 make 682.
    const std::vector<Case> cases = {
        {{{0x43, 0xB6}, {0x42, 0xD4}, {0x42, 0x05}}, 1492},
        {{{0x43, 0x96}, {0x42, 0x64}}, 100},               // low byte only
        {{{0x43, 0xA6}, {0x42, 0x02}}, 512},               // high byte only
        {{{0x43, 0xB6}, {0x42, 0x00}, {0x42, 0x00}}, 65536},  // 0 counts 65536
        // a new control word restarts the byte order
        {{{0x43, 0xB6}, {0x42, 0x11}, {0x43, 0xB6}, {0x42, 0xD4}, {0x42, 0x05}}, 1492},
        // channel 0 and a latch command leave channel 2 as it was
        {{{0x43, 0xB6}, {0x42, 0xD4}, {0x42, 0x05}, {0x43, 0x36}, {0x43, 0x80}, {0x42, 0xAA},
          {0x42, 0x02}},
         682},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Each case gets its own PcSpeaker, without hosts, so a half-written divisor cannot carry
        // over into the next case.
        PcSpeaker fresh;
        for (auto [port, value] : cases[i].writes) fresh.write(port, value, 0);
        EXPECT_EQ(fresh.divisor(), cases[i].divisor) << "case " << i;
    }
}

TEST_F(Speaker, SafeOutputsSilenceAndCloseTheHosts) {
    program(1492);
    gate(0x33);
    // One call has to do three things at time 42: put the gate back to 0x30, send the host a
    // frequency of 0 and close it.
    speaker->safeOutputs(42);
    EXPECT_EQ(speaker->frequencyHz(), 0);
    EXPECT_EQ(speaker->read(0x61), 0x30);
    EXPECT_EQ(host->changes.back().hz, 0);
    EXPECT_EQ(host->closedAt, 42);
    gate(0x33, 50);  // after the end nothing more reaches the host
    // Had the late gate write been passed on, the last change would be the 799.72 Hz tone.
    EXPECT_EQ(host->changes.back().hz, 0);
}

// 799.72 and 1749.53 must go up to 800 and 1750, which truncation would miss, while 18.2 goes down
// to 18.
TEST(SpeakerRounding, WholeHzRoundToNearest) {
    EXPECT_EQ(PcSpeaker::wholeHz(1193182.0 / 1492), 800);
    EXPECT_EQ(PcSpeaker::wholeHz(1193182.0 / 682), 1750);
    EXPECT_EQ(PcSpeaker::wholeHz(1193182.0 / 65536), 18);
    EXPECT_EQ(PcSpeaker::wholeHz(0), 0);
}

// Follows a host from the configuration into the machine, through the port functions, and out
// again when the machine is replaced. The alive flag shows when the host is destroyed, since host
// itself must not be touched after that.
TEST(SpeakerWiring, ABoundHostHearsThePortsUnlessTheSpeakerIsNone) {
    for (const char* setting : {"auto", "sound", "none"}) {
        bool alive = true;
        auto owned = std::make_unique<FakeSpeakerHost>();
        owned->alive = &alive;
        FakeSpeakerHost* host = owned.get();
        MachineConfig config;
        config.speaker = setting;
        config.speakerHost = std::move(owned);
        testsupport::freshMachine(config);
        // A moved-from unique_ptr is null, so an empty speakerHost shows that ownership has passed
        // on.
        EXPECT_FALSE(config.speakerHost) << "the machine takes the host";
        // The setting is a plain char pointer; without the std::string the comparison would be
        // between addresses.
        if (std::string(setting) == "none") {
            EXPECT_FALSE(alive) << "a bound host is dropped when the speaker is none";
            continue;
        }
        ASSERT_TRUE(alive) << setting;
        outPort(0x43, 0xB6);
        outPort(0x42, 0xAA);
        outPort(0x42, 0x02);
        outPort(0x61, inPort(0x61) | 3);
        // The three timer writes are silent, so the gate write accounts for the single change.
        ASSERT_EQ(host->changes.size(), 1u) << setting;
        EXPECT_NEAR(host->changes[0].hz, 1193182.0 / 682, 1e-9);
        detail::devicesSafeOutputs();
        EXPECT_EQ(host->changes.back().hz, 0);
        // The exact closing time depends on the machine's clock, so the check is only that it is
        // no longer -1.
        EXPECT_GE(host->closedAt, 0);
        // Replacing the machine destroys the host that the old one owned; host dangles from here
        // on.
        testsupport::freshMachine();
        EXPECT_FALSE(alive) << "the next machine does not keep the old host";
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

using testsupport::largestStep;
using testsupport::peakIn;
using testsupport::upwardCrossings;
using testsupport::Wav;

// Parses the bytes and checks the chunk names for each recording test. "WAVEfmt " is eight bytes
// because it covers two neighbouring fields, the form type and the name of the format chunk.
Wav readWav(const std::string& bytes) {
    Wav w = testsupport::parseWav(bytes);
    EXPECT_EQ(w.riff, "RIFF");
    EXPECT_EQ(w.wave, "WAVEfmt ");
    EXPECT_EQ(w.data, "data");
    return w;
}

// Gives the largest difference between neighbouring samples that a tone of hz may show at the
// recorder's own level, edge and rate. A click would exceed it. With several pitches in a
// recording the highest one sets the limit, since its wave is the steepest.
double steepestStep(double hz) {
    return testsupport::steepestStep(hz, WavFileSpeaker::amplitude, WavFileSpeaker::edgeSeconds,
                                     WavFileSpeaker::sampleRate);
}

// 48 samples at 48000 per second, a whole number, so millisecond positions in the tests convert
// without rounding.
constexpr size_t perMs = WavFileSpeaker::sampleRate / 1000;
// The length of one swell or fade in samples. A recording that ends on a tone grows by this much.
const size_t edgeSamples = static_cast<size_t>(WavFileSpeaker::edgeSeconds * WavFileSpeaker::sampleRate);

}  // namespace

TEST(WavRecording, ToneAndSilenceLastTheirMachineTime) {
    testsupport::TempDir dir;
    const double hz = 1193182.0 / 1492;
    {
        WavFileSpeaker wav("out.wav");
        wav.setTone(0, 0);
        wav.setTone(hz, 50'000'000);  // silent 50 ms, then 800 Hz
        // An advance in the middle of the tone may write samples early, but must change neither
        // their count nor the wave.
        wav.advance(120'000'000);
        wav.setTone(0, 150'000'000);  // 100 ms of tone
        wav.close(200'000'000);      // 50 ms of silence
    }
    Wav w = readWav(dir.read("out.wav"));
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 48000u);
    EXPECT_EQ(w.bits, 16);
    // 200 ms at 48 samples each. The loops below index the samples, so a wrong size has to end the
    // test here.
    ASSERT_EQ(w.samples.size(), 9600u);  // 200 ms
    EXPECT_EQ(w.dataSize, 9600u * 2);
    // The RIFF size leaves out its own 8 bytes of the 44-byte header, hence 36 more than the data.
    EXPECT_EQ(w.riffSize, 36 + w.dataSize);
    // The tone starts at sample 2400 and its key up falls at sample 7200.
    const size_t on = 50 * perMs, off = 150 * perMs;
    for (size_t i = 0; i < on; ++i) ASSERT_EQ(w.samples[i], 0) << i;
    // The tone swells from the key down on and is at full level between its edges.
    EXPECT_GT(peakIn(w.samples, on, on + perMs), 0);
    EXPECT_LT(peakIn(w.samples, on, on + perMs), WavFileSpeaker::amplitude / 10);
    EXPECT_NEAR(peakIn(w.samples, on + edgeSamples, off), WavFileSpeaker::amplitude, 1);
    // From the key up it fades over one edge, then silence to the end.
    EXPECT_GT(peakIn(w.samples, off, off + perMs), WavFileSpeaker::amplitude * 8 / 10);
    for (size_t i = off + edgeSamples; i < w.samples.size(); ++i) ASSERT_EQ(w.samples[i], 0) << i;
    // 105 ms heard: 100 ms of tone and its fade.
    EXPECT_NEAR(upwardCrossings(w.samples, on, off + edgeSamples), hz * 0.105, 1);
    // No click at the key down, at the key up or within the tone.
    EXPECT_LE(largestStep(w.samples), steepestStep(hz));
}

TEST(WavRecording, FrequencyChangeKeepsSampleCountExact) {
    testsupport::TempDir dir;
    {
        WavFileSpeaker wav("two.wav");
        wav.setTone(1000, 0);
        wav.setTone(2000, 100'000'000);
        wav.setTone(0, 300'000'000);
        wav.close(310'000'000);
    }
    Wav w = readWav(dir.read("two.wav"));
    // 100 ms, 200 ms and 10 ms make 14880 samples. The last silence is longer than the fade, so
    // the fade adds nothing to the file.
    ASSERT_EQ(w.samples.size(), 310 * perMs);
    // One upward crossing for each cycle: 1000 Hz for 0.1 s gives 100, and 2000 Hz for 0.2 s gives
    // 400 below.
    EXPECT_NEAR(upwardCrossings(w.samples, 0, 100 * perMs), 100, 1);
    EXPECT_NEAR(upwardCrossings(w.samples, 100 * perMs, 300 * perMs), 400, 1);
    // The new pitch follows without the level dipping or the wave jumping.
    EXPECT_GT(peakIn(w.samples, 100 * perMs - perMs / 2, 100 * perMs + perMs / 2), WavFileSpeaker::amplitude * 9 / 10);
    EXPECT_LE(largestStep(w.samples), steepestStep(2000));
}

TEST(WavRecording, KeyingNeverStepsFurtherThanTheEdgeAllows) {
    testsupport::TempDir dir;
    const double sidetone = 1193182.0 / 1492, burst = 1193182.0 / 682;
    // Key down and up at odd instants: elements shorter than an edge, gaps shorter than one,
    // and a change of pitch while sounding.
    struct Change {
        double hz;
        double ms;
    };
    // The first tone lasts 1 ms, and the gap from 4.3 to 4.31 ms is less than one sample. The
    // pitch changes under a held key at 61.9 and at 84.0 ms. The last entry is a key up.
    const std::vector<Change> changes = {
        {sidetone, 3.3},  {0, 4.3},        {sidetone, 4.31}, {0, 7.17},  {sidetone, 9.0},
        {0, 29.13},       {sidetone, 29.7}, {0, 34.7},        {sidetone, 50.05}, {burst, 61.9},
        {0, 80.0},        {burst, 82.5},    {sidetone, 84.0},  {0, 97.77},
    };
    {
        WavFileSpeaker wav("keyed.wav");
        for (const Change& c : changes) wav.setTone(c.hz, static_cast<int64_t>(c.ms * 1e6));
        wav.close(120'000'000);
    }
    Wav w = readWav(dir.read("keyed.wav"));
    ASSERT_EQ(w.samples.size(), 120 * perMs);
    // burst, at about 1749.5 Hz, is the higher of the two pitches and so gives the limit for both.
    EXPECT_LE(largestStep(w.samples), steepestStep(burst));
    // Every key down is heard, however short, and nothing before the first.
    for (size_t i = 0; i + 1 < changes.size(); ++i) {
        if (changes[i].hz == 0) continue;
        // A key down at 3.3 ms falls at 158.4, so the search starts at sample 158 and covers 96
        // samples, enough for the swell to leave zero.
        const auto from = static_cast<size_t>(changes[i].ms * perMs);
        EXPECT_GT(peakIn(w.samples, from, from + 2 * perMs), 0) << changes[i].ms;
    }
    EXPECT_EQ(peakIn(w.samples, 0, static_cast<size_t>(3.3 * perMs)), 0);
}

TEST(WavRecording, ARunEndingOnAToneFadesOutAfterItsEnd) {
    testsupport::TempDir dir;
    {
        WavFileSpeaker wav("cut.wav");
        wav.setTone(800, 0);
        // The key goes up at the very end of the recorded time, which leaves the whole fade still
        // to be written.
        wav.setTone(0, 10'000'000);
    }  // the destructor completes the unclosed file
    Wav w = readWav(dir.read("cut.wav"));
    // 10 ms, then the fade of the tone the key up left sounding.
    EXPECT_EQ(w.samples.size(), 10 * perMs + edgeSamples);
    EXPECT_EQ(w.dataSize, 2 * w.samples.size());
    EXPECT_GT(peakIn(w.samples, 10 * perMs, 11 * perMs), WavFileSpeaker::amplitude * 8 / 10);
    // The last quarter of a millisecond, 12 samples, must be close to zero, or the file would end
    // in a click.
    EXPECT_LT(peakIn(w.samples, w.samples.size() - perMs / 4, w.samples.size()), WavFileSpeaker::amplitude / 100);
    EXPECT_LE(largestStep(w.samples), steepestStep(800));

    // Closed while the tone holds: the same fade follows the end.
    {
        WavFileSpeaker wav("held.wav");
        wav.setTone(800, 0);
        // No key up comes first here, so close itself has to end the tone.
        wav.close(20'000'000);
    }
    Wav held = readWav(dir.read("held.wav"));
    EXPECT_EQ(held.samples.size(), 20 * perMs + edgeSamples);
    EXPECT_LT(peakIn(held.samples, held.samples.size() - perMs / 4, held.samples.size()), WavFileSpeaker::amplitude / 100);
}

TEST(WavRecording, ALongToneIsWrittenAsMachineTimePassesNotHeldUntilTheEnd) {
    testsupport::TempDir dir;
    WavFileSpeaker wav("long.wav");
    wav.setTone(800, 0);
    wav.advance(10'000'000'000);
    // Ten seconds are 480000 samples, already written although neither a change nor a close has
    // come.
    EXPECT_EQ(wav.samplesWritten(), 10u * WavFileSpeaker::sampleRate);
    // Advances closer together than a catch-up interval leave the work for later...
    wav.advance(10'001'000'000);
    EXPECT_EQ(wav.samplesWritten(), 10u * WavFileSpeaker::sampleRate);
    // ...and a change renders all that is due before it.
    wav.setTone(0, 10'002'000'000);
    // The 2 ms since the last rendering are 96 samples. The fade lies after the key up and is not
    // yet counted.
    EXPECT_EQ(wav.samplesWritten(), 10u * WavFileSpeaker::sampleRate + 2 * perMs);
    wav.close(10'002'000'000);
    // Closing at the time of the key up adds no machine time, just the fade.
    EXPECT_EQ(wav.samplesWritten(), 10u * WavFileSpeaker::sampleRate + 2 * perMs + edgeSamples);
}

TEST(WavRecording, UncreatableFileIsReportedWithItsName) {
    testsupport::TempDir dir;
    try {
        // The constructor has to throw here. If it returns, FAIL ends the test with its own
        // message.
        WavFileSpeaker wav("no-such-dir/out.wav");
        FAIL() << "opened a file in a missing directory";
    } catch (const std::runtime_error& e) {
        // The whole path as given must be in the message, so that a user can see which file was
        // meant.
        EXPECT_NE(std::string(e.what()).find("no-such-dir/out.wav"), std::string::npos) << e.what();
    }
}
