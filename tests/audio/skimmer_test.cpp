// The skimmer as a station runs it: `didah --skimmer --audio-in=FILE` on generated pileups, the
// spots it prints checked against the stations that were sent (their calls, frequencies, speeds
// and levels), the DX cluster's columns, the telnet port with a client, and bad values.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cw_audio.h"
#include "support/own_pulseaudio.h"
#include "support/rigctld.h"
#include "support/test_support.h"

namespace {

struct SpotFields {
    std::string line, spotter, call, kind, time;
    double kHz = 0;
    int snr = 0, wpm = 0;
};

// The columns of a cluster line, as a logger reads them.
SpotFields parse(const std::string& line) {
    SpotFields s;
    s.line = line;
    if (line.size() < 68 || line.compare(0, 6, "DX de ") != 0) return s;
    s.spotter = line.substr(6, line.find(':') - 6);
    s.kHz = std::stod(line.substr(line.find(':') + 1, 24 - line.find(':') - 1));
    s.call = line.substr(26, 13);
    s.call.erase(s.call.find_last_not_of(' ') + 1);
    std::istringstream comment(line.substr(39, 24));
    std::string cw, db, wpm;
    comment >> cw >> s.snr >> db >> s.wpm >> wpm >> s.kind;
    if (cw != "CW" || db != "dB" || wpm != "WPM") s.call.clear();
    s.time = line.substr(63);
    return s;
}

class Skimmer : public testing::Test {
protected:
    testsupport::TempDir dir;
    std::string err;

    cwaudio::Pileup write(const std::string& name, const std::vector<cwaudio::Station>& stations, double seconds = 40,
                          std::vector<double> carriers = {}) {
        cwaudio::PileupOptions o;
        o.stations = stations;
        o.seconds = seconds;
        o.carrierHz = std::move(carriers);
        o.seed = 7;
        cwaudio::Pileup p = cwaudio::generatePileup(o);
        std::string error;
        EXPECT_TRUE(cwaudio::writeAudio(dir.path() + "/" + name, p.samples, p.sampleRate, &error)) << error;
        return p;
    }

    // Runs didah in the test's folder; the spots (standard output) one a line, standard error
    // in `err`.
    int skim(const std::string& args, std::vector<std::string>* lines) {
        const std::string cmd = "cd '" + dir.path() + "' && '" DIDAH_BINARY "' " + args + " 2>err.txt";
        int status = -1;
        const std::string out = testsupport::commandOutput(cmd, &status);
        err = dir.read("err.txt");
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) lines->push_back(l);
        return status;
    }
};

cwaudio::Station station(const std::string& call, double hz, double wpm, double snr, std::string text = "") {
    cwaudio::Station s;
    s.call = call;
    s.text = text.empty() ? "CQ TEST " + call + " " + call + " TEST" : text;
    s.toneHz = hz;
    s.wpm = wpm;
    s.snr500Db = snr;
    s.repeatPauseSeconds = 2.5;
    return s;
}

