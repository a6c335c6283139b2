// libFuzzer target: whatever DIDAH.CFG holds, reading it gives a sound station set-up.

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

bool rowStarts(int row, std::string_view text) { return platform::screenRow(row).starts_with(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce("config");
    // The object needs a name: it enters the work directory and writes the input there, and its
    // destructor goes back, so a temporary would have left again before the read.
    fuzzsupport::InWorkDir inWorkDir("DIDAH.CFG", data, size);
    // Inputs share one process, so values from the previous one must not carry over.
    didah::resetProgramState();
    platform::clearScreen();
    // Starting at row 1 fixes where the message lands and why the cursor must end on row 2.
    platform::locate(1, 1);

    didah::readConfiguration();

    using didah::cfg;
    using didah::ports;
    check(didah::run.openingConfig == 0);
    check(rowStarts(1, "TUTTI I DATI PRESENTI") ||
          rowStarts(1, "NUMERO DATI DIVERSO DAL PREVISTO, ASSUMO I VALORI DI DEFAULT "));
    check(platform::cursorRow() == 2);
    check(ports.comBase == 0x3F8 || ports.comBase == 0x2F8);
    // The ports follow the base: 0x3F8 gives 0x3FE, 0x3FC and 0x3FB.
    check(ports.comMsrPort == ports.comBase + 6 && ports.comMcrPort == ports.comBase + 4 &&
          ports.comLcrPort == ports.comBase + 3);
    check(ports.lptBase == 0x378 || ports.lptBase == 0x3BC);
    check(ports.lptStatusPort == ports.lptBase + 1);
    check(cfg.sidetoneOff == 0 || cfg.sidetoneOff == 1);
    check(cfg.toneKeying == 0 || cfg.toneKeying == 1);
    check(cfg.responderLength >= 0 && cfg.responderLength <= 20);
    // Each used cell holds one character and the cell after them is empty, so a length of 20 reads
    // index 20.
    for (int i = 0; i < cfg.responderLength; ++i) check(cfg.responderChars[i].size() == 1);
    check(cfg.responderChars[cfg.responderLength].empty());
    check(cfg.predefinedLines[4] == cfg.callSign);
    check(cfg.predefinedLines[1].ends_with(" k@"));
    // No value holds an "@", a blank-free value ends before its line's last character.
    for (int n = 1; n <= 11; ++n) {
        check(cfg.configValue[n].find('@') == std::string::npos);
        check(cfg.configValue[n].find('\'') == std::string::npos);
    }
    // These two values must come out the same for every input.
    check(didah::tx.txUnit == 20 && didah::tx.txFileName == "DUMMY");
    return 0;
}
