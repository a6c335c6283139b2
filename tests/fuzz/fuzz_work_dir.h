// What the fuzz targets of the file readers share: a check that stops the fuzzer, and a work
// directory holding the one file under test, with a machine set up once.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime.h"

namespace fuzzsupport {

inline void check(bool condition) {
    if (!condition) __builtin_trap();
}

inline std::string workDir;
inline std::string startDir;

// Creates the work directory (removed at exit) and the machine, the first time only.
inline void setUpOnce(const char* name) {
    static bool done = false;
    if (done) return;
    done = true;
    workDir = (std::filesystem::temp_directory_path() / (std::string("didah-") + name + "-fuzz-XXXXXX")).string();
    check(mkdtemp(workDir.data()) != nullptr);
    startDir = std::filesystem::current_path().string();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(workDir, ec);
    });
    platform::initMachine(platform::MachineConfig{});
}

// The program reads its files from the current directory; libFuzzer reads the corpus relative
// to the directory it was started in, so the work directory is entered for each input only,
// with the input written to `fileName` there.
struct InWorkDir {
    InWorkDir(const char* fileName, const uint8_t* data, size_t size) {
        check(chdir(workDir.c_str()) == 0);
        std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ~InWorkDir() { check(chdir(startDir.c_str()) == 0); }
    InWorkDir(const InWorkDir&) = delete;
    InWorkDir& operator=(const InWorkDir&) = delete;
};

}  // namespace fuzzsupport
