// The save of a run asked to end by a signal, on a disk that takes its time (the file layer's
// calls made slow): the save goes on while the disk answers, each file is said saved or not,
// and nothing half done is left behind. Each case runs in a child process with the signal
// handlers installed, as the program runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/files_system_calls.h"
#include "platform/machine.h"
#include "platform/safe_exit.h"
#include "recording/recording.h"
#include "recording/recording_keys.h"
#include "state/program_state.h"
#include "support/test_support.h"

using namespace didah;

namespace {

namespace se = platform::safe_exit;

const std::string kText = "cq de i0abc";
const std::string kElements = " 20 -20  60 ";

// The disk: the `slowCall`-th fsync or rename (counted from 1) takes `slowNs`, longer than the
// ending's deadline; before it starts, the signals of `signalsAtSlowCall` arrive, a second one
// `secondSignalAfterNs` into the slow call.
std::atomic<int> fsyncs{0}, renames{0};
int slowFsync = 0, slowRename = 0;
int64_t slowNs = 0;
int firstSignal = 0;
int64_t secondSignalAfterNs = -1;

int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Sleeps through the handlers' interruptions.
void sleepNs(int64_t ns) {
    const int64_t until = nowNs() + ns;
    timespec ts{static_cast<time_t>(until / 1'000'000'000), static_cast<long>(until % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void slowCall() {
    if (firstSignal) raise(std::exchange(firstSignal, 0));
    if (secondSignalAfterNs >= 0) {
        sleepNs(secondSignalAfterNs);
        raise(SIGTERM);
    }
    sleepNs(slowNs);
}

int countedFsync(int fd) {
    if (++fsyncs == slowFsync) slowCall();
    return ::fsync(fd);
}

int countedRename(const char* from, const char* to) {
    if (++renames == slowRename) slowCall();
    return ::rename(from, to);
}

struct Child {
    int status = 0;
    std::string said;  // standard error
};

// Runs `body` in a child in the test's folder, with the logs holding kText and kElements; its
// standard error goes to said.log.
Child inChild(testsupport::TempDir& dir, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open("said.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        se::install();
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        for (char c : kText) {
            logs.textLogCount = static_cast<int16_t>(logs.textLogCount + 1);
            logs.textLog[static_cast<size_t>(logs.textLogCount)] = static_cast<unsigned char>(c);
        }
        for (int16_t v : {20, -20, 60}) appendElement(v);
        platform::files::systemCalls().fsync = countedFsync;
        platform::files::systemCalls().rename = countedRename;
        _exit(body());
    }
    Child c;
    waitpid(pid, &c.status, 0);
    c.said = dir.read("said.log");
    return c;
}

// What main does at the end of a run a signal ended.
int endAsMainDoes() {
    se::allowTimeToSave();
    bool allSaved = false;
    const std::string said = saveAtEnding("ended by SIGTERM", &allSaved);
    if (!said.empty()) platform::notice(said);
    se::endingSaved();
    return se::finish(allSaved ? 0 : 1);
}

std::string leftovers(const testsupport::TempDir& dir) {
    std::string hidden;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string()[0] == '.') hidden += e.path().filename().string() + " ";
    return hidden;
}

std::string describe(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

class EndingSave : public ::testing::Test {
protected:
    void SetUp() override {
        fsyncs = renames = 0;
        slowFsync = slowRename = 0;
        firstSignal = 0;
        secondSignalAfterNs = -1;
        slowNs = (se::orderlyEndSeconds + 2) * int64_t{1'000'000'000};
    }
    testsupport::TempDir dir;
};

}  // namespace

// The signal comes while the exit dialogue syncs the text file, which takes longer than the
// deadline: the save is finished, both files are in place and said, and the run then ends.
TEST_F(EndingSave, ASignalDuringTheDialoguesSaveOnASlowDiskLetsItFinish) {
    slowFsync = 1;
    firstSignal = SIGTERM;
    const Child c = inChild(dir, [] {
        recordingtest::typeKeys("SPROVA\r");
        try {
            exitDialog();
        } catch (const platform::RunEnd&) {
        } catch (const platform::RunAbandoned&) {
        }
        return endAsMainDoes();
    });
    EXPECT_EQ(describe(c.status), "exit 0") << c.said;
    EXPECT_EQ(dir.read("PROVA.CWC"), kText);
    EXPECT_EQ(dir.read("PROVA.CWE"), kElements);
    EXPECT_EQ(leftovers(dir), "");
    EXPECT_NE(c.said.find("didah: ended by SIGTERM: the text log saved in PROVA.CWC, the element log saved in "
                          "PROVA.CWE\n"),
              std::string::npos)
        << c.said;
}

// The rescue's renames are slow: the text goes first, then the elements, and both are saved.
TEST_F(EndingSave, TheRescueOnASlowDiskSavesTheTextThenTheElements) {
    slowRename = 1;
    const Child c = inChild(dir, [] {
        raise(SIGTERM);
        return endAsMainDoes();
    });
    EXPECT_EQ(describe(c.status), "exit 0") << c.said;
    EXPECT_EQ(dir.read("DATI0.CW"), kText);
    EXPECT_EQ(dir.read("DATI0.CWE"), kElements);
    EXPECT_EQ(leftovers(dir), "");
    EXPECT_NE(c.said.find("didah: ended by SIGTERM: the text log saved in DATI0.CW, the element log saved in "
                          "DATI0.CWE\n"),
              std::string::npos)
        << c.said;
}

// The operator asks again while the elements are being synced: the process ends at once, the
// text already saved stays, the unfinished element file and its temporary are taken back, and
// standard error says which is which.
TEST_F(EndingSave, AskedAgainDuringTheSaveItEndsAtOnceAndSaysWhatIsSaved) {
    slowFsync = 2;  // the text file's sync is the first, the elements' the second
    secondSignalAfterNs = 2 * se::repeatWindowNs;
    const Child c = inChild(dir, [] {
        raise(SIGTERM);
        return endAsMainDoes();
    });
    EXPECT_EQ(describe(c.status), "killed by Terminated") << c.said;
    EXPECT_EQ(dir.read("DATI0.CW"), kText);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/DATI0.CWE"));
    EXPECT_EQ(leftovers(dir), "");
    EXPECT_NE(c.said.find("didah: SIGTERM again; ended at once: DATI0.CW saved, DATI0.CWE NOT saved\n"),
              std::string::npos)
        << c.said;
}

// Nothing comes back from the disk while the run is stuck after the signal: the deadline ends
// it and says the logs were not saved.
TEST_F(EndingSave, ARunStuckAfterTheSignalIsEndedAndSaysSo) {
    const Child c = inChild(dir, [] {
        raise(SIGTERM);
        for (;;) pause();
        return 0;
    });
    EXPECT_EQ(describe(c.status), "killed by Terminated") << c.said;
    EXPECT_EQ(c.said, "didah: SIGTERM: the ending took too long; ended at once: what the logs held NOT saved\n");
}
