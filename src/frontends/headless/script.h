// Scripts: keyboard and timing for runs without a window.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/runtime.h"

namespace headless {

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct KeysAction {
    std::vector<platform::KeyPress> keys;
};
struct AltAction {
    bool down;
};
struct SnapshotAction {
    std::string path;
};
struct ScreenshotAction {
    std::string path;
};
// The run stands still until a datagram has come to the listener (--cwdaemon), so what other
// programs send arrives at an exact moment of machine time.
struct AwaitDatagramAction {
    int64_t timeoutMs;  // of wall time
};
using ScriptAction = std::variant<KeysAction, AltAction, SnapshotAction, ScreenshotAction, AwaitDatagramAction>;

struct ScriptLine {
    int lineNumber;
    int64_t dueNs;  // machine time at which the line is carried out
    ScriptAction action;
};

struct Script {
    std::vector<ScriptLine> lines;
    int64_t endNs = 0;  // machine time at which the run ends
};

// Parses a script; throws ScriptError "line N: ..." for a line that cannot be read.
Script parseScript(const std::string& text);
Script parseScript(std::istream& in);
Script loadScript(const std::string& path);
// One key of a `key` line: a character, or a name with modifiers joined by '+'.
platform::KeyPress parseKeyToken(const std::string& token);

// Plays a script into the machine.
class ScriptFrontEnd : public platform::FrontEnd {
public:
    explicit ScriptFrontEnd(Script script) : script_(std::move(script)) {}
    int64_t nextDueNs() override;
    void deliverDue(int64_t nowNs) override;
    bool finished() override { return finished_; }
    void waitForInput(int64_t maxWaitNs) override;
    std::string lostReason() override;

    // A run without a window or a terminal has nobody to ask before it ends: when `fd` (standard
    // input) is a terminal, a pipe or a socket still open now, its closing abandons the run, so a
    // supervisor that goes away takes the station down with its logs saved.
    void watchInput(int fd);

private:
    void carryOut(const ScriptLine& line);
    int watchedFd_ = -1;
    Script script_;
    size_t next_ = 0;
    bool finished_ = false;
};

}  // namespace headless
