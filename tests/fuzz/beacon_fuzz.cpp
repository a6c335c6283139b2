// libFuzzer target: whatever DIDAH.BCN holds, the beacon set-up of the mode page reads and shows
// it and ends with a sound beacon configuration.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime.h"
#include "startup/program_state.h"
#include "startup/startup.h"
#include "transmitter/transmitter_state.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

std::string workDir;
std::string startDir;

// The program reads its files from the current directory; libFuzzer reads the corpus relative
// to the directory it was started in, so the work directory is entered for each input only.
struct InWorkDir {
    InWorkDir() { check(chdir(workDir.c_str()) == 0); }
    ~InWorkDir() { check(chdir(startDir.c_str()) == 0); }
};

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    workDir = (std::filesystem::temp_directory_path() / "didah-beacon-fuzz-XXXXXX").string();
    check(mkdtemp(workDir.data()) != nullptr);
    startDir = std::filesystem::current_path().string();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(workDir, ec);
    });
    platform::initMachine(platform::MachineConfig{});
}

void press(char c) {
    if (c == '\r')
        platform::pressKey({platform::KeyName::Enter, 0, 0});
    else
        platform::pressKey({platform::KeyName::Char, static_cast<uint8_t>(c), 0});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    InWorkDir inWorkDir;
    {
        std::ofstream out("DIDAH.BCN", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    didah::resetProgramState();
    while (!platform::inkey().empty()) {
    }
    platform::setScreenMode(platform::ScreenMode::Text);
    didah::cfg.configValue[10] = "beacon";
    // Mode 5, responder on, beacon type 1, then the key that ends the summary.
    for (const char c : std::string("511\r ")) press(c);

    didah::selectMode();

    using didah::tx;
    check(didah::run.inputMode == '5');
    check(tx.responderOn == 1 && tx.beaconType == 1);
    check(tx.beaconLineCount >= 0 && tx.beaconLineCount <= 10);
    check(tx.beaconLineCount == 0 ? tx.beaconPeriod == 0 : tx.beaconPeriod >= 1 && tx.beaconPeriod <= 9);
    for (int i = tx.beaconLineCount > 0 ? tx.beaconLineCount : 1; i <= 9; ++i) check(tx.beaconLines[i].empty());
    // The summary waited for its key and the page was cleared.
    check(platform::inkey().empty());
    check(platform::cursorRow() >= 1 && platform::cursorRow() <= 25);
    return 0;
}
