// hamlib's rigctld with its dummy rig (model 1) on a free port of this machine, reached as model
// 2 (--rig=2,127.0.0.1:PORT); its trace in a file of the test's.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "station/udp_client.h"

extern char** environ;

namespace rigtest {

inline const char* const kRigctld = "/usr/bin/rigctld";

// Sends `line` to rigctld on `port` and waits for its answer; an empty line only connects.
inline bool tcpSay(int port, const std::string& line) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = udptest::loopback(port);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    (line.empty() || write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()));
    if (ok && !line.empty()) {
        char buf[64];
        (void)read(fd, buf, sizeof buf);
    }
    close(fd);
    return ok;
}

class Rigctld {
public:
    explicit Rigctld(const std::string& log) : port_(udptest::freePort()) {
        const std::string portText = std::to_string(port_), logPath = log;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const char* argv[] = {kRigctld, "-m", "1", "-P", "RIG", "-t", portText.c_str(), "-vvvv", nullptr};
        posix_spawn(&pid_, kRigctld, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 500 && !tcpSay(port_, ""); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Rigctld() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Rigctld(const Rigctld&) = delete;
    Rigctld& operator=(const Rigctld&) = delete;
    int port() const { return port_; }

private:
    int port_;
    pid_t pid_ = 0;
};

}  // namespace rigtest
