// Real-time runs of didah for the station-hardware tests: started as a child process that the
// test can signal while it transmits, and the script that keeps it transmitting.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hwtest {

// The title, input mode 1, F6 and a long text: the transmission lasts about a minute at the
// default unit. `sending.snap` appears once the text is being keyed.
inline std::string longTransmission() {
    return "wait 100\nkey Space\nwait 100\nkey 1\nwait 1000\nkey F6\nwait 200\n"
           "type paris paris paris paris paris paris paris paris paris paris\n"
           "wait 300\nsnapshot sending.snap\nwait 120000\n";
}

class Didah {
public:
    // Where the run's standard input and output are.
    enum class Console { None, Terminal };

    // Starts didah in `dir` with `args` (one per element); stdout and stderr go to dir/`log`, or
    // to the descriptor `output` when one is given. With a terminal, standard input and output
    // are a pseudo-terminal of 100x30 whose screen side the test holds (type() writes to it,
    // what the program draws is read and dropped).
    Didah(const std::string& dir, const std::vector<std::string>& args, const std::string& log = "didah.log",
          int output = -1, Console console = Console::None)
        : dir_(dir) {
        int slave = -1;
        if (console == Console::Terminal) {
            winsize size{30, 100, 0, 0};
            if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
        }
        // Made before the fork: with the port watcher's thread running, the child may not allocate.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(DIDAH_BINARY));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            if (chdir(dir.c_str()) != 0) _exit(126);
            int out = output >= 0 ? output : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (slave >= 0) dup2(slave, 0);
            dup2(slave >= 0 ? slave : out, 1);
            dup2(out, 2);
            if (slave >= 0) {
                close(slave);
                close(master_);
            }
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);  // the crash tests leave no core files
            execv(DIDAH_BINARY, argv.data());
            _exit(127);
        }
        if (slave >= 0) {
            close(slave);
            screen_ = std::thread([this] {
                char buf[4096];
                while (!stopScreen_) {
                    pollfd p{master_, POLLIN, 0};
                    if (::poll(&p, 1, 20) > 0 && ::read(master_, buf, sizeof buf) <= 0) break;
                }
            });
        }
    }
    ~Didah() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        stopScreen_ = true;
        if (screen_.joinable()) screen_.join();
        if (master_ >= 0) close(master_);
    }
    // Keys typed at the terminal (Console::Terminal).
    void type(const std::string& bytes) {
        if (master_ >= 0) (void)!::write(master_, bytes.data(), bytes.size());
    }
    Didah(const Didah&) = delete;
    Didah& operator=(const Didah&) = delete;

    // Waits until `name` exists in the run's directory or the run ends; false if it never came.
    // The program's speed is not what is tested: the wait is generous.
    bool awaitFile(const std::string& name, int seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        struct stat st {};
        while (std::chrono::steady_clock::now() < end) {
            if (stat((dir_ + "/" + name).c_str(), &st) == 0) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = status;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void signal(int sig) { kill(pid_, sig); }
    pid_t pid() const { return pid_; }
    // The raw wait status.
    int wait() {
        if (pid_ > 0) {
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
        return status_;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int status_ = -1;
    int master_ = -1;
    std::thread screen_;
    std::atomic<bool> stopScreen_{false};
};

// The PC's own serial port, which the station-hardware tests key.
inline constexpr const char* kPort = "/dev/ttyS0";

struct Lines {
    bool dtr, rts;
    bool operator==(const Lines&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Lines& l) {
    return out << "DTR " << (l.dtr ? "on" : "off") << " RTS " << (l.rts ? "on" : "off");
}

// A second view of the port: every change of DTR and RTS as the UART shows it, with its time.
class LineWatcher {
public:
    struct Change {
        Lines lines;
        std::chrono::steady_clock::time_point at;
    };

    // Empty `why`: watching. The port stays open through the run, so the program's own open is
    // not the first and the kernel does not raise the lines for it.
    explicit LineWatcher(std::string* why) {
        // One test at a time on the port: ctest runs cases side by side.
        // Close-on-exec: a child that outlived a killed test would hold the port and its lock.
        lock_ = open("/tmp/didah-ttyS0.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock_ >= 0) flock(lock_, LOCK_EX);
        fd_ = open(kPort, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        int lines = 0;
        if (fd_ < 0) {
            *why = std::string(kPort) + ": " + strerror(errno);
        } else if (ioctl(fd_, TIOCMGET, &lines) != 0) {
            *why = std::string(kPort) + " shows no modem lines: " + strerror(errno);
        }
    }
    ~LineWatcher() {
        stop();
        if (fd_ >= 0) close(fd_);
        if (lock_ >= 0) close(lock_);
    }
    void raiseBoth() {
        int both = TIOCM_DTR | TIOCM_RTS;
        ioctl(fd_, TIOCMBIS, &both);
    }
    void start() {
        running_ = true;
        thread_ = std::thread([this] {
            std::optional<Lines> last;
            while (running_) {
                Lines now = current();
                if (!last || !(now == *last)) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    changes_.push_back({now, std::chrono::steady_clock::now()});
                    last = now;
                }
            }
        });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    Lines current() const {
        int lines = 0;
        ioctl(fd_, TIOCMGET, &lines);
        return {(lines & TIOCM_DTR) != 0, (lines & TIOCM_RTS) != 0};
    }
    std::vector<Change> changes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return changes_;
    }
    std::vector<Lines> states() {
        std::vector<Lines> out;
        for (const Change& c : changes()) out.push_back(c.lines);
        return out;
    }

private:
    int fd_ = -1, lock_ = -1;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Change> changes_;
};

inline std::string listed(const std::vector<Lines>& states) {
    std::ostringstream out;
    for (const Lines& l : states) out << "\n  " << l;
    return out.str();
}

inline int transitions(const std::vector<Lines>& s, Lines from, Lines to) {
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i) n += s[i - 1] == from && s[i] == to;
    return n;
}

inline constexpr Lines kKeyUpPtt{true, true}, kKeyDownPtt{false, true}, kReceiving{true, false};

// Processes of the group `pgid` that have not ended (zombies waiting to be reaped do not count).
inline int liveProcessesOfGroup(pid_t pgid) {
    int n = 0;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* e = readdir(proc)) {
            FILE* f = fopen((std::string("/proc/") + e->d_name + "/stat").c_str(), "r");
            if (!f) continue;
            char state = 0;
            int group = 0;
            // pid (comm) state ppid pgrp: the name has no blanks here.
            if (fscanf(f, "%*d %*s %c %*d %d", &state, &group) == 2 && group == pgid && state != 'Z') ++n;
            fclose(f);
        }
        closedir(proc);
    }
    return n;
}

inline std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace hwtest