// Five stations across the band at 6 to 20 dB in 500 Hz, on pitches of whole hundreds of Hz: with
// the dial on a whole kHz each spot's frequency (to 100 Hz) is the true one exactly when the
// skimmer's estimate is within 50 Hz of it.
TEST_F(Skimmer, EveryStationSpottedWithItsFrequencySpeedAndLevel) {
    dir.write("didah.cfg", "300 \n1 \n1 \n1 \n1 \n0 \ni0abc \nMario \nRoma \nx \nx \n");
    const std::vector<cwaudio::Station> sent = {
        station("K1ABC", 500, 22, 6), station("DL5XYZ", 900, 28, 10), station("JA1QRP", 1400, 33, 14),
        station("9A2AA", 2000, 18, 20, "CQ CQ DE 9A2AA 9A2AA K"), station("VE3ZZ", 2700, 25, 8)};
    const cwaudio::Pileup p = write("band.wav", sent);
    std::vector<std::string> lines;
    ASSERT_EQ(skim("--skimmer --audio-in=band.wav --dial=14000 --start-time=23:59:30", &lines), 0) << err;
    std::map<std::string, SpotFields> spots;
    for (const std::string& l : lines) {
        const SpotFields s = parse(l);
        ASSERT_FALSE(s.call.empty()) << "not a cluster line: " << l;
        EXPECT_EQ(spots.count(s.call), 0u) << "spotted twice: " << l;
        spots[s.call] = s;
    }
    ASSERT_EQ(spots.size(), sent.size()) << testing::PrintToString(lines);
    for (size_t i = 0; i < sent.size(); ++i) {
        const cwaudio::Station& st = sent[i];
        ASSERT_EQ(spots.count(st.call), 1u) << st.call << " missing: " << testing::PrintToString(lines);
        const SpotFields& s = spots[st.call];
        EXPECT_EQ(s.spotter, "I0ABC-#") << s.line;
        EXPECT_NEAR(s.kHz, 14000 + st.toneHz / 1000, 1e-6) << s.line;
        EXPECT_NEAR(s.wpm, st.wpm, 0.15 * st.wpm) << s.line;
        EXPECT_NEAR(s.snr, p.measuredSnr500Db[i], 3.0) << s.line;
        EXPECT_EQ(s.kind, "CQ") << s.line;
        // From 23:59:30 the spots come in the first seconds past midnight, or just before.
        EXPECT_TRUE(s.time == "2359Z" || s.time == "0000Z") << s.line;
    }
}

// Stations over digital silence (a generated file, a loopback): with no noise at all the tones'
// side lobes must not stand out as signals, nor a lone station's keying be lost, and every call
// is spotted as sent. (Their SNR is not asked: it is read against the channel's own filter's
// edges, the only thing in its gaps.)
TEST_F(Skimmer, StationsOverDigitalSilenceAreSpottedAndNothingElse) {
    for (const bool second : {false, true}) {
        cwaudio::Options o;
        o.text = "CQ CQ DE K1ABC K1ABC K CQ CQ DE K1ABC K1ABC K CQ DE K1ABC K";
        o.wpm = 22;
        o.toneHz = 800;
        std::set<std::string> sent = {"K1ABC"};
        if (second) {
            o.secondText = "CQ TEST DL5XYZ DL5XYZ TEST  CQ TEST DL5XYZ DL5XYZ TEST  CQ TEST DL5XYZ DL5XYZ TEST";
            o.secondOffsetHz = 600;
            o.secondDb = -10;
            o.secondWpm = 28;
            sent.insert("DL5XYZ");
        }
        const cwaudio::Audio a = cwaudio::generate(o);
        std::string error;
        ASSERT_TRUE(cwaudio::writeAudio(dir.path() + "/clean.wav", a.samples, a.sampleRate, &error)) << error;
        std::vector<std::string> lines;
        ASSERT_EQ(skim("--skimmer --audio-in=clean.wav --dial=7000 --start-time=12:00:00", &lines), 0) << err;
        std::set<std::string> calls;
        for (const std::string& l : lines) {
            const SpotFields f = parse(l);
            ASSERT_FALSE(f.call.empty()) << "not a cluster line: " << l;
            calls.insert(f.call);
        }
        EXPECT_EQ(calls, sent) << testing::PrintToString(lines);
    }
}

