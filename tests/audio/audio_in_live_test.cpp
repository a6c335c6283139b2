// The live path for real: a PulseAudio server of the test's own with a null sink, a recording
// played into it with paplay, and the program capturing the sink's monitor in real time.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "e2e/receiver_run.h"
#include "support/cw_audio.h"
#include "support/own_pulseaudio.h"
#include "support/test_support.h"

namespace {

using receiver_e2e::Snapshot;
using testsupport::OwnPulseAudio;

// Runs the program in real time against a private PulseAudio server and judges it by its messages
// and final screen. Each test writes this configuration and a key script to a temporary directory,
// and a second thread plays a recording or stops the server while runDidah blocks. The script's
// last wait sets how long the program runs, so it must outlast whatever that thread does.
const char* const kConfig =
    "' DIDAH.CFG\r\n300 pacing\r\n1 com\r\n1 lpt\r\n1 sidetone\r\n1 colour\r\n0 tone\r\nIK1ABC call\r\n"
    "Mario name\r\nTorino qth\r\nno auto\r\nx trigger\r\n";

// Joins the rows with no separator, so that text running on from one row to the next can still be
// compared as one string.
std::string receivedText(const Snapshot& s) {
    std::string all;
    for (int r = 12; r <= 23; ++r) all += s.text(r);
    return all;
}

TEST(SoundCard, ALivePulseAudioSourceIsDecoded) {
    testsupport::TempDir dir;
    OwnPulseAudio pulse(dir.path());
    if (!pulse.ready()) GTEST_SKIP() << "PulseAudio cannot start here (see " << dir.path() << "/pulse/server.log)";
    dir.write("DIDAH.CFG", kConfig);
    const std::string message = "CQ CQ DE DL1ABC DL1ABC PSE K";
    cwaudio::Options o;
    o.text = "VVV VVV " + message;
    o.snrDb = 10;
    o.sampleRate = 44100;  // the server resamples it to the capture's 8000 Hz
    const cwaudio::Audio a = cwaudio::generate(o);
    ASSERT_TRUE(cwaudio::writeAudio(dir.path() + "/live.wav", a.samples, a.sampleRate));
    // The cast drops up to a second and the player starts 1.5 s late, so 4 s are added. A
    // recording of 20.7 s gives a wait of 24 s, beginning at least 0.5 s into the script; playback
    // ends near 22.2 s, leaving over 2 s.
    const int seconds = int(a.seconds()) + 4;
    // The 12 typed after F2 is the dot in 5 ms ticks: 60 ms, or 20 WPM (240 / 20).
    dir.write("live.script", "key Space\nkey 1\nwait 400\nkey F2\nwait 100\ntype 12\nkey Enter\nwait " +
                                 std::to_string(seconds * 1000) + "\n");
    // The recording starts once the program is listening, as a radio would be switched on.
    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // The exit status is dropped: if paplay fails, the test shows it through the missing tone
        // and text.
        std::system(("PULSE_SERVER=" + pulse.server() + " paplay -d didahtest '" + dir.path() + "/live.wav'").c_str());
    });
    std::string out;
    const int status = testsupport::runDidah(
        dir.path(), "--display=none --script=live.script --snapshot=end.txt --audio-in=didahtest.monitor", &out,
        "env PULSE_SERVER=" + pulse.server() + " ");
    // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable ends the whole test process.
    player.join();
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("didah: audio in: PulseAudio source didahtest.monitor (8000 Hz)"), std::string::npos) << out;
    EXPECT_NE(out.find("didah: audio in: tone found at 700 Hz\n"), std::string::npos) << out;
    const std::string got = receivedText(Snapshot(dir.read("end.txt")));
    // Without this guard a shorter text would make the subtraction below wrap round, and substr
    // would throw.
    ASSERT_GE(got.size(), message.size()) << got;
    // Only the tail is compared, since the V's may be partly lost while the tone is being found.
    EXPECT_EQ(got.substr(got.size() - message.size()), message) << got;
}

