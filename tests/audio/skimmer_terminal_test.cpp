// The skimmer beside the station program in a terminal, as an operator runs it over SSH, and a
// logger reading its telnet port: tlf's cluster window, driven through tmux.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cw_audio.h"
#include "support/test_support.h"
#include "support/tmux_session.h"

namespace {

using tmuxsession::Tmux;

bool have(const std::string& program) {
    int status = 0;
    tmuxsession::run("command -v " + program + " >/dev/null 2>&1", &status);
    return status == 0;
}

// A port nobody listens on now: the kernel's choice for a socket of our own, given back.
int freePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t size = sizeof at;
    getsockname(probe, reinterpret_cast<sockaddr*>(&at), &size);
    close(probe);
    return ntohs(at.sin_port);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The view's row of the signal heard at `hz`: its speed and SNR, false when there is none.
bool viewRow(const std::string& screen, int hz, int* wpm, int* snr) {
    std::istringstream rows(screen);
    for (std::string row; std::getline(rows, row);) {
        int h = 0;
        if (std::sscanf(row.c_str(), " %d Hz %d WPM %d dB", &h, wpm, snr) == 3 && h == hz) return true;
    }
    return false;
}

// The program's title in the terminal's 80x25 screen as always, the skimmer's view in the rows
// under the station line (the signals with their text, the spots), and tlf, logged into the
// telnet port, given the same spots in its cluster window.
TEST(TerminalInTmux, TheSkimmersViewAndTlfsClusterWindow) {
    // CI installs both with scripts/setup; without them the test must not pass quietly.
    ASSERT_TRUE(have("tmux")) << "tmux is missing: run scripts/setup";
    ASSERT_TRUE(have("tlf")) << "tlf is missing: run scripts/setup";
    testsupport::TempDir dir;
    dir.write("didah.cfg", "300 \r\n1 \r\n1 \r\n1 \r\n1 \r\n0 \r\nik0tst \r\nMARIO \r\nROMA \r\nno \r\nCQ \r\n");
    cwaudio::PileupOptions o;
    o.seconds = 120;
    for (const auto& [call, hz] : {std::pair{"K1ABC", 700.0}, {"DL5XYZ", 1200.0}, {"JA1QRP", 1900.0}}) {
        cwaudio::Station s;
        s.call = call;
        s.text = std::string("CQ TEST ") + call + " " + call + " TEST";
        s.toneHz = hz;
        s.wpm = 26;
        s.snr500Db = 15;
        s.repeatPauseSeconds = 2;
        o.stations.push_back(s);
    }
    const cwaudio::Pileup p = cwaudio::generatePileup(o);
    std::string error;
    ASSERT_TRUE(cwaudio::writeAudio(dir.path() + "/band.wav", p.samples, p.sampleRate, &error)) << error;
    const std::string port = std::to_string(freePort());

    Tmux station("cd " + dir.path() + " && env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color " DIDAH_BINARY
                 " --skimmer --audio-in=band.wav --display=terminal --dial=14000 --spots=tcp:" + port +
                 " --com1=none --com2=none --lpt1=none --lpt2=none --speaker=none 2>err.txt; sleep 600",
                 140, 45);
    std::string screen;
    ASSERT_TRUE(station.waitForText("DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE", &screen)) << screen;
    // Each spot in the view, the station program's screen above it as it was.
    for (const char* spot : {"DX de IK0TST-#:  14000.7  K1ABC", "DX de IK0TST-#:  14001.2  DL5XYZ",
                             "DX de IK0TST-#:  14001.9  JA1QRP"})
        ASSERT_TRUE(station.waitForText(spot, &screen, 90)) << spot << "\n" << screen;
    EXPECT_NE(screen.find("Signals heard: 3"), std::string::npos) << screen;
    // The speed and level as the decoder has them now: within what a skimmer's spots promise
    // (15 %, 3 dB), not one figure, which moves with each change to the decoder.
    int wpm = 0, snr = 0;
    ASSERT_TRUE(viewRow(screen, 700, &wpm, &snr)) << screen;
    EXPECT_NEAR(wpm, 26, 0.15 * 26) << screen;
    EXPECT_NEAR(snr, 15, 3) << screen;
    EXPECT_NE(screen.find("DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE"), std::string::npos) << screen;

    // tlf in its own folder, told to log into the port and to keep what the cluster sends.
    const std::string tlfDir = dir.path() + "/tlf";
    tmuxsession::run("mkdir -p '" + tlfDir + "' && cp /usr/share/tlf/logcfg.dat '" + tlfDir + "/'");
    tmuxsession::run("cd '" + tlfDir + "' && sed -i 's/^CALL=.*/CALL=IK0TST/; s/^#TELNETHOST=.*/TELNETHOST=127.0.0.1/;"
                     " s/^#TELNETPORT=.*/TELNETPORT=" + port + "/; s/^#CLUSTERLOGIN=.*/CLUSTERLOGIN=IK0TST/;"
                     " s/^#CLUSTER_LOG/CLUSTER_LOG/; s/^NETKEYER/#NETKEYER/' logcfg.dat");
    Tmux logger("cd " + tlfDir + " && TERM=xterm tlf -r; sleep 600");
    ASSERT_TRUE(logger.waitForText("Press any key", &screen)) << screen;
    logger.keys("Enter");
    std::string log;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto allThere = [&] {
        log = fileText(tlfDir + "/clusterlog");
        return log.find("K1ABC") != std::string::npos && log.find("DL5XYZ") != std::string::npos &&
               log.find("JA1QRP") != std::string::npos;
    };
    while (!allThere() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NE(log.find("Please enter your call: Hello IK0TST"), std::string::npos) << log;
    EXPECT_NE(log.find("DX de IK0TST-#:  14000.7  K1ABC        CW "), std::string::npos) << log;
    EXPECT_NE(log.find("DX de IK0TST-#:  14001.2  DL5XYZ       CW "), std::string::npos) << log;
    EXPECT_NE(log.find("DX de IK0TST-#:  14001.9  JA1QRP       CW "), std::string::npos) << log;
    // And its bandmap shows them.
    ASSERT_TRUE(logger.waitForText("JA1QRP", &screen, 30)) << screen;
    EXPECT_NE(screen.find("14000.7"), std::string::npos) << screen;
}

}  // namespace
