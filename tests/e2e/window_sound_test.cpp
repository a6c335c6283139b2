// The speaker on the sound card, heard through SDL's disk driver (which writes what it would
// play to a file): the straight key of mode 3 sounds the 800 Hz sidetone, with soft edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <cstdio>

#include "support/test_support.h"

using testsupport::TempDir;

namespace {

// didah in `dir` with `env` set for it; the exit status, stdout and stderr in `output`.
int runDidah(const std::string& dir, const std::string& args, std::string* output, const std::string& env) {
    std::string cmd = "cd '" + dir + "' && env " + env + " '" DIDAH_BINARY "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* stationConfig =
    "300 'pacing count\r\n1 '\r\n1 '\r\n1 '\r\n1 '\r\n0 '\r\nIK0TST '\r\nMARIO '\r\nROMA '\r\nno '\r\nCQ '\r\n";
}

TEST(SoundCard, TheStraightKeySoundsTheSidetoneWithoutClicks) {
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    // Real time: the sound card plays as the program runs. Mode 3, Alt held for 300 ms.
    dir.write("key.script", "wait 200\nkey Space\nwait 1500\nkey 3\nwait 800\nalt down\nwait 300\nalt up\nwait 500\n");
    std::string out;
    ASSERT_EQ(runDidah(dir.path(),
                       "--display=none --script=key.script --speaker=sound",
                       &out, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + dir.path() + "/card.raw"),
              0)
        << out;
    EXPECT_EQ(out.find("no sound device"), std::string::npos) << out;
    const std::string raw = dir.read("card.raw");
    std::vector<float> s(raw.size() / sizeof(float));
    std::memcpy(s.data(), raw.data(), s.size() * sizeof(float));
    ASSERT_GT(s.size(), 48000u) << "less than a second of sound";

    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_LT(first, last) << "the sound card stayed silent";
    // One tone, about as long as the key was held (the run's own pace is not what is tested).
    const double seconds = static_cast<double>(last - first) / 48000;
    EXPECT_GT(seconds, 0.15);
    EXPECT_LT(seconds, 0.6);
    int crossings = 0;
    float peak = 0, steepest = 0;
    for (size_t i = first + 1; i <= last; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
        peak = std::max(peak, std::fabs(s[i]));
        steepest = std::max(steepest, std::fabs(s[i] - s[i - 1]));
    }
    EXPECT_NEAR(crossings / seconds, 1193182.0 / 1492, 15);
    EXPECT_GT(peak, 0.3f);
    // No step larger than the sine's own slope: the key neither starts nor stops with a click.
    EXPECT_LT(steepest, peak * 2 * 3.1416 * 800 / 48000 * 1.15);
}

TEST(SoundCard, WithoutASoundDeviceTheRunIsSilentAndSaysSoOnce) {
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    dir.write("title.script", "wait 300\n");
    std::string out;
    EXPECT_EQ(runDidah(dir.path(), "--display=none --virtual-time --script=title.script --speaker=sound", &out,
                       "SDL_AUDIODRIVER=nosuchdriver"),
              0);
    size_t at = out.find("no sound device");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find("no sound device", at + 1), std::string::npos) << out;
    EXPECT_NE(out.find("runs silent"), std::string::npos) << out;
}
