// The skimmer's view in the terminal, in the rows under the station line: the signals heard
// (pitch, speed, SNR, the last text) beside the latest spots, or above them in a narrow terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/skimmer_view.h"

namespace terminal {

// `rows` lines of exactly `width` characters (the texts are ASCII); none when rows < 2.
std::vector<std::string> skimmerPanelRows(const platform::SkimmerView& view, int width, int rows);

}  // namespace terminal
