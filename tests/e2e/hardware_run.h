// Real-time runs of didah for the station-hardware tests: started as a child process that the
// test can signal while it transmits, and the script that keeps it transmitting.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
    // Starts didah in `dir` with `args` (one per element); stdout and stderr go to dir/`log`, or
    // to the descriptor `output` when one is given.
    Didah(const std::string& dir, const std::vector<std::string>& args, const std::string& log = "didah.log",
          int output = -1)
        : dir_(dir) {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            if (chdir(dir.c_str()) != 0) _exit(126);
            int out = output >= 0 ? output : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);  // the crash tests leave no core files
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(DIDAH_BINARY));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(DIDAH_BINARY, argv.data());
            _exit(127);
        }
    }
    ~Didah() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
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
};

inline std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace hwtest
