// libFuzzer target: mode 8's loading of an element file. Read from the disk, a value at a time,
// it gives exactly what the text reader gives for the same bytes, never more than 10001 values,
// and nothing of an earlier file shows through after them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_work_dir.h"
#include "platform/runtime.h"
#include "recording/element_file.h"
#include "recording/element_reader.h"
#include "state/recording_state.h"
#include "state/program_state.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce("element-load");
    fuzzsupport::InWorkDir inWorkDir("INPUT.CWE", data, size);
    didah::resetProgramState();
    // What an earlier, longer file left behind.
    didah::logs.fileElements.fill(0x5A5A);
    platform::clearScreen();
    platform::locate(1, 1);

    const auto failure = didah::loadElementFile("INPUT");
    check(!failure);
    check(didah::run.openingElementFile == 0);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<int16_t> expected(10001);
    const didah::ElementReadResult parsed = didah::parseElements(text, expected);
    check(didah::rec.elementsRead >= 0 && didah::rec.elementsRead <= 10001);
    check(static_cast<size_t>(didah::rec.elementsRead) == parsed.count);
    check(std::equal(expected.begin(), expected.begin() + static_cast<long>(parsed.count),
                     didah::logs.fileElements.begin()));
    for (size_t i = parsed.count; i < didah::logs.fileElements.size(); ++i) check(didah::logs.fileElements[i] == 0);
    // The count is on the screen, and a reading that stopped early says where.
    check(platform::screenRow(1).starts_with("lettura del file... attendi.. Elementi letti :"));
    if (parsed.stop) check(platform::screenRow(2).starts_with(didah::readStopMessage(*parsed.stop)));
    return 0;
}
