// The tests' Morse audio generator keeps the promises the detector's tests lean on: true timing,
// the SNR asked for, the pitch and neighbour where they are said to be, files that read back.
#include "support/cw_audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>

#include "support/test_support.h"

namespace {

using cwaudio::KeyInterval;

// Power of frequency f in samples [from, to) by a Goertzel sum, as the amplitude of a sine.
double toneAmplitude(const std::vector<float>& s, int rate, double f, size_t from, size_t to) {
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2 * std::numbers::pi * f * double(i) / rate;
        re += s[i] * std::cos(w);
        im += s[i] * std::sin(w);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

TEST(CwAudioKeying, ParisTakesFiftyUnitsAtEverySpeed) {
    for (double wpm : {5.0, 12.0, 20.0, 40.0}) {
        SCOPED_TRACE(wpm);
        const double unit = 1.2 / wpm;
        // "PARIS " is 50 units including the word gap; ending key-up, the last gap is not keyed.
        const auto k = cwaudio::keyText("PARIS PARIS", wpm, 0, 0.25);
        ASSERT_FALSE(k.empty());
        EXPECT_DOUBLE_EQ(k.front().start, 0.25);
        EXPECT_NEAR(k.back().end - 0.25, 93 * unit, 1e-9);
        // P = .--. : dot, gap, dash, gap, dash, gap, dot, then the 3-unit letter gap.
        const double want[] = {1, 1, 3, 1, 3, 1, 1, 3};
        for (size_t i = 0; i < std::size(want); ++i) {
            EXPECT_NEAR(k[i].end - k[i].start, want[i] * unit, 1e-9) << i;
            EXPECT_EQ(k[i].down, i % 2 == 0) << i;
        }
    }
}

TEST(CwAudioKeying, FarnsworthKeepsTheWordRateAndTheCharacterShape) {
    // Characters at 20 WPM, words at 10: the dot is 60 ms, PARIS plus its word gap six seconds.
    const auto k = cwaudio::keyText("PARIS PARIS", 10, 20, 0);
    EXPECT_NEAR(k[0].end - k[0].start, 0.060, 1e-9);
    double secondWord = 0;
    int marks = 0;
    for (const KeyInterval& i : k)
        if (i.down && ++marks == 15) secondWord = i.start;  // P A R I S hold 14 marks
    EXPECT_NEAR(secondWord, 6.0, 1e-9);
}

TEST(CwAudioKeying, UnknownCharactersAreDroppedAndBlanksFolded) {
    cwaudio::Options o;
    o.text = "  cq\t de  dl1abc #~ ";
    EXPECT_EQ(cwaudio::generate(o).sentText, "CQ DE DL1ABC");
    EXPECT_EQ(cwaudio::morseOf('#'), "");
    EXPECT_EQ(cwaudio::morseOf('?'), "..--..");
}

TEST(CwAudioNoise, SnrIsToneWhileKeyDownOverNoiseIn3kHzAtAnyRate) {
    struct Case {
        int rate;
        double snr;
    };
    for (Case c : {Case{8000, 0}, Case{8000, -10}, Case{44100, 6}, Case{48000, -6}, Case{11025, 3}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.snr << " dB");
        cwaudio::Options o;
        o.text = "TEST DE DL1ABC";
        o.sampleRate = c.rate;
        o.amplitude = 0.05;
        const auto clean = cwaudio::generate(o);
        o.snrDb = c.snr;
        const auto noisy = cwaudio::generate(o);
        ASSERT_EQ(clean.samples.size(), noisy.samples.size());
        // Tone power measured on the key-down middles of the clean audio, noise from the difference.
        double tone = 0, noise = 0;
        size_t toneN = 0;
        for (const KeyInterval& k : clean.keying) {
            if (!k.down) continue;
            for (auto i = size_t((k.start + 0.01) * c.rate); i < size_t((k.end - 0.01) * c.rate); ++i) {
                tone += double(clean.samples[i]) * clean.samples[i];
                ++toneN;
            }
        }
        for (size_t i = 0; i < clean.samples.size(); ++i) {
            const double d = double(noisy.samples[i]) - clean.samples[i];
            noise += d * d;
        }
        const double noiseIn3k = noise / double(clean.samples.size()) * 3000 / (c.rate / 2.0);
        const double snr = 10 * std::log10(tone / double(toneN) / noiseIn3k);
        EXPECT_NEAR(snr, c.snr, 0.3);
        EXPECT_NEAR(noisy.measuredSnrDb, c.snr, 0.3);
    }
}

TEST(CwAudioNoise, SeedsGiveDifferentNoiseAndTheSameSeedTheSame) {
    cwaudio::Options o;
    o.text = "E";
    o.snrDb = 0;
    const auto a = cwaudio::generate(o);
    const auto b = cwaudio::generate(o);
    o.seed = 2;
    const auto c = cwaudio::generate(o);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_NE(a.samples, c.samples);
}

TEST(CwAudioTone, PitchDriftAndTheSecondStationAreWhereTheyAreSaid) {
    cwaudio::Options o;
    o.text = "T";  // one long mark
    o.wpm = 1;     // 3.6 s
    o.toneHz = 600;
    o.driftHz = 60;
    o.leadSeconds = 0;
    o.tailSeconds = 0;
    o.sampleRate = 8000;
    o.secondText = "T";
    o.secondWpm = 1;
    o.secondDb = -10;
    const auto a = cwaudio::generate(o);
    const size_t n = a.samples.size();
    ASSERT_GT(n, 8000u * 3);
    // The pitch at sample i; the neighbour keeps its 150 Hz above it.
    auto pitch = [&](size_t i) { return 600 + 60 * (double(i) / n); };
    const size_t early = n / 10 - 1000, late = n - n / 10 - 1000;
    EXPECT_GT(toneAmplitude(a.samples, 8000, pitch(early + 1000), early, early + 2000), 0.2);
    EXPECT_LT(toneAmplitude(a.samples, 8000, pitch(late + 1000), early, early + 2000), 0.02);
    EXPECT_GT(toneAmplitude(a.samples, 8000, pitch(late + 1000), late, late + 2000), 0.2);
    const double neighbour = toneAmplitude(a.samples, 8000, pitch(early + 1000) + 150, early, early + 2000);
    EXPECT_NEAR(20 * std::log10(neighbour / 0.25), -10, 1.0);
}

TEST(CwAudioTone, FadingSwingsTheLevelByItsDepth) {
    cwaudio::Options o;
    o.text = "T";
    o.wpm = 1;
    o.leadSeconds = 0;
    o.fadingHz = 0.5;  // deepest at 1 s, back up at 2 s
    o.fadingDb = 20;
    const auto a = cwaudio::generate(o);
    const double top = toneAmplitude(a.samples, 8000, 700, 16000 - 400, 16000 + 400);
    const double bottom = toneAmplitude(a.samples, 8000, 700, 8000 - 400, 8000 + 400);
    EXPECT_NEAR(20 * std::log10(top / bottom), 20, 1.0);
}

TEST(CwAudioFiles, FilesReadBackWithTheirRateAndTheSignalOnTheLeft) {
    testsupport::TempDir dir;
    cwaudio::Options o;
    o.text = "EE";
    o.sampleRate = 44100;
    const auto a = cwaudio::generate(o);
    for (const char* name : {"a.wav", "a.flac", "a.ogg"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.path() + "/" + name;
        std::string error;
        ASSERT_TRUE(cwaudio::writeAudio(path, a.samples, a.sampleRate, &error, 2)) << error;
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.frames, sf_count_t(a.samples.size()));
        std::vector<float> frames(size_t(info.frames) * 2);
        sf_readf_float(f, frames.data(), info.frames);
        sf_close(f);
        double left = 0, sum = 0;
        for (size_t i = 0; i < a.samples.size(); ++i) {
            left += std::abs(frames[2 * i]);
            sum += std::abs(frames[2 * i] + frames[2 * i + 1]);
        }
        EXPECT_GT(left, 100.0);
        EXPECT_LT(sum, left * 0.05);
    }
    std::string error;
    EXPECT_FALSE(cwaudio::writeAudio(dir.path() + "/no/such/dir/a.wav", a.samples, 8000, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
