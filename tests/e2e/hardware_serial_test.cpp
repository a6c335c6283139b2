// The program on the PC's own serial port, /dev/ttyS0, watched from a second descriptor that
// polls the modem lines: PTT dropped and the key left up at open, F6 raising RTS, a keyed "e" dropping and
// raising DTR, F6 again dropping RTS, Esc leaving them so; the exit dialogue opened while
// transmitting (Esc, Ctrl+C in the terminal) taking PTT off until the operator carries on; and a
// run killed while transmitting leaves them released. Skipped where there is no such port (a pty or a missing device cannot
// show modem lines).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/hardware_run.h"
#include "transmitter/port_log_reader.h"
#include "platform/hosts/host_factory.h"
#include "platform/station_status.h"
#include "support/test_support.h"
#include "transmitter/station_run.h"

namespace {

using hwtest::kPort;
using hwtest::kKeyDownPtt;
using hwtest::kKeyUpPtt;
using hwtest::kReceiving;
using hwtest::LineWatcher;
using hwtest::Lines;
using hwtest::listed;
using hwtest::transitions;

}  // namespace

TEST(HardwareSerial, F6AndAKeyedEMoveRtsAndDtrOnTheRealPort) {
    std::string why;
    LineWatcher watch(&why);
    if (!why.empty()) GTEST_SKIP() << why;
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    dir.write("run.script", txtest::startInMode('1') +
                                "key F6\nwait 600\ntype e\nwait 1500\nkey F6\nwait 500\nkey Esc\nwait 1000\n");
    watch.raiseBoth();  // as another program, or the kernel at a first open, would leave them
    watch.start();
    int status;
    {
        hwtest::Didah didah(dir.path(), {"--display=none", "--script=run.script", "--com1=" + std::string(kPort)});
        status = didah.wait();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    watch.stop();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << hwtest::describeStatus(status) << dir.read("didah.log");
    EXPECT_NE(dir.read("didah.log").find("COM1 (0x3F8) is wired to /dev/ttyS0"), std::string::npos)
        << dir.read("didah.log");

    const auto s = watch.states();
    ASSERT_GE(s.size(), 2u) << listed(s);
    EXPECT_EQ(s[0], kKeyUpPtt) << listed(s);
    EXPECT_EQ(s[1], kReceiving) << "the open drops PTT and keeps the key up before anything else" << listed(s);
    // Until F6 the key stays up: neither the open, nor start-up, nor the tick loop keys it.
    size_t ptt = 2;
    while (ptt < s.size() && s[ptt] == kReceiving) ++ptt;
    ASSERT_LT(ptt, s.size()) << listed(s);
    EXPECT_EQ(s[ptt], kKeyUpPtt) << "the first change after the open is F6's PTT" << listed(s);
    // F6: PTT on and the key up; one dot; F6 again: PTT off with the key left up.
    // (The instant between RTS on and the keyer's first key-up may be too short to see.)
    EXPECT_EQ(transitions(s, kKeyUpPtt, kKeyDownPtt), 1) << "one dot" << listed(s);
    size_t dot = 0;
    while (dot + 1 < s.size() && !(s[dot] == kKeyUpPtt && s[dot + 1] == kKeyDownPtt)) ++dot;
    ASSERT_LT(dot + 2, s.size()) << listed(s);
    EXPECT_EQ(s[dot + 2], kKeyUpPtt) << "the key comes up after the dot" << listed(s);
    EXPECT_EQ(transitions(s, kKeyUpPtt, kReceiving), 2) << "the open, then F6 back to receiving" << listed(s);
    // Esc while receiving moves nothing, and the ending leaves the key up and PTT off.
    EXPECT_EQ(s.back(), kReceiving) << listed(s);
    EXPECT_EQ(watch.current(), kReceiving) << "closing the port changed the lines";

    const auto c = watch.changes();
    for (size_t i = 1; i < c.size(); ++i) {
        if (c[i - 1].lines == kKeyUpPtt && c[i].lines == kKeyDownPtt && i + 1 < c.size()) {
            const auto dot = std::chrono::duration_cast<std::chrono::microseconds>(c[i + 1].at - c[i].at);
            std::printf("the dot lasted %.3f ms on %s (unit 20: 20 counting passes)\n", dot.count() / 1000.0, kPort);
        }
    }
}

TEST(HardwareSerial, InvertedDtrAndRtsKeyTheRealPortTheOtherWayWhileTheLogKeepsTheRegisters) {
    std::string why;
    LineWatcher watch(&why);
    if (!why.empty()) GTEST_SKIP() << why;
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    dir.write("run.script", txtest::startInMode('1') + "key F6\nwait 600\ntype e\nwait 1500\nkey F6\nwait 500\n");
    watch.raiseBoth();
    watch.start();
    int status;
    {
        hwtest::Didah didah(dir.path(), {"--display=none", "--script=run.script", "--port-log=ports.log",
                                         "--com1=" + std::string(kPort) + ",invert=dtr,rts"});
        status = didah.wait();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    watch.stop();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << hwtest::describeStatus(status) << dir.read("didah.log");
    EXPECT_NE(dir.read("didah.log").find("; DTR, RTS inverted)"), std::string::npos) << dir.read("didah.log");

    // On the wire: receiving is DTR off and RTS on, PTT is RTS off, a mark is DTR on.
    constexpr Lines receiving{false, true}, keyUpPtt{false, false}, keyDownPtt{true, false};
    const auto s = watch.states();
    ASSERT_GE(s.size(), 2u) << listed(s);
    EXPECT_EQ(s[1], receiving) << listed(s);
    EXPECT_EQ(transitions(s, receiving, keyUpPtt), 1) << listed(s);
    EXPECT_EQ(transitions(s, keyUpPtt, keyDownPtt), 1) << "one dot" << listed(s);
    EXPECT_EQ(transitions(s, keyDownPtt, keyUpPtt), 1) << listed(s);
    EXPECT_EQ(s.back(), receiving) << listed(s);
    EXPECT_EQ(watch.current(), receiving) << "the ending left the lines the interface's way";

    // The port log is the program's view: the registers of the standard wiring.
    std::vector<int> mcr;
    for (const auto& l : txtest::levels(txtest::parsePortLog(dir.read("ports.log")), "MCR")) mcr.push_back(l.value);
    EXPECT_EQ(mcr, (std::vector<int>{0x01, 0x03, 0x02, 0x03, 0x01})) << dir.read("ports.log");
}

TEST(HardwareSerial, TheBindingOfAnInvertedPortNamesItsLines) {
    std::string why;
    LineWatcher watch(&why);  // holds the port's lock
    if (!why.empty()) GTEST_SKIP() << why;
    platform::resetStationStatus();
    testing::internal::CaptureStderr();
    {
        auto host = platform::connectSerialHost("COM1", "--com1", std::string(kPort) + ",invert=dtr,txd");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("COM1 (0x3F8) is wired to /dev/ttyS0 ("), std::string::npos) << said;
    EXPECT_NE(said.find("; DTR, TXD inverted)"), std::string::npos) << said;
    const auto bindings = platform::stationStatus().bindings;
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].port, "COM1");
    EXPECT_EQ(bindings[0].device, "/dev/ttyS0 (DTR, TXD inverted)");
    platform::resetStationStatus();
}