// A rig with two receivers gives the second on the right: with --audio-channel=right only that
// one is heard, where the two mixed to one would garble each other at the same pitch.
TEST(SoundCard, OneChannelOfTheCardIsHeardAlone) {
    testsupport::TempDir dir;
    OwnPulseAudio pulse(dir.path());
    if (!pulse.ready()) GTEST_SKIP() << "PulseAudio cannot start here (see " << dir.path() << "/pulse/server.log)";
    dir.write("DIDAH.CFG", kConfig);
    const std::string left = "CQ CQ DE DL1ABC DL1ABC PSE K", right = "TEST OK2XYZ OK2XYZ TEST";
    cwaudio::Options o;
    o.snrDb = 10;
    o.sampleRate = 44100;
    o.text = "VVV VVV " + left;
    const cwaudio::Audio l = cwaudio::generate(o);
    o.text = "VVV VVV " + right;
    o.wpm = 24;
    o.seed = 2;
    const cwaudio::Audio r = cwaudio::generate(o);
    // Interleaved frames, left sample then right, as long as the longer signal; the shorter one is
    // followed by zeros, which are silence.
    std::vector<float> both(2 * std::max(l.samples.size(), r.samples.size()), 0.0f);
    for (size_t i = 0; i < l.samples.size(); ++i) both[2 * i] = l.samples[i];
    for (size_t i = 0; i < r.samples.size(); ++i) both[2 * i + 1] = r.samples[i];
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir.path() + "/two.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // The count is in frames, not samples, hence half the vector's size.
    sf_writef_float(f, both.data(), sf_count_t(both.size() / 2));
    sf_close(f);
    const int seconds = int(double(both.size() / 2) / 44100) + 4;
    // The right channel is sent at 24 WPM, so the unit is 240 / 24 = 10.
    dir.write("live.script", "key Space\nkey 1\nwait 400\nkey F2\nwait 100\ntype 10\nkey Enter\nwait " +
                                 std::to_string(seconds * 1000) + "\n");
    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::system(("PULSE_SERVER=" + pulse.server() + " paplay -d didahtest '" + dir.path() + "/two.wav'").c_str());
    });
    std::string out;
    const int status = testsupport::runDidah(
        dir.path(),
        "--display=none --script=live.script --snapshot=end.txt --audio-in=didahtest.monitor --audio-channel=right",
        &out, "env PULSE_SERVER=" + pulse.server() + " ");
    player.join();
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("didah: audio in: PulseAudio source didahtest.monitor (8000 Hz, the right one)"),
              std::string::npos)
        << out;
    const std::string got = receivedText(Snapshot(dir.read("end.txt")));
    EXPECT_NE(got.find(right), std::string::npos) << got;
    // This call sign is only in the left channel's text, so finding it would mean the channels
    // were mixed.
    EXPECT_EQ(got.find("DL1ABC"), std::string::npos) << got;
}

TEST(SoundCard, ADeviceThatFailsDuringTheRunIsSaidOnceAndTheProgramGoesOn) {
    testsupport::TempDir dir;
    OwnPulseAudio pulse(dir.path());
    if (!pulse.ready()) GTEST_SKIP() << "PulseAudio cannot start here (see " << dir.path() << "/pulse/server.log)";
    dir.write("DIDAH.CFG", kConfig);
    // The server stops after 1.5 s, which leaves the program about two seconds in which a repeated
    // message would show.
    dir.write("run.script", "key Space\nkey 1\nwait 3500\n");
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        pulse.stop();
    });
    std::string out;
    const int status = testsupport::runDidah(
        dir.path(), "--display=none --script=run.script --snapshot=end.txt --audio-in=didahtest.monitor", &out,
        "env PULSE_SERVER=" + pulse.server() + " ");
    killer.join();
    EXPECT_EQ(status, 0) << out;
    const size_t at = out.find("didah: audio in: didahtest.monitor stopped working (");
    ASSERT_NE(at, std::string::npos) << out;
    // The search starts at the end of the first message's line, so that message cannot match
    // itself.
    EXPECT_EQ(out.find("stopped working", out.find('\n', at)), std::string::npos) << out;  // once
    // The program went on: the status line is drawn and the run ended with its script.
    EXPECT_EQ(Snapshot(dir.read("end.txt")).text(1).substr(74, 5), "RICEZ");
}

}  // namespace
