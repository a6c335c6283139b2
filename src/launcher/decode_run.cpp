#include "launcher/decode_run.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace decode {

std::string script(double seconds) {
    // Shift+F2 once the tick loop runs (keys before it are not events); the speed tracking
    // follows from there. The run ends with the script, 1.9 s after the recording's last sample
    // (the last character and its word space decoded by then), just before the recording's own
    // end would end it as an interrupted reception, whose logs are rescued: a decoding has
    // nothing to rescue, its text is on standard output.
    const long waitMs = static_cast<long>(seconds * 1000) + 1900;
    return "wait 100\nkey Space\nwait 100\nkey 1\nwait 10\nkey Shift+F2\nwait " + std::to_string(waitMs) + "\n";
}

Folder::Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "didah-decode-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    std::error_code ec;
    previous_ = std::filesystem::current_path(ec).string();
    std::ofstream cfg(pattern + "/DIDAH.CFG", std::ios::binary);
    // The pacing count of the 5 ms tick, COM1, LPT1, no sidetone, colours, keyed lines, and no
    // call sign, name, QTH, automatic operation or trigger.
    cfg << "' --decode\r\n300 \r\n1 \r\n1 \r\n0 \r\n1 \r\n0 \r\n \r\n \r\n \r\n \r\n \r\n";
    if (!cfg || ::chdir(pattern.c_str()) != 0) {
        std::filesystem::remove_all(pattern, ec);
        return;
    }
    path_ = pattern;
}

Folder::~Folder() {
    if (path_.empty()) return;
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) (void)::chdir("/");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace decode
