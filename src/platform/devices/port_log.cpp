/*
 * Formats register and speaker changes as text lines and writes them to a StreamFile. The value
 * methods only prepare their text; both go through line, which adds the time and does nothing
 * while no file is open. Writing, flushing and closing each end in a check that tells the user of
 * a file error, but only the first time.
 */
#include "platform/devices/port_log.h"
#include "platform/station_status.h"

#include <cstdio>

namespace platform {

// Written through, so that a run that dies of a signal leaves the log whole to its last change.
PortLog::PortLog(const std::string& path) : file_(path, "port log", StreamFile::Buffering::writeThrough) {}

std::string PortLog::formatTime(int64_t nowNs) {
    if (nowNs < 0) nowNs = 0;
    char text[32];
    // The fraction is padded to three digits: 5,042,999 ns gives 5 and 42, written as "5.042".
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(nowNs / 1'000'000),
                  static_cast<long long>(nowNs / 1000 % 1000));
    return text;
}

void PortLog::line(int64_t nowNs, std::string_view reg, std::string_view value) {
    if (!file_.isOpen()) return;
    std::string text = formatTime(nowNs);
    text += ' ';
    text += reg;
    text += ' ';
    text += value;
    text += '\n';
    file_.write(text);
    reportFailure();
}

void PortLog::registerValue(int64_t nowNs, std::string_view reg, uint8_t value) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", value);
    line(nowNs, reg, hex);
}

void PortLog::speakerHz(int64_t nowNs, long hz) { line(nowNs, "SPK", std::to_string(hz)); }

void PortLog::flush() {
    file_.flush();
    reportFailure();
}

void PortLog::close() {
    file_.close();
    reportFailure();
}

void PortLog::reportFailure() {
    if (reported_ || file_.error().empty()) return;
    reported_ = true;
    notice(file_.error() + "; the port log stops here");
}

}  // namespace platform
