// The tests' Morse audio generator keeps the promises the detector's tests lean on: true timing,
// the SNR asked for, the pitch and neighbour where they are said to be, files that read back.
#include "support/cw_audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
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

TEST(CwAudioKeying, TheSenderChangesSpeedAtTheFirstCharacterAfterTheMoment) {
    // "EEEE" at 12 WPM (100 ms dots), then 24 WPM (50 ms) from the first character starting at 0.5 s.
    const auto k = cwaudio::keyText("E E E E E E", 12, 0, 0, 24, 0.5);
    std::vector<double> dots;
    for (const KeyInterval& i : k)
        if (i.down) dots.push_back(i.end - i.start);
    ASSERT_EQ(dots.size(), 6u);
    // Characters start at 0, 0.8 s (dot + 7-unit word gap), ...: the second is the first after 0.5 s.
    EXPECT_NEAR(dots[0], 0.100, 1e-9);
    for (size_t i = 1; i < dots.size(); ++i) EXPECT_NEAR(dots[i], 0.050, 1e-9) << i;
    EXPECT_NEAR(k[2].start, 0.8, 1e-9);
    EXPECT_NEAR(k[4].start - k[2].start, 8 * 0.050, 1e-9);
}

// The HF channel's paths: unit mean power, Rayleigh amplitudes, and a coherence time set by the
// Doppler spread (a Gaussian spectrum of deviation s decorrelates as exp(-2 pi^2 s^2 tau^2)).
TEST(CwAudioChannel, PathFadingHasUnitPowerRayleighLevelsAndTheDopplerSpreadAsked) {
    for (double doppler : {0.5, 1.0, 10.0}) {
        SCOPED_TRACE(doppler);
        const double rate = 1000;
        const size_t n = size_t(rate * 4000 / doppler);  // some four thousand coherence times
        const auto g = cwaudio::pathFading(n, rate, doppler, 7);
        double power = 0;
        size_t deep = 0;
        for (const auto& v : g) {
            power += std::norm(v);
            if (std::norm(v) < 0.1) ++deep;
        }
        power /= double(n);
        EXPECT_NEAR(power, 1.0, 0.1);
        // Rayleigh: 10 dB or more below the mean 1 - exp(-0.1) = 9.5 % of the time.
        EXPECT_NEAR(double(deep) / double(n), 0.095 * power, 0.025);
        const double sigma = doppler / 2;
        for (double tau : {0.5 / doppler, 1.0 / doppler}) {
            const auto lag = size_t(tau * rate);
            std::complex<double> r = 0;
            for (size_t i = 0; i + lag < n; ++i) r += g[i + lag] * std::conj(g[i]);
            const double rho = std::abs(r) / double(n - lag) / power;
            const double want = std::exp(-2 * std::pow(std::numbers::pi * sigma * tau, 2));
            EXPECT_NEAR(rho, want, 0.08) << tau;
        }
    }
    EXPECT_EQ(cwaudio::pathFading(10, 8000, 0, 1), std::vector<std::complex<double>>(10, {1, 0}));
}

TEST(CwAudioChannel, TheSecondPathArrivesItsDelayLateAndThePresetsAreItuRF1487s) {
    double doppler = 0, delay = 0;
    ASSERT_TRUE(cwaudio::channelPreset("moderate", &doppler, &delay));
    EXPECT_EQ(doppler, 0.5);
    EXPECT_EQ(delay, 1.0);
    ASSERT_TRUE(cwaudio::channelPreset("poor", &doppler, &delay));
    EXPECT_EQ(doppler, 1.0);
    EXPECT_EQ(delay, 2.0);
    EXPECT_FALSE(cwaudio::channelPreset("awful", &doppler, &delay));
    cwaudio::Options o;
    o.text = "E";
    o.riseMs = 0.01;
    o.leadSeconds = 0.1;
    o.tailSeconds = 0.1;
    o.dopplerHz = 0.1;
    o.pathDelayMs = 5;
    const auto a = cwaudio::generate(o);
    const auto end = size_t(a.keying.front().end * 8000);
    // Before the mark's end both paths sound; within the delay after it the late one alone; then nothing.
    double during = 0, late = 0, after = 0;
    for (size_t i = end - 30; i < end - 10; ++i) during = std::max(during, double(std::abs(a.samples[i])));
    for (size_t i = end + 5; i < end + 35; ++i) late = std::max(late, double(std::abs(a.samples[i])));
    for (size_t i = end + 45; i < end + 200; ++i) after = std::max(after, double(std::abs(a.samples[i])));
    EXPECT_GT(during, 0.01);
    EXPECT_GT(late, 0.01);
    EXPECT_EQ(after, 0.0);
}

TEST(CwAudioBand, StaticCrashesComeAtTheirRateAndTheCarrierSoundsThroughTheGaps) {
    cwaudio::Options o;
    o.text = "T";
    o.wpm = 0.1;  // one mark of 36 s
    o.leadSeconds = 0;
    o.tailSeconds = 4;
    o.qrnPerSecond = 5;
    o.qrnDb = 20;
    o.qrnMs = 2;
    o.carrierOffsetHz = 300;
    o.carrierDb = -6;
    const auto a = cwaudio::generate(o);
    // Poisson: 200 expected in 40 s, give or take 14.
    EXPECT_NEAR(double(a.crashes), 5 * a.seconds(), 45);
    // The crashes start 20 dB above the tone's peak: far above the tone's 0.25.
    float peak = 0;
    for (float v : a.samples) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 2.5f * 0.25f);
    // The carrier, 6 dB down, sounds after the mark as during it.
    const size_t tail = size_t(37.0 * 8000);
    EXPECT_NEAR(20 * std::log10(toneAmplitude(a.samples, 8000, 1000, tail, tail + 8000) / 0.25), -6, 1.0);
    o.qrnPerSecond = 0;
    EXPECT_EQ(cwaudio::generate(o).crashes, 0u);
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