// Pileups as the bench makes them (random calls and contest texts at 20 to 35 WPM and 6 to 20 dB
// over 300-2900 Hz, a minute each), on seeds the skimmer was not tuned on: the aims hold. Recall
// is of the stations sent at +6 dB and above (the SNR errors are from the levels measured on
// the generated parts); a spot is busted
// when its call was not sent or it is more than 100 Hz (50 Hz and the cluster line's rounding)
// from its station.
TEST_F(Skimmer, PileupsMeetTheAims) {
    struct Case {
        const char* name;
        int stations;
        double spacingHz, fadingDb;
        uint64_t seed;
        double leastRecall;  // 0: not an aim of this case
        bool everySnr;       // each spot's SNR within 3 dB, not only their mean
        double snrLow = 6, snrHigh = 20;
        double meanSnrError = 3;  // the most the spots' SNR may be off on the mean, dB
    };
    // Near the noise recall is no aim, precision is: at 0 dB seed 38 gave a busted spot before
    // the rules for signals near the noise. Twenty strong stations 130 Hz apart read their SNR
    // within a dB on the mean once their keying is not taken for noise (it was 1.8 dB low).
    for (const Case& c : {Case{"5 stations", 5, 40, 0, 31, 0.95, true}, Case{"50 in 2.6 kHz", 50, 40, 0, 32, 0.95, true},
                         Case{"50 in 2.6 kHz", 50, 40, 0, 33, 0.95, true},
                         Case{"20 fading 10 dB", 20, 100, 10, 34, 0, false},
                         Case{"20 at +3 dB", 20, 100, 0, 35, 0, false, 3, 3}, Case{"20 at 0 dB", 20, 100, 0, 38, 0, false, 0, 0},
                         Case{"20 at +20 dB", 20, 100, 0, 36, 0.95, true, 20, 20, 1.0}}) {
        cwaudio::PileupOptions o;
        o.stations = cwaudio::randomStations(c.stations, 300, 2900, c.spacingHz, c.snrLow, c.snrHigh, 20, 35, c.seed);
        for (cwaudio::Station& st : o.stations) {
            st.fadingDb = c.fadingDb;
            st.fadingHz = c.fadingDb > 0 ? 0.2 : 0;
        }
        o.seconds = 60;
        o.seed = c.seed;
        const cwaudio::Pileup p = cwaudio::generatePileup(o);
        std::string error;
        ASSERT_TRUE(cwaudio::writeAudio(dir.path() + "/pileup.wav", p.samples, p.sampleRate, &error)) << error;
        std::vector<std::string> lines;
        ASSERT_EQ(skim("--skimmer --audio-in=pileup.wav --dial=14000 --start-time=12:00:00", &lines), 0) << err;
        std::map<std::string, size_t> sent;
        for (size_t i = 0; i < p.stations.size(); ++i) sent[p.stations[i].call] = i;
        std::map<std::string, bool> found;
        int busted = 0;
        double snrErrors = 0;
        for (const std::string& l : lines) {
            const SpotFields s = parse(l);
            const auto at = sent.find(s.call);
            if (at == sent.end() || std::abs(s.kHz - 14000 - p.stations[at->second].toneHz / 1000) > 0.1) {
                ++busted;
                ADD_FAILURE() << c.name << " seed " << c.seed << ": busted " << l;
                continue;
            }
            const cwaudio::Station& st = p.stations[at->second];
            found[s.call] = true;
            EXPECT_NEAR(s.wpm, st.wpm, 0.15 * st.wpm) << c.name << ": " << l;
            const double snrError = s.snr - p.measuredSnr500Db[at->second];
            snrErrors += std::abs(snrError);
            if (c.everySnr) {
                EXPECT_NEAR(snrError, 0, 3.0) << c.name << ": " << l;
            }
        }
        EXPECT_LE(100 * busted, int(lines.size())) << c.name << " seed " << c.seed;
        ASSERT_FALSE(found.empty()) << c.name;
        EXPECT_LE(snrErrors / double(found.size()), c.meanSnrError) << c.name << " seed " << c.seed;
        int strong = 0, strongFound = 0;
        std::string missed;
        for (size_t i = 0; i < p.stations.size(); ++i) {
            if (p.stations[i].snr500Db < 6) continue;
            ++strong;
            if (found.count(p.stations[i].call)) ++strongFound;
            else missed += " " + p.stations[i].call;
        }
        EXPECT_GE(strongFound, c.leastRecall * strong) << c.name << " seed " << c.seed << ", missed:" << missed;
    }
}

