// --key-audio as a rig keyed by VOX hears it: the keyed tone played on a null sink of a PulseAudio
// of the test's own, and a second station decoding that sink's monitor.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "support/own_pulseaudio.h"
#include "support/test_support.h"
#include "transmitter/station_run.h"

using testsupport::OwnPulseAudio;

TEST(SoundCard, TheKeyedToneOnASinkIsDecodedBackFromItsMonitor) {
    testsupport::TempDir dir;
    OwnPulseAudio pulse(dir.path());
    if (!pulse.ready()) GTEST_SKIP() << "PulseAudio cannot start here (see " << dir.path() << "/pulse/server.log)";
    testsupport::TempDir sender, listener;
    // No sidetone: only the keyed tone sounds on the sink.
    txtest::StationConfigFile config;
    config.sidetone = "0";
    sender.write("DIDAH.CFG", config.text());
    listener.write("DIDAH.CFG", config.text());
    const std::string message = "cq de ik1abc";
    // 30 WPM (unit 8) at both ends, about 9 s of keying; the listener starts first, hears for
    // 16 s and follows the speed, so this keyer's gaps of 4 units between letters are not words.
    sender.write("run.script", txtest::startInMode('1') + "key F6\nwait 50\nkey F2\ntype 8\nkey Enter\ntype vvv " +
                                   message + "@\nwait 11000\n");
    listener.write("run.script", txtest::startInMode('1') + "key F2\ntype 8\nkey Enter\nwait 16000\n");
    const std::string env = "env PULSE_SERVER=" + pulse.server() + " ";
    auto heard = std::async(std::launch::async, [&] {
        std::string out;
        testsupport::runDidah(listener.path(),
                              "--display=none --script=run.script --audio-in=didahtest.monitor --tone=700 --track-speed --text-out=text.txt",
                              &out, env);
        return out;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    std::string out;
    const int status = testsupport::runDidah(
        sender.path(), "--display=none --script=run.script --port-log=ports.log --key-audio=didahtest --key-audio-pitch=700",
        &out, env);
    const std::string listenerOut = heard.get();
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("didah: keyed tone on didahtest, 700 Hz at 50 %"), std::string::npos) << out;
    const std::string text = listener.read("text.txt");
    EXPECT_NE(text.find(" RX "), std::string::npos) << listenerOut;
    EXPECT_NE(text.find("CQ DE IK1ABC"), std::string::npos) << text << listenerOut;
    // PTT as configured: RTS and pin 3 on for the transmission, as without the keyed tone.
    EXPECT_NE(sender.read("ports.log").find("LPT 03"), std::string::npos);
}

TEST(KeyAudio, ASinkThatCannotBeHadIsSaidAndVirtualTimeIsRefused) {
    txtest::StationRun station;
    station.dir.write("run.script", txtest::startInMode('1') + "key F6\nwait 300\n");
    std::string out;
    EXPECT_EQ(testsupport::runDidah(station.dir.path(), "--display=none --virtual-time --script=run.script --key-audio=default", &out), 2);
    EXPECT_NE(out.find("--key-audio plays in real time only"), std::string::npos) << out;
    EXPECT_EQ(testsupport::runDidah(station.dir.path(), "--display=none --script=run.script --key-audio=nosuchsink", &out,
                                    "env PULSE_SERVER=unix:/nonexistent "),
              0);
    EXPECT_NE(out.find("--key-audio=nosuchsink: cannot play ("), std::string::npos) << out;
}
