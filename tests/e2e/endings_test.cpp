// Each way a run can end without the exit dialogue, as a station meets it: a termination signal,
// standard input closed, a save that cannot be made. The outputs go safe and what the logs hold
// is saved under the next free automatic names; the end of a script is not such an ending.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "e2e/hardware_run.h"
#include "support/test_support.h"
#include "transmitter/port_log_reader.h"
#include "transmitter/station_run.h"

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The element-file format: values of a blank or a minus sign, digits and one blank.
bool isElementText(const std::string& text) {
    static const std::regex form("(( |-)[1-9][0-9]* )+");
    return std::regex_match(text, form);
}

// A real-time run whose standard input is a pipe the test holds; output goes to didah.log.
class PipedDidah {
public:
    PipedDidah(const std::string& dir, const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            if (chdir(dir.c_str()) != 0) _exit(126);
            dup2(fds[0], 0);
            close(fds[0]);
            close(fds[1]);
            int out = open("didah.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char*> argv{const_cast<char*>(DIDAH_BINARY)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(DIDAH_BINARY, argv.data());
            _exit(127);
        }
        close(fds[0]);
        writeEnd_ = fds[1];
    }
    ~PipedDidah() {
        closeInput();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void closeInput() {
        if (writeEnd_ >= 0) close(writeEnd_);
        writeEnd_ = -1;
    }
    // The exit status, or -1 when it did not end within a generous time (then it is killed).
    int wait(int seconds = 60) {
        for (int i = 0; i < seconds * 50; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(20'000);
        }
        return -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int writeEnd_ = -1;
};

bool awaitFile(const std::string& path, int seconds = 120) {
    for (int i = 0; i < seconds * 50; ++i) {
        if (exists(path)) return true;
        usleep(20'000);
    }
    return false;
}

// The last value of each register in the port log: DTR on and RTS off, pin 2 high and pin 3
// low, the speaker silent.
void expectReleased(const std::string& portLog) {
    std::map<std::string, int> last;
    for (const txtest::PortWrite& w : txtest::parsePortLog(portLog)) last[w.reg] = w.value;
    ASSERT_TRUE(last.count("MCR") && last.count("LPT") && last.count("SPK")) << portLog;
    EXPECT_EQ(last.at("MCR") & 0x03, 0x01) << portLog;
    EXPECT_EQ(last.at("LPT") & 0x03, 0x01) << portLog;
    EXPECT_EQ(last.at("SPK"), 0) << portLog;
}

const char* const savedBoth = "the text log saved in DATI0.CW, the element log saved in DATI0.CWE";

// The transmission of hwtest::longTransmission with another text and snapshot name.
std::string transmissionOf(const std::string& word, const std::string& snapshot) {
    std::string text = word;
    for (int i = 1; i < 10; ++i) text += " " + word;
    std::string script = hwtest::longTransmission();
    const std::string paris = "type paris";
    const size_t from = script.find(paris);
    script.replace(from, script.find('\n', from) - from, "type " + text);
    script.replace(script.find("sending.snap"), 12, snapshot);
    return script;
}

// An environment variable set (or, without a value, unset) for the life of the test's station
// runs.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(Endings, ATerminationSignalReleasesTheLinesAndSavesBothLogs) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        testsupport::TempDir dir;
        dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
        dir.write("run.script", hwtest::longTransmission());
        hwtest::Didah didah(dir.path(), {"--display=none", "--script=run.script", "--port-log=ports.log"});
        ASSERT_TRUE(didah.awaitFile("sending.snap")) << dir.read("didah.log");
        didah.signal(sig);
        const int status = didah.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << hwtest::describeStatus(status);

        // The text keyed so far, as the text log holds it (F6 starts it on a new line).
        const std::string text = dir.read("DATI0.CW");
        EXPECT_EQ(text.rfind("\r\nPARIS PARIS", 0), 0u) << text;
        EXPECT_LE(text.size(), std::string("\r\n").size() + 10 * 6 - 1) << text;
        const std::string elements = dir.read("DATI0.CWE");
        EXPECT_TRUE(isElementText(elements)) << elements;
        const std::string log = dir.read("didah.log");
        EXPECT_NE(log.find(std::string("didah: ended by SIG") + sigabbrev_np(sig) + ": " + savedBoth), std::string::npos)
            << log;
        // The outputs were made safe: the port log, closed with them, leaves the key up, PTT off
        // and the speaker silent.
        expectReleased(dir.read("ports.log"));
    }
}

TEST(Endings, TheRescueReplacesNoFileOfAnEarlierRun) {
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    dir.write("run.script", hwtest::longTransmission());
    dir.write("DATI0.CW", "yesterday's text");
    dir.write("DATI0.CWE", " 7 -7 ");
    dir.write("dati1.cwe", " 9 ");
    hwtest::Didah didah(dir.path(), {"--display=none", "--script=run.script"});
    ASSERT_TRUE(didah.awaitFile("sending.snap")) << dir.read("didah.log");
    didah.signal(SIGTERM);
    EXPECT_EQ(hwtest::describeStatus(didah.wait()), "exit 0");
    EXPECT_EQ(dir.read("DATI0.CW"), "yesterday's text");
    EXPECT_EQ(dir.read("DATI0.CWE"), " 7 -7 ");
    EXPECT_EQ(dir.read("dati1.cwe"), " 9 ");
    EXPECT_FALSE(exists(dir.path() + "/DATI1.CW"));
    EXPECT_NE(dir.read("DATI2.CW").find("PARIS"), std::string::npos);
    EXPECT_TRUE(isElementText(dir.read("DATI2.CWE")));
    EXPECT_NE(dir.read("didah.log").find("the text log saved in DATI2.CW, the element log saved in DATI2.CWE"),
              std::string::npos)
        << dir.read("didah.log");
}

TEST(Endings, StandardInputClosedEndsARunWithoutAWindowAndSavesTheLogs) {
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    dir.write("run.script", hwtest::longTransmission());
    PipedDidah didah(dir.path(), {"--display=none", "--script=run.script"});
    ASSERT_TRUE(awaitFile(dir.path() + "/sending.snap")) << dir.read("didah.log");
    didah.closeInput();
    EXPECT_EQ(didah.wait(), 0) << dir.read("didah.log");
    EXPECT_NE(dir.read("DATI0.CW").find("PARIS"), std::string::npos);
    EXPECT_NE(dir.read("didah.log").find(std::string("didah: standard input was closed: ") + savedBoth),
              std::string::npos)
        << dir.read("didah.log");
}

TEST(Endings, ASaveThatCannotBeMadeIsSaidAndTheStatusSaysSo) {
    // The station's folder is removed while it runs: nothing can be created there, even by root;
    // nor in a state folder under a file.
    testsupport::TempDir dir;
    dir.write("a-file", "");
    ScopedEnv state("XDG_STATE_HOME", dir.path() + "/a-file/state");
    const std::string station = dir.path() + "/station";
    ASSERT_EQ(mkdir(station.c_str(), 0755), 0);
    dir.write("station/DIDAH.CFG", txtest::StationConfigFile{}.text());
    std::string script = hwtest::longTransmission();
    script.replace(script.find("snapshot sending.snap"), 21, "snapshot " + dir.path() + "/sending.snap");
    dir.write("run.script", script);
    PipedDidah didah(station, {"--display=none", "--script=" + dir.path() + "/run.script",
                               "--port-log=" + dir.path() + "/ports.log"});
    ASSERT_TRUE(awaitFile(dir.path() + "/sending.snap"));
    const std::string log = station + "/didah.log";
    ASSERT_EQ(rename(log.c_str(), (dir.path() + "/didah.log").c_str()), 0);
    ASSERT_EQ(unlink((station + "/DIDAH.CFG").c_str()), 0);
    ASSERT_EQ(rmdir(station.c_str()), 0);
    kill(didah.pid(), SIGTERM);
    EXPECT_EQ(didah.wait(), 1) << dir.read("didah.log");
    const std::string said = dir.read("didah.log");
    EXPECT_NE(said.find("didah: ended by SIGTERM: the text log NOT saved in DATI0.CW ("), std::string::npos) << said;
    EXPECT_NE(said.find("the element log NOT saved in DATI0.CWE ("), std::string::npos) << said;
    EXPECT_NE(said.find("; nor could the state folder ("), std::string::npos) << said;
    // The outputs were made safe all the same.
    expectReleased(dir.read("ports.log"));
}

TEST(Endings, NothingToSaveWritesNothing) {
    // Still on the title page: the logs are empty.
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    dir.write("run.script", "wait 100\nsnapshot title.snap\nwait 120000\n");
    hwtest::Didah didah(dir.path(), {"--display=none", "--script=run.script"});
    ASSERT_TRUE(didah.awaitFile("title.snap")) << dir.read("didah.log");
    didah.signal(SIGTERM);
    EXPECT_EQ(hwtest::describeStatus(didah.wait()), "exit 0");
    EXPECT_FALSE(exists(dir.path() + "/DATI0.CW"));
    EXPECT_FALSE(exists(dir.path() + "/DATI0.CWE"));
    EXPECT_EQ(dir.read("didah.log").find("saved"), std::string::npos) << dir.read("didah.log");
}

TEST(Endings, TheEndOfAScriptIsNoRescue) {
    // The logs hold keyed text and elements when the script's last line is carried out; the run
    // ends as it always has, with only the files it was asked for.
    txtest::StationRun run;
    run.run(txtest::startInMode('1') + "key F6\nwait 200\ntype paris\nwait 3000\n");
    EXPECT_FALSE(exists(run.dir.path() + "/DATI0.CW"));
    EXPECT_FALSE(exists(run.dir.path() + "/DATI0.CWE"));
}

TEST(Endings, AnErrorThatStopsTheProgramStillSavesTheLogs) {
    // A script line that cannot be carried out (its snapshot's folder does not exist) stops the
    // run with an error after text was keyed.
    txtest::StationRun run;
    run.dir.write("run.script", txtest::startInMode('1') +
                                    "key F6\nwait 200\ntype paris\nwait 500\nsnapshot no-such-folder/x.snap\nwait 3000\n");
    std::string out;
    const int status = testsupport::runDidah(run.dir.path(), "--display=none --virtual-time --script=run.script", &out);
    EXPECT_EQ(status, 1) << out;
    const size_t error = out.find("didah: cannot write snapshot no-such-folder/x.snap");
    const size_t saved = out.find("didah: stopped by an error: the text log saved in DATI0.CW");
    EXPECT_NE(error, std::string::npos) << out;
    EXPECT_NE(saved, std::string::npos) << out;
    EXPECT_LT(error, saved) << "the error is said first";
    EXPECT_EQ(run.dir.read("DATI0.CW"), "\r\nPARIS") << out;
}

// Closing the terminal the station runs in: the shell forwards a SIGHUP and the kernel sends
// another a moment later. Both are the one ending, and the logs are saved.
TEST(Endings, TheTwoHangUpsOfAClosingTerminalAreOneEnding) {
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    dir.write("run.script", hwtest::longTransmission());
    hwtest::Didah didah(dir.path(), {"--display=none", "--script=run.script"});
    ASSERT_TRUE(didah.awaitFile("sending.snap")) << dir.read("didah.log");
    didah.signal(SIGHUP);
    usleep(1000);
    didah.signal(SIGHUP);
    EXPECT_EQ(hwtest::describeStatus(didah.wait()), "exit 0") << dir.read("didah.log");
    EXPECT_NE(dir.read("DATI0.CW").find("PARIS"), std::string::npos);
    EXPECT_NE(dir.read("didah.log").find(std::string("didah: ended by SIGHUP: ") + savedBoth), std::string::npos)
        << dir.read("didah.log");
}

// Stations sharing a folder, ended together (a shutdown): each saves its own logs under a
// number of its own, and says which.
TEST(Endings, StationsEndingTogetherEachSaveUnderANumberOfTheirOwn) {
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    const std::vector<std::string> words = {"kilo", "lima", "mike"};
    std::vector<std::unique_ptr<hwtest::Didah>> stations;
    for (const std::string& w : words) {
        dir.write(w + ".script", transmissionOf(w, w + ".snap"));
        stations.push_back(std::make_unique<hwtest::Didah>(
            dir.path(), std::vector<std::string>{"--display=none", "--script=" + w + ".script"}, w + ".log"));
    }
    for (size_t i = 0; i < words.size(); ++i)
        ASSERT_TRUE(stations[i]->awaitFile(words[i] + ".snap")) << dir.read(words[i] + ".log");
    for (auto& s : stations) s->signal(SIGTERM);
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(hwtest::describeStatus(stations[i]->wait()), "exit 0") << dir.read(words[i] + ".log");

    std::set<std::string> numbers;
    for (const std::string& w : words) {
        SCOPED_TRACE(w);
        const std::string said = dir.read(w + ".log");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(said, m, std::regex("the text log saved in DATI([0-9]+)\\.CW, "
                                                          "the element log saved in DATI([0-9]+)\\.CWE")))
            << said;
        EXPECT_EQ(m[1], m[2]) << "a station's two files share their number";
        numbers.insert(m[1]);
        std::string upper = w;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(dir.read("DATI" + m[1].str() + ".CW").rfind("\r\n" + upper + " " + upper, 0), 0u);
        EXPECT_TRUE(isElementText(dir.read("DATI" + m[1].str() + ".CWE")));
    }
    EXPECT_EQ(numbers, (std::set<std::string>{"0", "1", "2"}));
}

// A folder of thousands of earlier saves, named in lower case: the rescue still finds the next
// free number and saves, well within the time an ending may take.
TEST(Endings, AFolderOfThousandsOfSavesStillGetsTheLogsSaved) {
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    dir.write("run.script", hwtest::longTransmission());
    for (int n = 0; n < 6000; ++n) dir.write("dati" + std::to_string(n) + ".cw", "");
    hwtest::Didah didah(dir.path(), {"--display=none", "--script=run.script"});
    ASSERT_TRUE(didah.awaitFile("sending.snap")) << dir.read("didah.log");
    didah.signal(SIGTERM);
    EXPECT_EQ(hwtest::describeStatus(didah.wait()), "exit 0");
    EXPECT_NE(dir.read("DATI6000.CW").find("PARIS"), std::string::npos);
    EXPECT_NE(dir.read("didah.log").find("the text log saved in DATI6000.CW, the element log saved in DATI6000.CWE"),
              std::string::npos)
        << dir.read("didah.log");
}

// Standard error a pipe nobody reads any more (`2>&1 | head` that has ended, a logger that
// died): what the program says there is lost, and nothing else.
TEST(Endings, AStandardErrorNobodyReadsEndsNothing) {
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    dir.write("run.script", hwtest::longTransmission());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    // The missing COM2 device is said at the start, on the closed pipe.
    hwtest::Didah didah(dir.path(), {"--display=none", "--script=run.script", "--com2=/nonexistent"}, "", fds[1]);
    close(fds[1]);
    ASSERT_TRUE(didah.awaitFile("sending.snap")) << hwtest::describeStatus(didah.wait());
    didah.signal(SIGTERM);
    EXPECT_EQ(hwtest::describeStatus(didah.wait()), "exit 0");
    EXPECT_NE(dir.read("DATI0.CW").find("PARIS"), std::string::npos);
    EXPECT_TRUE(isElementText(dir.read("DATI0.CWE")));
}

// The port log of a run that dies at once (SIGKILL here) holds every change up to the death:
// the key and PTT back up after the text was sent.
TEST(Endings, ThePortLogOfARunThatDiesHoldsEveryChange) {
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    dir.write("run.script", txtest::startInMode('1') +
                                "key F6\nwait 200\ntype e@\nwait 2000\nsnapshot received.snap\nwait 120000\n");
    hwtest::Didah didah(dir.path(), {"--display=none", "--script=run.script", "--port-log=ports.log"});
    ASSERT_TRUE(didah.awaitFile("received.snap")) << dir.read("didah.log");
    didah.signal(SIGKILL);
    EXPECT_EQ(hwtest::describeStatus(didah.wait()), "killed by Killed");
    const std::string log = dir.read("ports.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n') << "the last line is whole";
    // The E was keyed (the speaker sounded) and the station is back on receive.
    bool sounded = false;
    for (const txtest::PortWrite& w : txtest::parsePortLog(log)) sounded = sounded || (w.reg == "SPK" && w.value > 0);
    EXPECT_TRUE(sounded) << log;
    expectReleased(log);
}

// A station's folder that cannot be written at the ending: the logs go to the user's state
// folder, and standard error says where.
TEST(Endings, AFolderThatCannotBeWrittenSendsTheRescueToTheStateFolder) {
    struct Case {
        const char* where;
        const char* variable;
        const char* value;  // under the test's folder
        const char* saved;  // the folder the logs go to, under the test's folder
    };
    const Case cases[] = {
        {"XDG_STATE_HOME given", "XDG_STATE_HOME", "state", "state/didah"},
        {"the default under HOME", "HOME", "home", "home/.local/state/didah"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        testsupport::TempDir dir;
        const std::string station = dir.path() + "/station";
        ASSERT_EQ(mkdir(station.c_str(), 0755), 0);
        dir.write("station/DIDAH.CFG", txtest::StationConfigFile{}.text());
        std::string script = hwtest::longTransmission();
        script.replace(script.find("snapshot sending.snap"), 21, "snapshot " + dir.path() + "/sending.snap");
        dir.write("run.script", script);
        ScopedEnv noXdg("XDG_STATE_HOME", std::nullopt);
        ScopedEnv env(c.variable, dir.path() + "/" + c.value);
        hwtest::Didah didah(station, {"--display=none", "--script=" + dir.path() + "/run.script"},
                            dir.path() + "/didah.log");
        ASSERT_TRUE(didah.awaitFile("../sending.snap")) << dir.read("didah.log");
        ASSERT_EQ(unlink((station + "/DIDAH.CFG").c_str()), 0);
        ASSERT_EQ(rmdir(station.c_str()), 0);
        didah.signal(SIGTERM);
        EXPECT_EQ(hwtest::describeStatus(didah.wait()), "exit 0") << dir.read("didah.log");
        const std::string saved = dir.path() + "/" + c.saved;
        EXPECT_NE(dir.read(std::string(c.saved) + "/DATI0.CW").find("PARIS"), std::string::npos);
        EXPECT_TRUE(isElementText(dir.read(std::string(c.saved) + "/DATI0.CWE")));
        const std::string said = dir.read("didah.log");
        EXPECT_NE(said.find("didah: ended by SIGTERM: the text log saved in " + saved + "/DATI0.CW, the element log saved in " +
                            saved + "/DATI0.CWE; the station's folder could not take them (cannot create DATI0.CW: "),
                  std::string::npos)
            << said;
    }
}