// Two stations 100 Hz apart, the weaker 10 dB under the stronger, at their own speeds; a drifting
// one; a steady carrier beside another. Each is spotted once, at its own frequency.
TEST_F(Skimmer, NeighboursDriftAndCarriers) {
    cwaudio::Station drifting = station("OH2DR", 2200, 24, 12);
    drifting.driftHz = 120;  // in the 40 s: the spot comes in its first half
    const std::vector<cwaudio::Station> sent = {station("G4AAA", 700, 20, 18), station("F6BBB", 800, 30, 8),
                                                drifting, station("SP9CCC", 1500, 26, 12)};
    write("band.wav", sent, 40, {1350});
    std::vector<std::string> lines;
    ASSERT_EQ(skim("--skimmer --audio-in=band.wav --dial=7000", &lines), 0) << err;
    std::map<std::string, SpotFields> spots;
    for (const std::string& l : lines) spots[parse(l).call] = parse(l);
    EXPECT_EQ(lines.size(), sent.size()) << testing::PrintToString(lines);
    ASSERT_EQ(spots.count("G4AAA"), 1u) << testing::PrintToString(lines);
    ASSERT_EQ(spots.count("F6BBB"), 1u) << testing::PrintToString(lines);
    EXPECT_NEAR(spots["G4AAA"].kHz, 7000.7, 1e-6);
    EXPECT_NEAR(spots["F6BBB"].kHz, 7000.8, 1e-6);
    ASSERT_EQ(spots.count("OH2DR"), 1u) << testing::PrintToString(lines);
    EXPECT_GE(spots["OH2DR"].kHz, 7002.2 - 1e-6);
    EXPECT_LE(spots["OH2DR"].kHz, 7002.3 + 1e-6);
    ASSERT_EQ(spots.count("SP9CCC"), 1u) << testing::PrintToString(lines);
    EXPECT_NEAR(spots["SP9CCC"].kHz, 7001.5, 1e-6);
}

// Noise and carriers alone, and stations too weak to read: no spot at all, rather than a guess.
TEST_F(Skimmer, NothingSpottedThatWasNotSent) {
    std::vector<std::string> lines;
    write("quiet.wav", {}, 30, {600, 1900});
    ASSERT_EQ(skim("--skimmer --audio-in=quiet.wav", &lines), 0) << err;
    EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
    std::vector<cwaudio::Station> weak;
    for (int i = 0; i < 10; ++i)
        weak.push_back(station("W" + std::to_string(i) + "WEAK", 400 + 250 * i, 25, -6));
    write("weak.wav", weak, 40);
    ASSERT_EQ(skim("--skimmer --audio-in=weak.wav", &lines), 0) << err;
    for (const std::string& l : lines) {
        const std::string call = parse(l).call;
        EXPECT_TRUE(call.size() == 5 && call[0] == 'W' && call.substr(2) == "WEAK") << "busted: " << l;
    }
}

// Without a call sign in DIDAH.CFG the spots say NOCALL, and the operator is told.
TEST_F(Skimmer, NoCallSignSaid) {
    write("one.wav", {station("K1ABC", 700, 25, 15)}, 20);
    std::vector<std::string> lines;
    ASSERT_EQ(skim("--skimmer --audio-in=one.wav", &lines), 0) << err;
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("DX de NOCALL-#:", 0), 0u) << lines[0];
    EXPECT_NE(err.find("DIDAH.CFG gives no call sign"), std::string::npos) << err;
}

