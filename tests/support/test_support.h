// Helpers shared by the tests: a fresh machine and program state for each test.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/runtime.h"

namespace testsupport {

// A fresh virtual-time machine (EGA unless told otherwise), no front end, fresh program state.
// The machine takes the hosts bound in `config`; its settings stay for another machine.
void freshMachine(platform::MachineConfig& config);
void freshMachine(platform::MachineConfig&& config = {});

// A temporary directory that becomes the current directory for the test's life.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
    std::string previous_;
};

// Runs `body` in a child process as an ordinary user (uid and gid 65534 when the tests run as
// root, the user itself otherwise), in `dir`, which is opened to everybody for it. Returns what
// the body returned ("" for success, else what went wrong), or nullopt when no ordinary user
// can be had.
std::optional<std::string> asOrdinaryUser(const TempDir& dir, const std::function<std::string()>& body);

// The prefix that makes a shell command run as that ordinary user ("" when the tests are not
// root), or nullopt when there is none.
std::optional<std::string> ordinaryUserCommand(const TempDir& dir);

// What a shell command prints on standard output, and its exit status in `status` (-1 when it
// did not exit normally).
std::string commandOutput(const std::string& cmd, int* status = nullptr);

// Runs didah with the arguments in `dir`; returns the exit status, stdout+stderr in `output`.
// `prefix` goes before the program (ordinaryUserCommand, for example).
int runDidah(const std::string& dir, const std::string& args, std::string* output = nullptr,
             const std::string& prefix = "");

}  // namespace testsupport
