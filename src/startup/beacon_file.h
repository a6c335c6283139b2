// DIDAH.BCN: the beacon period and up to nine beacon messages.
#pragma once

#include <string_view>

namespace didah {

inline constexpr std::string_view kBeaconFileName = "DIDAH.BCN";

// Takes one line of the file into the beacon set-up: empty and comment lines are skipped, the
// first counted line gives the period, the next nine the messages, later ones are ignored.
void takeBeaconLine(std::string_view line);
// Reads DIDAH.BCN through takeBeaconLine up to its tenth counted line. Throws
// platform::FileNotFound, and platform::FileError for a file that cannot be read.
void readBeaconFile();

}  // namespace didah
