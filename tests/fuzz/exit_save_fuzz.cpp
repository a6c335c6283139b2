// libFuzzer target: the exit dialogue's save, with any text log, any element ring and a disk
// that may fill up at any byte. Either both files hold exactly the logs and the logs are empty,
// or the save says it failed, the element file is exactly what it was and no element is lost.
//
// Input: byte 0 chooses whether the disk fills up (odd) and bytes 1-2 after how many bytes;
// bytes 3-4 give elementLogIndex; then the text log's length (byte 5) and bytes, then the element
// values as pairs of bytes.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/fuzz_work_dir.h"
#include "support/disk_full.h"
#include "platform/files_system_calls.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/station_status.h"
#include "recording/element_file.h"
#include "recording/recording.h"
#include "state/recording_state.h"
#include "state/program_state.h"

using fuzzsupport::check;

namespace {

std::string contents(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void typeKeys(std::string_view keys) {
    for (const char c : keys) {
        platform::KeyPress k;
        if (c == '\r') k.name = platform::KeyName::Enter;
        else k.ch = static_cast<uint8_t>(c);
        platform::pressKey(k);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce("exit-save");
    fuzzsupport::InWorkDir inWorkDir("input.bin", data, size);
    using didah::logs;
    didah::resetProgramState();
    platform::resetStationStatus();
    platform::setScreenMode(platform::ScreenMode::Ega);
    while (!platform::inkey().empty()) {
    }
    const auto byte = [&](size_t i) -> unsigned { return i < size ? data[i] : 0; };

    const bool diskFills = (byte(0) & 1) != 0;
    const size_t room = byte(1) | (byte(2) << 8);
    logs.elementLogIndex = static_cast<int16_t>((byte(3) | (byte(4) << 8)) % 10001);
    const size_t textLength = std::min<size_t>(byte(5), size > 6 ? size - 6 : 0);
    for (size_t i = 0; i < textLength; ++i) logs.textLog[i + 1] = static_cast<int16_t>(data[6 + i]);
    logs.textLogCount = static_cast<int16_t>(textLength);
    for (size_t at = 6 + textLength, slot = 0; at + 1 < size && slot <= 10000; at += 2, ++slot)
        logs.elementLog[slot] = static_cast<int16_t>(data[at] | (data[at + 1] << 8));

    std::ofstream("F.CWE", std::ios::binary | std::ios::trunc) << " 7 ";
    std::ofstream("F.CWC", std::ios::binary | std::ios::trunc) << "old text";
    const std::string text = didah::textLogBytes();
    const std::string elements = didah::elementLogText();
    const auto ringBefore = logs.elementLog;

    if (diskFills) {
        testsupport::diskFull::fillAfter(room);
    }
    // Save as F; after a failure the question comes again and N goes on without saving.
    typeKeys("SF\rNx");
    bool returned = true;
    try {
        didah::exitDialog();
    } catch (const platform::RunEnd&) {
        returned = false;
    }
    platform::files::useRealSystemCalls();
    check(returned);

    const std::string savedText = contents("F.CWC");
    const std::string savedElements = contents("F.CWE");
    // A failed save tells the operator why on standard error; a good one says nothing.
    const bool failed = !platform::stationStatus().lastNotice.empty();
    if (!failed) {
        check(savedText == text);
        check(savedElements == " 7 " + elements);
        check(logs.elementLogIndex == 0);
        check(std::all_of(logs.elementLog.begin(), logs.elementLog.end(), [](int16_t v) { return v == 0; }));
    } else {
        // The element file is as it was, the ring is whole, the text file is the old one or the
        // whole new one.
        check(diskFills);
        check(savedElements == " 7 ");
        check(logs.elementLog == ringBefore);
        check(savedText == "old text" || savedText == text);
    }
    check(logs.textLogCount == 0);
    for (const auto& entry : std::filesystem::directory_iterator("."))
        check(!entry.path().filename().string().starts_with(".didah-"));
    return 0;
}
