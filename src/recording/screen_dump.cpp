// Ctrl+Alt+F9: the graphics screen pixel by pixel into DIDAH<n>.FIG.
#include "recording/screen_dump.h"

#include "pc/saved_cursor.h"
#include "platform/machine.h"
#include "recording/dialogue_support.h"
#include "recording/recording.h"
#include "state/recording_state.h"
#include "state/program_state.h"

namespace didah {

std::string dumpBytes(const std::function<int(int, int)>& pixel) {
    std::string bytes;
    bytes.reserve(kDumpBytes);
    for (int band = 0; band < 25; ++band) {
        for (int x = 0; x < 640; ++x) {
            int value = 0;
            int weight = 1;
            for (int k = 7; k >= 0; --k) {
                if (pixel(x, 8 * band + k) != 0) value += weight;
                weight *= 2;
            }
            // A 26 would end the file for a DOS reader.
            bytes.push_back(static_cast<char>(value == 26 ? 27 : value));
        }
    }
    return bytes;
}

std::string dumpFileName(int count) {
    // From the tenth dump on the digit after DIDAH becomes the whole number, a name every file
    // system accepts.
    return "DIDAH" + std::to_string(count) + ".FIG";
}

void screenDump() {
    // Only the 640 x 200 screen has the layout of the file.
    if (run.egaMode != 0) return;
    platform::beep();
    rec.dumpCount = static_cast<int16_t>(rec.dumpCount + 1);
    const std::string fileName = dumpFileName(static_cast<uint16_t>(rec.dumpCount));
    const std::string bytes = dumpBytes([](int x, int y) { return platform::point(x, y); });
    try {
        auto file = platform::openOutput(fileName);
        file->write(bytes);
        file->commit();
    } catch (const platform::FileError& e) {
        platform::notice(e.what());
        // The screen is what the operator wanted kept: say so on row 1, which the next status
        // redraw restores, and leave the cursor where the text goes on.
        const SavedCursor saved;
        showWriteError(1, fileName, "");
        saved.restore();
        return;
    }
    platform::beep();
}

}  // namespace didah
