// The text of the station line, from the station record: what the front ends draw in the
// window's title and under the terminal's screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/station_status.h"

namespace platform {

// "12 WPM": the speed of a dot of `unit` ticks of `tickNs` (WPM = 1200 / dot in ms), whole
// below 10 WPM to a tenth; empty when either is not known.
std::string wpmText(int unit, int64_t tickNs);

// "Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 /dev/ttyS0 | COM2, LPT1, LPT2
// not connected | last notice". At most `width` characters: the device paths lose their /dev/,
// then the ports wired to nothing go, and what still does not fit is cut with "…".
std::string stationLineText(const StationStatus& status, size_t width = std::string::npos);

// The same in two lines, where there is room for two: all but the notice, and the notice.
std::string stationStateText(const StationStatus& status, size_t width = std::string::npos);
std::string stationNoticeText(const StationStatus& status, size_t width = std::string::npos);

// Characters (not bytes) of a UTF-8 text.
size_t displayWidth(const std::string& utf8);

}  // namespace platform