TEST(HardwareSerial, ARunKilledWhileTransmittingLeavesTheLinesReleased) {
    struct Case {
        int sig;
        bool orderly;  // the run ends as closing the window does; otherwise it dies of the signal
    };
    std::vector<Case> cases = {{SIGTERM, true}, {SIGHUP, true}};
    // SIGKILL, which no handler sees: the watchdog releases the lines.
    for (int sig : {SIGSEGV, SIGABRT, SIGQUIT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP, SIGXCPU, SIGXFSZ, SIGKILL})
        cases.push_back({sig, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        std::string why;
        LineWatcher watch(&why);
        if (!why.empty()) GTEST_SKIP() << why;
        testsupport::TempDir dir;
        dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
        dir.write("run.script", hwtest::longTransmission());
        watch.start();
        int status;
        pid_t group = -1;
        {
            hwtest::Didah didah(dir.path(), {"--display=none", "--script=run.script", "--com1=" + std::string(kPort)});
            ASSERT_TRUE(didah.awaitFile("sending.snap")) << dir.read("didah.log");
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            group = didah.pid();
            didah.signal(c.sig);
            status = didah.wait();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        watch.stop();
        // The watchdog has released the lines by now; its own exit may take longer on a loaded
        // machine (under the sanitizers, their checks at exit), but not without end.
        for (int i = 0; i < 500 && hwtest::liveProcessesOfGroup(group) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(hwtest::liveProcessesOfGroup(group), 0) << "the watchdog stayed behind";
        if (c.orderly)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << hwtest::describeStatus(status);
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << hwtest::describeStatus(status);
        const auto s = watch.states();
        bool transmitted = false;
        for (const Lines& l : s) transmitted = transmitted || l.rts;
        EXPECT_TRUE(transmitted) << "PTT never came on" << listed(s);
        EXPECT_EQ(watch.current(), kReceiving) << "after the end" << listed(s);
    }
}

TEST(HardwareSerial, TheExitDialogueTakesTheRealPortOffTheAirUntilTheOperatorCarriesOn) {
    struct Case {
        const char* opens;
        hwtest::Didah::Console console;
        const char* scriptKey;    // what the script presses, if anything
        const char* typed;        // what the test types at the terminal
    };
    for (const Case& c : {Case{"Esc", hwtest::Didah::Console::None, "key Esc\n", ""},
                          Case{"Ctrl+C in the terminal", hwtest::Didah::Console::Terminal, "", "\x03"}}) {
        SCOPED_TRACE(c.opens);
        std::string why;
        LineWatcher watch(&why);
        if (!why.empty()) GTEST_SKIP() << why;
        testsupport::TempDir dir;
        dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
        // Dashes keyed one after the other; the dialogue opens in the middle of them and the
        // operator carries on 2 s later.
        dir.write("run.script", txtest::startInMode('1') + "key F6\nwait 200\ntype tttttttttttttttttttt\nwait 700\n" +
                                    "snapshot sending.snap\n" + c.scriptKey + "wait 1500\nsnapshot asking.snap\n" +
                                    "wait 500\nkey N\nwait 200\nkey n\nwait 1000\nsnapshot resumed.snap\n" +
                                    "wait 200\nkey F6\nwait 500\n");
        watch.start();
        std::vector<LineWatcher::Change> atAsking, atResumed;
        int status;
        {
            const std::string display = c.console == hwtest::Didah::Console::Terminal ? "--display=terminal" : "--display=none";
            hwtest::Didah didah(dir.path(), {display, "--script=run.script", "--port-log=ports.log",
                                             "--com1=" + std::string(kPort)},
                                "didah.log", -1, c.console);
            ASSERT_TRUE(didah.awaitFile("sending.snap")) << dir.read("didah.log");
            didah.type(c.typed);
            ASSERT_TRUE(didah.awaitFile("asking.snap")) << dir.read("didah.log");
            atAsking = watch.changes();
            ASSERT_TRUE(didah.awaitFile("resumed.snap")) << dir.read("didah.log");
            atResumed = watch.changes();
            status = didah.wait();
        }
        watch.stop();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << hwtest::describeStatus(status) << dir.read("didah.log");
        ASSERT_FALSE(atAsking.empty());
        std::vector<Lines> s;
        for (const auto& ch : atAsking) s.push_back(ch.lines);
        // Keyed dashes, then the dialogue: key up and PTT off, and so they stay while it asks.
        EXPECT_GE(transitions(s, kKeyUpPtt, kKeyDownPtt), 1) << listed(s);
        EXPECT_EQ(s.back(), kReceiving) << "while the dialogue asks" << listed(s);
        EXPECT_EQ(watch.current(), kReceiving);
        // Carrying on: PTT on again with the key up; the dashes still waiting are not sent.
        ASSERT_GT(atResumed.size(), atAsking.size());
        EXPECT_EQ(atResumed[atAsking.size()].lines, kKeyUpPtt);
        EXPECT_EQ(atResumed.back().lines, kKeyUpPtt) << "nothing keyed after carrying on";
        // TXD: no break from the dialogue's release until the end.
        const auto writes = txtest::parsePortLog(dir.read("ports.log"));
        int64_t releasedAt = -1;
        for (const auto& w : writes)
            if (w.reg == "MCR" && w.value == 0x01 && releasedAt < 0 && w.us > 1500'000) releasedAt = w.us;
        ASSERT_GE(releasedAt, 0) << dir.read("ports.log");
        for (const auto& w : writes) {
            if (w.reg == "LCR" && w.us >= releasedAt) {
                EXPECT_EQ(w.value, 0) << "break at " << w.us;
            }
        }
    }
}

TEST(HardwareSerial, ASecondStationOnThePortSaysWhoHasItAndLeavesItsLinesAlone) {
    std::string why;
    LineWatcher watch(&why);
    if (!why.empty()) GTEST_SKIP() << why;
    testsupport::TempDir first, second;
    for (testsupport::TempDir* d : {&first, &second}) d->write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    // The first station transmits with nothing to send, on an interface keyed by DTR on: DTR off
    // and RTS on, so that a second program's open, which raises both, would show.
    first.write("run.script", txtest::startInMode('1') + "key F6\nwait 300\nsnapshot ptt.snap\nwait 120000\n");
    second.write("run.script", txtest::startInMode('1') + "key F6\nwait 500\ntype eeee\nwait 1000\n");
    watch.start();
    hwtest::Didah transmitting(first.path(), {"--display=none", "--script=run.script",
                                              "--com1=" + std::string(kPort) + ",invert=dtr"});
    ASSERT_TRUE(transmitting.awaitFile("ptt.snap")) << first.read("didah.log");
    const pid_t firstPid = transmitting.pid();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = watch.changes();
    int status;
    {
        hwtest::Didah other(second.path(), {"--display=none", "--script=run.script", "--com1=" + std::string(kPort)});
        status = other.wait();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto after = watch.changes();
    transmitting.signal(SIGTERM);
    transmitting.wait();
    watch.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << hwtest::describeStatus(status);
    const std::string said = second.read("didah.log");
    EXPECT_NE(said.find("didah: COM1 (0x3F8) is not connected: /dev/ttyS0 is in use by didah (process " +
                        std::to_string(firstPid) + ")"),
              std::string::npos)
        << said;
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back().lines, (Lines{false, true})) << "the first station's PTT on, its key up";
    // Nothing of the second station reached the port, not even an open's raise of DTR and RTS.
    std::vector<Lines> moved;
    for (size_t i = before.size(); i < after.size(); ++i) moved.push_back(after[i].lines);
    EXPECT_TRUE(moved.empty()) << listed(moved);
}
