// libFuzzer target: whatever DIDAH.BCN holds, the beacon set-up of the mode page reads and shows
// it and ends with a sound beacon configuration.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_work_dir.h"
#include "platform/runtime.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "state/transmitter_state.h"

namespace {

using fuzzsupport::check;

void press(char c) {
    if (c == '\r')
        platform::pressKey({platform::KeyName::Enter, 0, 0});
    else
        platform::pressKey({platform::KeyName::Char, static_cast<uint8_t>(c), 0});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce("beacon");
    fuzzsupport::InWorkDir inWorkDir("DIDAH.BCN", data, size);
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
