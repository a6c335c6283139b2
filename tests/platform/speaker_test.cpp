// Timer channel 2 and the speaker gate, and the WAV recording of the speaker.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/devices/pc_speaker.h"
#include "platform/hosts/speaker_binding.h"
#include "platform/hosts/wav_file_speaker.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/test_support.h"

using namespace platform;

namespace {

struct FakeSpeakerHost : SpeakerHost {
    struct Change {
        double hz;
        int64_t ns;
    };
    std::vector<Change> changes;
    int64_t closedAt = -1;
    bool* alive = nullptr;  // set false when the host is destroyed
    ~FakeSpeakerHost() override {
        if (alive) *alive = false;
    }
    void setTone(double hz, int64_t nowNs) override { changes.push_back({hz, nowNs}); }
    void close(int64_t nowNs) override { closedAt = nowNs; }
};

class Speaker : public ::testing::Test {
protected:
    Speaker() {
        auto owned = std::make_unique<FakeSpeakerHost>();
        host = owned.get();
        std::vector<std::unique_ptr<SpeakerHost>> hosts;
        hosts.push_back(std::move(owned));
        speaker = std::make_unique<PcSpeaker>(std::move(hosts));
    }
    void program(uint16_t divisor, int64_t ns = 0) {
        speaker->write(0x43, 0xB6, ns);
        speaker->write(0x42, static_cast<uint8_t>(divisor & 0xFF), ns);
        speaker->write(0x42, static_cast<uint8_t>(divisor >> 8), ns);
    }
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
    gate(0x31, 7'000'000);  // speaker data off
    gate(0x32, 8'000'000);  // timer gate off
    gate(0x33, 9'000'000);
    ASSERT_EQ(host->changes.size(), 3u);
    EXPECT_NEAR(host->changes[0].hz, 1193182.0 / 1492, 1e-9);
    EXPECT_EQ(host->changes[0].ns, 5'000'000);
    EXPECT_EQ(host->changes[1].hz, 0);
    EXPECT_EQ(host->changes[1].ns, 7'000'000);
    EXPECT_EQ(host->changes[2].ns, 9'000'000);
}

TEST_F(Speaker, GateReadsBackWhatWasWrittenStartingAt0x30) {
    EXPECT_EQ(speaker->read(0x61), 0x30);
    gate(speaker->read(0x61) | 3);
    EXPECT_EQ(speaker->read(0x61), 0x33);
    gate(0xA5 & 0xFC);
    EXPECT_EQ(speaker->read(0x61), 0xA4);
    EXPECT_EQ(speaker->read(0x42), 0xFF);
    EXPECT_EQ(speaker->read(0x43), 0xFF);
}

TEST_F(Speaker, NewDivisorActsOnlyOnceItsHighByteIsWritten) {
    program(1492);
    gate(0x33, 1);
    speaker->write(0x43, 0xB6, 2);
    speaker->write(0x42, 0xAA, 3);
    EXPECT_NEAR(speaker->frequencyHz(), 1193182.0 / 1492, 1e-9);
    speaker->write(0x42, 0x02, 4);
    EXPECT_NEAR(speaker->frequencyHz(), 1193182.0 / 682, 1e-9);
    EXPECT_EQ(host->changes.back().ns, 4);
}

TEST_F(Speaker, ControlWordsSelectHowTheDivisorIsWritten) {
    struct Case {
        std::vector<std::pair<uint16_t, uint8_t>> writes;
        uint32_t divisor;
    };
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
        PcSpeaker fresh;
        for (auto [port, value] : cases[i].writes) fresh.write(port, value, 0);
        EXPECT_EQ(fresh.divisor(), cases[i].divisor) << "case " << i;
    }
}

TEST_F(Speaker, SafeOutputsSilenceAndCloseTheHosts) {
    program(1492);
    gate(0x33);
    speaker->safeOutputs(42);
    EXPECT_EQ(speaker->frequencyHz(), 0);
    EXPECT_EQ(speaker->read(0x61), 0x30);
    EXPECT_EQ(host->changes.back().hz, 0);
    EXPECT_EQ(host->closedAt, 42);
    gate(0x33, 50);  // after the end nothing more reaches the host
    EXPECT_EQ(host->changes.back().hz, 0);
}

TEST(SpeakerRounding, WholeHzRoundToNearest) {
    EXPECT_EQ(PcSpeaker::wholeHz(1193182.0 / 1492), 800);
    EXPECT_EQ(PcSpeaker::wholeHz(1193182.0 / 682), 1750);
    EXPECT_EQ(PcSpeaker::wholeHz(1193182.0 / 65536), 18);
    EXPECT_EQ(PcSpeaker::wholeHz(0), 0);
}

