// Ending a real-time run with a signal in the middle of a transmission: the port log's last
// lines put the key up, PTT off and break off, and the run ends as closing the window does.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "e2e/hardware_run.h"
#include "support/test_support.h"
#include "transmitter/port_log_reader.h"
#include "transmitter/station_run.h"

namespace {

std::map<std::string, int> lastValues(const std::vector<txtest::PortWrite>& writes) {
    std::map<std::string, int> last;
    for (const txtest::PortWrite& w : writes) last[w.reg] = w.value;
    return last;
}

}  // namespace

TEST(HardwareSignals, ASignalWhileTransmittingLeavesEveryLineReleased) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        testsupport::TempDir dir;
        dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
        dir.write("run.script", hwtest::longTransmission());
        hwtest::Didah didah(dir.path(), {"--display=none", "--script=run.script", "--port-log=ports.log"});
        ASSERT_TRUE(didah.awaitFile("sending.snap")) << dir.read("didah.log");
        didah.signal(sig);
        const int status = didah.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << hwtest::describeStatus(status) << "\n" << dir.read("didah.log");

        const auto writes = txtest::parsePortLog(dir.read("ports.log"));
        // It was transmitting: PTT on both ports and the key going down.
        bool pttOn = false, keyedDown = false;
        for (const auto& w : writes) {
            if (w.reg == "LPT" && (w.value & 0x02)) pttOn = true;
            if (pttOn && w.reg == "LPT" && !(w.value & 0x01)) keyedDown = true;
        }
        EXPECT_TRUE(pttOn && keyedDown) << dir.read("ports.log");
        // The last word on every line.
        const auto last = lastValues(writes);
        ASSERT_TRUE(last.count("MCR") && last.count("LCR") && last.count("LPT")) << dir.read("ports.log");
        EXPECT_EQ(last.at("MCR") & 0x03, 0x01) << "DTR on (key up), RTS off (PTT off)";
        EXPECT_EQ(last.at("LCR") & 0x40, 0) << "break off";
        EXPECT_EQ(last.at("LPT") & 0x03, 0x01) << "pin 2 high (key up), pin 3 low (PTT off)";
        EXPECT_EQ(last.at("SPK"), 0) << "the sidetone silent";
        // Nothing after the release puts PTT back on.
        const txtest::PortWrite& end = writes.back();
        EXPECT_FALSE((end.reg == "MCR" || end.reg == "LPT") && (end.value & 0x02)) << dir.read("ports.log");
    }
}
