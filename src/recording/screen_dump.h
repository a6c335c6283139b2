// The CGA screen as a .FIG file: 25 bands of 8 pixel rows, one byte per column and band.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace didah {

inline constexpr int kDumpBytes = 16000;

// The 16000 bytes of a dump of the 640 x 200 screen whose pixel colours `pixel(x, y)` gives.
// Bit 7 of a byte is the top row of its band; a byte of 26 (the DOS end of file) becomes 27.
std::string dumpBytes(const std::function<int(int, int)>& pixel);
// DIDAH1.FIG .. DIDAH9.FIG, then DIDAH10.FIG, DIDAH11.FIG, ...
std::string dumpFileName(int count);

}  // namespace didah
