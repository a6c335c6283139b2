// A PulseAudio server of a test's own, for the tests that play or capture through a sound card.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace testsupport {

// A PulseAudio server in `dir` alone: its socket, runtime and state there, no autospawn, no
// session bus; a null sink "didahtest" whose monitor is the capture source.
class OwnPulseAudio {
public:
    explicit OwnPulseAudio(const std::string& dir) : socket_(dir + "/pulse/native") {
        std::filesystem::create_directories(dir + "/pulse/run");
        std::filesystem::create_directories(dir + "/pulse/state");
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOME", (dir + "/pulse").c_str(), 1);
            setenv("PULSE_RUNTIME_PATH", (dir + "/pulse/run").c_str(), 1);
            setenv("PULSE_STATE_PATH", (dir + "/pulse/state").c_str(), 1);
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            const std::string native = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
            const std::string log = dir + "/pulse/server.log";
            freopen(log.c_str(), "w", stderr);
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--disable-shm=yes", "--log-target=stderr", "-L", native.c_str(), "-L",
                   "module-null-sink sink_name=didahtest", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && pid_ > 0; ++i) {
            if (std::system(("PULSE_SERVER=" + server() + " pactl info >/dev/null 2>&1").c_str()) == 0) {
                ready_ = true;
                break;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~OwnPulseAudio() { stop(); }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool ready() const { return ready_; }
    std::string server() const { return "unix:" + socket_; }

private:
    std::string socket_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace testsupport
