// The operator's keying settings beyond the DOS program: the sidetone's pitch and level and the
// PTT lead time, as the port log and the recorded sound show them; without them, the DOS program's.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "transmitter/station_run.h"

namespace {

// The text waits in the type-ahead buffer and is keyed from the first pass after F6.
const std::string kSend = txtest::startInMode('1') + "type e@\nkey F6\nwait 1000\nkey Shift+F6\nwait 2500\n";

int64_t pttToFirstMarkUs(const txtest::StationRun& s) {
    const auto ptt = txtest::timesOf(txtest::levels(s.writes, "LPT", 0x02), 0x02);
    const auto downs = txtest::timesOf(txtest::levels(s.writes, "LPT", 0x01), 0);
    return downs.front() - ptt.front();
}

double wavPeak(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return -1;
    std::vector<short> samples(static_cast<size_t>(info.frames));
    sf_read_short(f, samples.data(), info.frames);
    sf_close(f);
    short peak = 0;
    for (short v : samples) peak = std::max<short>(peak, static_cast<short>(std::abs(v)));
    return peak;
}

}  // namespace

TEST(KeyingOptions, SidetonePitchIsKeptAcrossTheBurstAndTheDefaultIsThePcTimers) {
    txtest::StationRun plain, pitched;
    plain.run(kSend);
    pitched.run(kSend, "--sidetone-pitch=600");
    auto tones = [](const txtest::StationRun& s) {
        std::vector<int> hz;
        for (const auto& l : txtest::levels(s.writes, "SPK"))
            if (l.value != 0) hz.push_back(l.value);
        return hz;
    };
    // The dot of "e", then the 1750 Hz burst, then (if it sounded again) the sidetone.
    EXPECT_EQ(tones(plain), (std::vector<int>{800, 1750}));
    EXPECT_EQ(tones(pitched), (std::vector<int>{600, 1750}));
    txtest::StationRun after;
    after.run(kSend + "type e@\nkey F6\nwait 1000\n", "--sidetone-pitch=600");
    EXPECT_EQ(tones(after), (std::vector<int>{600, 1750, 600}));
}

TEST(KeyingOptions, PttLeadTimeHoldsTheFirstElementBackByItsTicks) {
    txtest::StationRun plain, led;
    plain.run(kSend);
    led.run(kSend, "--ptt-lead=100");
    // 100 ms is 20 ticks of 5 ms, each a counting pass of its own.
    EXPECT_EQ(pttToFirstMarkUs(led) - pttToFirstMarkUs(plain), 20 * txtest::kCountingPassUs);
    // The element itself is unchanged.
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(led.writes, "LPT", 0x01), 0),
              txtest::keyedRuns(txtest::levels(plain.writes, "LPT", 0x01), 0));
}

TEST(KeyingOptions, SidetoneVolumeScalesTheRecordedTone) {
    txtest::StationRun full, half;
    full.run(kSend, "--audio-out=tone.wav");
    half.run(kSend, "--audio-out=tone.wav --sidetone-volume=50");
    const double peakFull = wavPeak(full.dir.path() + "/tone.wav");
    const double peakHalf = wavPeak(half.dir.path() + "/tone.wav");
    EXPECT_NEAR(peakFull, 16384, 2);
    EXPECT_NEAR(peakHalf, 8192, 2);
}
