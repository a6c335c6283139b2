// The speaker on the sound card, heard through SDL's disk driver (which writes what it would
// play to a file): the straight key of mode 3 sounds the 800 Hz sidetone, with soft edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/test_support.h"

using testsupport::TempDir;

namespace {

// didah in `dir` with `env` set for it; the exit status, stdout and stderr in `output`.
int runDidah(const std::string& dir, const std::string& args, std::string* output, const std::string& env) {
    int status = -1;
    output->append(testsupport::commandOutput(
        "cd '" + dir + "' && env " + env + " '" DIDAH_BINARY "' " + args + " 2>&1", &status));
    return status;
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

namespace {

// A PulseAudio server of the test's own, in `dir`, with two null sinks named for the devices a
// station has: "Rig" (the transmitter's audio) and "Headphones". Ended by its id.
class PulseServer {
public:
    explicit PulseServer(const std::string& dir) : dir_(dir), socket_(dir + "/native") {
        const std::string script = dir + "/pulse.pa";
        std::FILE* f = std::fopen(script.c_str(), "w");
        if (!f) return;
        std::fprintf(f,
                     "load-module module-null-sink sink_name=rig sink_properties=device.description=Rig\n"
                     "load-module module-null-sink sink_name=phones sink_properties=device.description=Headphones\n"
                     "load-module module-native-protocol-unix socket=%s auth-anonymous=1\n",
                     socket_.c_str());
        std::fclose(f);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            setenv("HOME", dir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            setenv("PULSE_RUNTIME_PATH", (dir + "/runtime").c_str(), 1);
            setenv("PULSE_STATE_PATH", (dir + "/state").c_str(), 1);
            execlp("pulseaudio", "pulseaudio", "-n", "-F", script.c_str(), "--daemonize=no", "--exit-idle-time=-1",
                   "--disable-shm=yes", "--use-pid-file=no", nullptr);
            _exit(127);
        }
        for (int i = 0; i < 400 && !ready(); ++i) usleep(50'000);
    }
    ~PulseServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;
    // What a client of this server puts in its environment.
    std::string env() const { return "PULSE_SERVER=unix:" + socket_; }
    bool ready() const { return access(socket_.c_str(), F_OK) == 0; }

private:
    std::string dir_, socket_;
    pid_t pid_ = -1;
};

// parec recording a sink's monitor into a file, 8000 16-bit samples a second, until stopped.
class MonitorRecording {
public:
    MonitorRecording(const PulseServer& server, const std::string& sink, const std::string& file) {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            const std::string env = server.env();
            setenv("PULSE_SERVER", env.substr(env.find('=') + 1).c_str(), 1);
            execlp("parec", "parec", "-d", (sink + ".monitor").c_str(), "--format=s16le", "--channels=1",
                   "--rate=8000", "--raw", nullptr);
            _exit(127);
        }
    }
    ~MonitorRecording() { stop(); }
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// How long (seconds) the recording in `raw` sounds loud enough to be a tone.
double soundingSeconds(const std::string& raw) {
    size_t loud = 0;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8));
        if (v > 1000 || v < -1000) ++loud;
    }
    return static_cast<double>(loud) / 8000;
}

}  // namespace

TEST(SoundCard, TheSpeakerPlaysOnTheSoundDeviceNamedAndNoOther) {
    TempDir dir;
    PulseServer pulse(dir.path());
    ASSERT_TRUE(pulse.ready()) << "pulseaudio did not start: run scripts/setup (pulseaudio, pulseaudio-utils)";
    // The sound server's client library keeps a few allocations to the end; in a sanitizer build
    // their leak report would hide the exit status tested here.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string env = "-u SDL_AUDIODRIVER " + pulse.env() + " ASAN_OPTIONS='" +
                            (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0'";

    // The devices as --audio-in=list names its own: the sound server's name, a tab, the
    // description; either of the two chooses the device.
    std::string listed;
    ASSERT_EQ(runDidah(dir.path(), "--speaker-device=list", &listed, env), 0) << listed;
    EXPECT_NE(("\n" + listed).find("\nrig\tRig\n"), std::string::npos) << listed;
    EXPECT_NE(("\n" + listed).find("\nphones\tHeadphones\n"), std::string::npos) << listed;
    std::string sources;
    ASSERT_EQ(runDidah(dir.path(), "--audio-in=list", &sources, env), 0) << sources;
    EXPECT_NE(("\n" + sources).find("\nrig.monitor\t"), std::string::npos) << sources;

    dir.write("DIDAH.CFG", stationConfig);
    // Real time: mode 3, the straight key held for 300 ms.
    dir.write("key.script", "wait 200\nkey Space\nwait 1500\nkey 3\nwait 800\nalt down\nwait 300\nalt up\nwait 500\n");
    for (const std::string& chosen : {std::string("Rig"), std::string("phones")}) {
        SCOPED_TRACE(chosen);
        double seconds[2];
        {
            MonitorRecording rig(pulse, "rig", dir.path() + "/rig.raw");
            MonitorRecording phones(pulse, "phones", dir.path() + "/phones.raw");
            usleep(500'000);  // both recordings running before the tone
            std::string out;
            EXPECT_EQ(runDidah(dir.path(), "--display=none --script=key.script --speaker-device=" + chosen, &out, env), 0)
                << out;
            EXPECT_EQ(out, "didah: DIDAH.CFG read: all 11 values, pacing count \"300\"\n")
                << "nothing to say of the device when it plays";
            usleep(300'000);
            rig.stop();
            phones.stop();
            seconds[0] = soundingSeconds(dir.read("rig.raw"));
            seconds[1] = soundingSeconds(dir.read("phones.raw"));
        }
        const double played = chosen == "Rig" ? seconds[0] : seconds[1];
        const double other = chosen == "Rig" ? seconds[1] : seconds[0];
        EXPECT_GT(played, 0.15) << "the key was held 300 ms";
        EXPECT_LT(played, 0.6);
        EXPECT_EQ(other, 0.0);
    }

    // A name that is not there: the program says so, runs silent, and plays nowhere else.
    std::string out;
    EXPECT_EQ(runDidah(dir.path(), "--display=none --virtual-time --script=key.script --speaker-device=Radio", &out, env),
              0);
    EXPECT_NE(out.find("--speaker-device=Radio: no sound device is named \"Radio\""), std::string::npos) << out;
    EXPECT_NE(out.find("the program runs silent"), std::string::npos) << out;
}

TEST(SoundCard, ADeviceNameDoesNotGoWithAnotherSpeaker) {
    TempDir dir;
    for (const char* speaker : {"none", "pcspkr"}) {
        std::string out;
        EXPECT_EQ(runDidah(dir.path(), std::string("--speaker=") + speaker + " --speaker-device=Rig", &out, ""), 2);
        EXPECT_EQ(out, std::string("didah: --speaker-device plays on a sound device; it does not go with --speaker=") +
                           speaker + "\n");
    }
}
