// A tmux server of a test's own, for the runs in a terminal as an operator at an SSH session has.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace tmuxsession {

// The output of a shell command, and its exit status in `status`.
inline std::string run(const std::string& cmd, int* status = nullptr) { return testsupport::commandOutput(cmd, status); }

// A tmux server of the test's own, with one window (100x30 unless told) running the command.
class Tmux {
public:
    explicit Tmux(const std::string& command, int cols = 100, int rows = 30)
        : socket_("didah-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++)) {
        run(tmux() + "new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " + quote(command));
    }
    ~Tmux() { run(tmux() + "kill-server 2>/dev/null"); }
    std::string screen() const { return run(tmux() + "capture-pane -p -t t 2>/dev/null"); }
    void keys(const std::string& names) const { run(tmux() + "send-keys -t t " + names); }
    void resize(int cols, int rows) const {
        run(tmux() + "resize-window -t t -x " + std::to_string(cols) + " -y " + std::to_string(rows));
    }
    // The terminal goes away under the program, as when its window or SSH session is closed.
    void killPane() const { run(tmux() + "kill-pane -t t"); }
    // A command typed at the shell of the pane, and Enter.
    void typeLine(const std::string& text) const {
        run(tmux() + "send-keys -t t -l " + quote(text));
        keys("Enter");
    }
    // The pane's title, where a terminal without a row for the station line gets it (OSC 2).
    std::string title() const { return run(tmux() + "display -p -t t '#{pane_title}' 2>/dev/null"); }
    // Polls the pane until `probe` holds for its text, within a generous deadline.
    template <class F>
    bool waitFor(F probe, std::string* last, int seconds = 60) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            *last = screen();
            if (probe(*last)) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    bool waitForText(const std::string& text, std::string* last, int seconds = 60) const {
        return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, last, seconds);
    }

private:
    static std::string quote(const std::string& s) { return "'" + s + "'"; }
    std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null "; }
    std::string socket_;
    static inline int counter_ = 0;
};

}  // namespace tmuxsession
