// A spot in the DX cluster's line, which loggers read by its columns:
// "DX de MYCALL-#:  14025.5  K1ABC        CW 12 dB 24 WPM CQ      1234Z". The frequency ends at
// column 24, the call starts at column 26, the comment at 39 and the time at 63.
#pragma once

#include <string>
#include <string_view>

namespace didah {

struct Spot {
    std::string spotter;     // the skimmer's own call (it is sent with "-#" after it)
    double kHz = 0;
    std::string call;
    int snrDb = 0;           // in 500 Hz
    int wpm = 0;
    std::string kind;        // "CQ" or "DE"
    double utcSeconds = 0;   // since midnight
};

std::string spotLine(const Spot& spot);

}  // namespace didah
