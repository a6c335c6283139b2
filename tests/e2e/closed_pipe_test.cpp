// A write to a pipe that nobody reads any more is a failed write like any other: the program
// says so and goes on, rather than dying of SIGPIPE with the lines where they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "transmitter/station_run.h"

TEST(ClosedPipe, APortLogOnAPipeNobodyReadsStopsWithANoticeAndTheRunGoesOn) {
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", txtest::StationConfigFile{}.text());
    dir.write("run.script", txtest::startInMode('1') + "key F6\nwait 200\ntype paris\nwait 4000\nkey F6\nwait 500\n");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);  // the reader is gone before the run starts
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        const int devNull = open("/dev/null", O_RDONLY);
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(devNull, 0);
        dup2(out[1], 1);
        dup2(err, 2);
        execl(DIDAH_BINARY, DIDAH_BINARY, "--display=none", "--virtual-time", "--script=run.script",
              "--port-log=/dev/stdout", "--snapshot=end.snap", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string said = dir.read("stderr.txt");
    ASSERT_TRUE(WIFEXITED(status)) << "died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("Broken pipe; the port log stops here"), std::string::npos) << said;
    // The run went on to its end: the keyed text is on the screen it left.
    EXPECT_NE(dir.read("end.snap").find("PARIS"), std::string::npos);
}