// With a rig bound the spots' frequency is the rig's, as hamlib reads it, plus the pitch: read
// again at each run, so a rig tuned elsewhere spots elsewhere.
TEST_F(Skimmer, TheFrequencyFromTheRig) {
    if (access(rigtest::kRigctld, X_OK) != 0) GTEST_SKIP() << "rigctld is not installed (apt-get install libhamlib-utils)";
    rigtest::Rigctld rig(dir.path() + "/rigctld.log");
    write("band.wav", {station("K1ABC", 700, 25, 15), station("DL5XYZ", 1500, 30, 12)}, 25);
    struct Case {
        const char *tune, *first, *second;
    };
    for (const Case c : {Case{"F 14025000\n", "  14025.7  K1ABC ", "  14026.5  DL5XYZ "},
                         Case{"F 7001200\n", "   7001.9  K1ABC ", "   7002.7  DL5XYZ "}}) {
        ASSERT_TRUE(rigtest::tcpSay(rig.port(), c.tune));
        std::vector<std::string> lines;
        ASSERT_EQ(skim("--skimmer --audio-in=band.wav --rig=2,127.0.0.1:" + std::to_string(rig.port()), &lines), 0)
            << err;
        std::string spots;
        for (const std::string& l : lines) spots += l + "\n";
        EXPECT_EQ(lines.size(), 2u) << spots;
        EXPECT_NE(spots.find(c.first), std::string::npos) << spots << err;
        EXPECT_NE(spots.find(c.second), std::string::npos) << spots << err;
    }
}

// A rig nobody answers for: said in the skimmer's words (no station program runs), and the spots
// go on at the pitch alone, as without --dial.
TEST_F(Skimmer, ARigThatCannotBeReachedIsSaidAndTheSpotsGoOnWithoutIt) {
    write("band.wav", {station("K1ABC", 700, 25, 15)}, 15);
    // A port nobody listens on: the kernel's choice for a socket of our own, given back at once.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t size = sizeof at;
    getsockname(probe, reinterpret_cast<sockaddr*>(&at), &size);
    close(probe);
    std::vector<std::string> lines;
    ASSERT_EQ(skim("--skimmer --audio-in=band.wav --rig=2,127.0.0.1:" + std::to_string(ntohs(at.sin_port)), &lines), 0)
        << err;
    EXPECT_NE(err.find("; the skimmer runs without the rig, its spots at the audio pitch alone"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("the station"), std::string::npos) << err;
    ASSERT_EQ(lines.size(), 1u) << err;
    EXPECT_NE(lines[0].find("      0.7  K1ABC "), std::string::npos) << lines[0];
}

// What only a run can find wrong: a file that is no audio, a port that is taken. (The command
// line's refusals are in tests/command_line/.)
TEST_F(Skimmer, AFileOrAPortThatCannotBeUsed) {
    write("one.wav", {station("K1ABC", 700, 25, 15)}, 5);
    dir.write("not.wav", "this is no audio");
    std::vector<std::string> lines;
    EXPECT_EQ(skim("--skimmer --audio-in=not.wav", &lines), 2) << err;
    EXPECT_NE(err.find("not.wav"), std::string::npos) << err;
    EXPECT_TRUE(lines.empty());
    // A port another program listens on.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t size = sizeof at;
    getsockname(taken, reinterpret_cast<sockaddr*>(&at), &size);
    const std::string port = std::to_string(ntohs(at.sin_port));
    EXPECT_EQ(skim("--skimmer --audio-in=one.wav --spots=tcp:" + port, &lines), 1) << err;
    EXPECT_NE(err.find("cannot listen on 127.0.0.1:" + port), std::string::npos) << err;
    EXPECT_TRUE(lines.empty());
    close(taken);
}

// A recording whose left channel is silent and the right one carries the band: the skimmer says
// so as the station does, and --audio-channel=right hears the stations.
TEST_F(Skimmer, ASilentLeftChannelIsTold) {
    cwaudio::PileupOptions o;
    o.stations = {station("K1ABC", 700, 25, 15)};
    o.seconds = 20;
    const cwaudio::Pileup p = cwaudio::generatePileup(o);
    SF_INFO info{};
    info.samplerate = p.sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir.path() + "/right.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> frames;
    for (float x : p.samples) frames.insert(frames.end(), {0.0f, x});
    ASSERT_EQ(sf_writef_float(f, frames.data(), sf_count_t(p.samples.size())), sf_count_t(p.samples.size()));
    sf_close(f);
    const std::string told =
        "didah: skimmer: right.wav: its left channel is silent and the right one is not; --audio-channel=right hears "
        "that one\n";
    std::vector<std::string> lines;
    ASSERT_EQ(skim("--skimmer --audio-in=right.wav", &lines), 0) << err;
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
    lines.clear();
    ASSERT_EQ(skim("--skimmer --audio-in=right.wav --audio-channel=right", &lines), 0) << err;
    EXPECT_EQ(err.find("silent"), std::string::npos) << err;
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(parse(lines[0]).call, "K1ABC") << lines[0];
}

// A logger's cluster window on the telnet port: asked for its call as the clusters ask, then
// given the spots, each a line ended by CR LF, the same lines as standard output.
TEST_F(Skimmer, TelnetClientGetsTheSpots) {
    // Ten minutes of a station calling CQ: long enough that the client is in before it ends.
    cwaudio::Station st = station("K1ABC", 700, 25, 15);
    st.repeatPauseSeconds = 4;
    write("long.wav", {st, station("W9XYZ", 1800, 30, 12)}, 600);
    // A free port: the kernel's choice for a socket of our own, given back at once.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t size = sizeof at;
    getsockname(probe, reinterpret_cast<sockaddr*>(&at), &size);
    const int port = ntohs(at.sin_port);
    close(probe);

    std::string received;
    std::thread client([&] {
        int fd = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) break;
            close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd < 0) return;
        const std::string call = "N0CALL\r\n";
        ::send(fd, call.data(), call.size(), MSG_NOSIGNAL);
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) received.append(buf, size_t(n));
        close(fd);
    });
    std::vector<std::string> lines;
    const int status = skim("--skimmer --audio-in=long.wav --dial=3500 --spots=tcp:" + std::to_string(port), &lines);
    client.join();
    ASSERT_EQ(status, 0) << err;
    EXPECT_NE(err.find("spots on telnet port 127.0.0.1:" + std::to_string(port)), std::string::npos) << err;
    ASSERT_EQ(received.rfind("Please enter your call: ", 0), 0u) << received;
    EXPECT_NE(received.find("Hello N0CALL"), std::string::npos) << received;
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines) EXPECT_NE(received.find(l + "\r\n"), std::string::npos) << l << "\n" << received;
    // Heard again after ten minutes on the air... not within this one: each call once.
    EXPECT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
}

