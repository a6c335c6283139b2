// Helpers shared by the tests: a fresh machine and program state for each test.
#pragma once

#include <string>

#include "platform/runtime.h"

namespace testsupport {

// A fresh virtual-time machine (EGA unless told otherwise), no front end, fresh program state.
void freshMachine(platform::MachineConfig config = {});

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

// Runs didah with the arguments in `dir`; returns the exit status, stdout+stderr in `output`.
int runDidah(const std::string& dir, const std::string& args, std::string* output = nullptr);

}  // namespace testsupport
