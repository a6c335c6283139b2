// Helpers of the scripted runs of the recording tests: station file, Morse signals, snapshots and
// screenshots.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recording/element_file.h"
#include "support/test_support.h"

namespace recordingtest {

// Eleven values: pacing count 300 (5 ms ticks, the unit of --signal), ports 1, sidetone on,
// no coloured text (the block cursor shows where the text goes on), direct keying, the call.
inline const char* const kStationConfig =
    "' test station\r\n300 \r\n1 \r\n1 \r\n1 \r\n0 \r\n0 \r\nI0ABC \r\nMARIO \r\nROMA \r\nx \r\nx \r\n";

// Durations for `text` at 20 ticks a unit: dots 1, dashes 3, gaps 1, 3 and 7 units, with `lead`
// ticks of silence first. The last value is the last mark.
inline std::vector<int16_t> morseSignal(const std::string& text, int16_t lead = 100) {
    static const std::map<char, std::string> codes = {
        {'A', ".-"},   {'B', "-..."}, {'C', "-.-."}, {'D', "-.."},   {'E', "."},
        {'I', ".."},   {'Q', "--.-"}, {'S', "..."},  {'T', "-"},     {'0', "-----"},
        {'K', "-.-"},  {'R', ".-."},  {'O', "---"},  {'N', "-."},    {'M', "--"},
    };
    std::vector<int16_t> values = {static_cast<int16_t>(-lead)};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            values.back() = -140;
            continue;
        }
        const std::string& code = codes.at(text[i]);
        for (size_t k = 0; k < code.size(); ++k) {
            values.push_back(code[k] == '.' ? 20 : 60);
            values.push_back(-20);
        }
        values.back() = -60;
    }
    values.pop_back();
    return values;
}

inline int signalTicks(const std::vector<int16_t>& values) {
    int total = 0;
    for (const int16_t v : values) total += v < 0 ? -v : v;
    return total;
}

struct RunResult {
    int status = -1;
    std::string output;
    std::string snapshot;  // the end-of-run snapshot
};

// Runs didah in `dir` with the script, the station file and the options given.
inline RunResult runScript(const testsupport::TempDir& dir, const std::string& script,
                     const std::string& options = "") {
    if (dir.read("DIDAH.CFG").empty()) dir.write("DIDAH.CFG", kStationConfig);
    dir.write("run.script", script);
    RunResult r;
    r.status = testsupport::runDidah(
        dir.path(), "--display=none --virtual-time --script=run.script --snapshot=end.snap " + options,
        &r.output);
    r.snapshot = dir.read("end.snap");
    return r;
}

// Text row `row` (1..25) of a snapshot.
inline std::string snapshotRow(const std::string& snapshot, int row) {
    std::istringstream in(snapshot);
    std::string line;
    for (int i = 0; i <= row && std::getline(in, line);) ++i;
    return line;
}

// The first row (1..25) of a snapshot that starts with `text`, or 0.
inline int findRow(const std::string& snapshot, const std::string& text) {
    for (int r = 1; r <= 25; ++r)
        if (snapshotRow(snapshot, r).rfind(text, 0) == 0) return r;
    return 0;
}

// The first line of a snapshot: "mode ... cursor ROW COL".
inline std::string snapshotHead(const std::string& snapshot) {
    return snapshot.substr(0, snapshot.find('\n'));
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool lit(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return rgb[i] != 0 || rgb[i + 1] != 0 || rgb[i + 2] != 0;
    }
};

inline Picture readPng(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path;
        return p;
    }
    image.format = PNG_FORMAT_RGB;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path;
        p = {};
    }
    return p;
}

}  // namespace recordingtest