// From a capture device the skimmer runs in real time, headless, until it is ended: the stations
// played into a PulseAudio sink are spotted as they are heard, and SIGTERM ends the run cleanly.
TEST(SoundCard, TheSkimmerHearsADeviceInRealTimeUntilItIsEnded) {
    using testsupport::OwnPulseAudio;
    testsupport::TempDir dir;
    OwnPulseAudio pulse(dir.path());
    if (!pulse.ready()) GTEST_SKIP() << "no PulseAudio server could be started";
    cwaudio::PileupOptions o;
    o.stations = {station("K1ABC", 700, 25, 15), station("DL5XYZ", 1300, 30, 12)};
    o.seconds = 15;
    const cwaudio::Pileup p = cwaudio::generatePileup(o);
    std::string error;
    ASSERT_TRUE(cwaudio::writeAudio(dir.path() + "/live.wav", p.samples, p.sampleRate, &error)) << error;
    const std::string env = "PULSE_SERVER=" + pulse.server() + " ";
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + env + "'" DIDAH_BINARY "' --skimmer "
                           "--audio-in=didahtest.monitor --display=none --dial=14000 >spots.txt 2>err.txt "
                           "& echo $! >pid").c_str()), 0);
    const auto start = std::chrono::steady_clock::now();
    std::system((env + "paplay -d didahtest '" + dir.path() + "/live.wav'").c_str());
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const pid_t pid = std::stoi(dir.read("pid"));
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(kill(pid, 0), 0) << "still running after SIGTERM";
    EXPECT_GE(played, o.seconds - 1);
    const std::string spots = dir.read("spots.txt");
    EXPECT_NE(spots.find("  14000.7  K1ABC "), std::string::npos) << spots << dir.read("err.txt");
    EXPECT_NE(spots.find("  14001.3  DL5XYZ "), std::string::npos) << spots << dir.read("err.txt");
}

}  // namespace
