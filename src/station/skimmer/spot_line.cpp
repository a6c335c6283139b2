/*
 * Builds a spot's line from left to right, padding each field by the length reached so far. A
 * field too long pushes the later ones right, with one blank still between.
 */
#include "station/skimmer/spot_line.h"

#include <cmath>
#include <cstdio>

namespace didah {

namespace {

// Pads `line` with blanks to `column`, and with one at least.
void padTo(std::string& line, size_t column) {
    line += ' ';
    while (line.size() < column) line += ' ';
}

}  // namespace

std::string spotLine(const Spot& spot) {
    std::string line = "DX de " + spot.spotter + "-#:";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", spot.kHz);
    const std::string khz = text;
    // "DX de K1ABC-#:" has 14 characters and "14025.5" 7, so 3 blanks bring the end to 24.
    if (line.size() + 1 + khz.size() < 24) line.append(24 - khz.size() - line.size(), ' ');
    else line += ' ';
    line += khz;
    padTo(line, 26);
    line += spot.call;
    padTo(line, 39);
    std::snprintf(text, sizeof text, "CW %d dB %d WPM %s", spot.snrDb, spot.wpm, spot.kind.c_str());
    line += text;
    padTo(line, 63);
    // Rounded down to the minute begun: 45299 s is minute 754, "1234Z".
    const long minutes = std::lround(std::floor(spot.utcSeconds / 60)) % (24 * 60);
    std::snprintf(text, sizeof text, "%02ld%02ldZ", minutes / 60, minutes % 60);
    line += text;
    return line;
}

}  // namespace didah
