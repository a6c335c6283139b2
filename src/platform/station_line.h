// The text of the station line, from the station record: what the front ends draw in the
// window's title and under the terminal's screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/station_status.h"

namespace platform {

// "12 WPM": the speed of a dot of `unit` ticks of `tickNs` (WPM = 1200 / dot in ms), whole
// below 10 WPM to a tenth; empty when either is not known.
std::string wpmText(int unit, int64_t tickNs);

// The notice a one-line station line shows at `nowNs` (noticeClockNs): each waits its turn until
// the one before has been shown for noticeHoldNs (one answering a key does not), and the newest
// stays. -1 when there is none.
int shownNotice(const StationStatus& status, int64_t nowNs);

inline constexpr int64_t allShown = std::numeric_limits<int64_t>::max();

// "Mode page: ... | Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | COM1 /dev/ttyS0 |
// LPT1 not connected | notice". At most `width` characters: the device paths lose their /dev/
// and the ports their advice, then the unconnected ports are said together, then left out, and
// what still does not fit is cut with "…". On the help pages the recent notices follow.
std::string stationLineText(const StationStatus& status, size_t width = std::string::npos,
                            int64_t nowNs = allShown);

// The same in rows, where there is room for several: the state and the ports; what the page asks;
// the notice shown; the recent notices, newest first.
std::string stationStateText(const StationStatus& status, size_t width = std::string::npos);
std::string stationPromptText(const StationStatus& status, size_t width = std::string::npos);
std::string stationNoticeText(const StationStatus& status, size_t width = std::string::npos,
                              int64_t nowNs = allShown);
std::vector<std::string> recentNotices(const StationStatus& status, size_t count);

// The text cut to `width` characters, the last one "…" when it is cut.
std::string cutTo(const std::string& text, size_t width);

// Characters (not bytes) of a UTF-8 text.
size_t displayWidth(const std::string& utf8);

}  // namespace platform