TEST(SpeakerWiring, ABoundHostHearsThePortsUnlessTheSpeakerIsNone) {
    for (const char* setting : {"auto", "sound", "none"}) {
        bool alive = true;
        auto owned = std::make_unique<FakeSpeakerHost>();
        owned->alive = &alive;
        FakeSpeakerHost* host = owned.get();
        setSpeakerHost(std::move(owned));
        MachineConfig config;
        config.speaker = setting;
        testsupport::freshMachine(config);
        if (std::string(setting) == "none") {
            EXPECT_FALSE(alive) << "a bound host is dropped when the speaker is none";
            continue;
        }
        ASSERT_TRUE(alive) << setting;
        outPort(0x43, 0xB6);
        outPort(0x42, 0xAA);
        outPort(0x42, 0x02);
        outPort(0x61, inPort(0x61) | 3);
        ASSERT_EQ(host->changes.size(), 1u) << setting;
        EXPECT_NEAR(host->changes[0].hz, 1193182.0 / 682, 1e-9);
        detail::devicesSafeOutputs();
        EXPECT_EQ(host->changes.back().hz, 0);
        EXPECT_GE(host->closedAt, 0);
        testsupport::freshMachine();
        EXPECT_FALSE(alive) << "the next machine does not keep the old host";
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

struct Wav {
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0, riffSize = 0, dataSize = 0;
    std::vector<int16_t> samples;
};

uint32_t le(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

Wav readWav(const std::string& bytes) {
    Wav w;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    w.riffSize = le(bytes, 4, 4);
    w.format = static_cast<uint16_t>(le(bytes, 20, 2));
    w.channels = static_cast<uint16_t>(le(bytes, 22, 2));
    w.rate = le(bytes, 24, 4);
    w.bits = static_cast<uint16_t>(le(bytes, 34, 2));
    w.dataSize = le(bytes, 40, 4);
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        w.samples.push_back(static_cast<int16_t>(le(bytes, i, 2)));
    return w;
}

// Sign changes in [from, to): a square wave of f Hz has 2f of them a second.
int signChanges(const std::vector<int16_t>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i) n += (s[i] > 0) != (s[i - 1] > 0);
    return n;
}

}  // namespace

TEST(WavRecording, ToneAndSilenceLastTheirMachineTime) {
    testsupport::TempDir dir;
    {
        WavFileSpeaker wav("out.wav");
        wav.setTone(0, 0);
        wav.setTone(1193182.0 / 1492, 50'000'000);  // silent 50 ms, then 800 Hz
        wav.advance(120'000'000);
        wav.setTone(0, 150'000'000);  // 100 ms of tone
        wav.close(200'000'000);      // 50 ms of silence
    }
    Wav w = readWav(dir.read("out.wav"));
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.bits, 16);
    ASSERT_EQ(w.samples.size(), 8820u);  // 200 ms
    EXPECT_EQ(w.dataSize, 8820u * 2);
    EXPECT_EQ(w.riffSize, 36 + w.dataSize);
    for (size_t i = 0; i < 2205; ++i) ASSERT_EQ(w.samples[i], 0) << i;
    for (size_t i = 2205; i < 6615; ++i)
        ASSERT_EQ(std::abs(w.samples[i]), WavFileSpeaker::amplitude) << i;
    EXPECT_NEAR(signChanges(w.samples, 2205, 6615), 160, 2);
    for (size_t i = 6615; i < 8820; ++i) ASSERT_EQ(w.samples[i], 0) << i;
}

TEST(WavRecording, FrequencyChangeKeepsSampleCountExact) {
    testsupport::TempDir dir;
    {
        WavFileSpeaker wav("two.wav");
        wav.setTone(1000, 0);
        wav.setTone(2000, 100'000'000);
        wav.close(300'000'000);
    }
    Wav w = readWav(dir.read("two.wav"));
    ASSERT_EQ(w.samples.size(), 13230u);
    EXPECT_NEAR(signChanges(w.samples, 0, 4410), 200, 2);
    EXPECT_NEAR(signChanges(w.samples, 4410, 13230), 800, 2);
}

TEST(WavRecording, DestructorCompletesAnUnclosedFile) {
    testsupport::TempDir dir;
    {
        WavFileSpeaker wav("cut.wav");
        wav.setTone(800, 0);
        wav.setTone(0, 10'000'000);
    }
    Wav w = readWav(dir.read("cut.wav"));
    EXPECT_EQ(w.samples.size(), 441u);
    EXPECT_EQ(w.dataSize, 882u);
}

TEST(WavRecording, UncreatableFileIsReportedWithItsName) {
    testsupport::TempDir dir;
    try {
        WavFileSpeaker wav("no-such-dir/out.wav");
        FAIL() << "opened a file in a missing directory";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-dir/out.wav"), std::string::npos) << e.what();
    }
}
