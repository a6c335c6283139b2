// The port log (--port-log): one line "MS REG VALUE" for every change of an output register
// (MCR, LCR, LPT as two hex digits) and of the speaker's frequency (SPK, whole Hz, 0 = silent).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/hosts/stream_file.h"

namespace platform {

class PortLog {
public:
    PortLog() = default;  // no log: every call does nothing
    // Throws std::runtime_error with a message for the user when the file cannot be created.
    explicit PortLog(const std::string& path);

    bool enabled() const { return file_.isOpen(); }
    void registerValue(int64_t nowNs, std::string_view reg, uint8_t value);
    void speakerHz(int64_t nowNs, long hz);
    void flush();
    void close();

    // "1234.567": machine time in milliseconds, the microseconds truncated.
    static std::string formatTime(int64_t nowNs);

private:
    void line(int64_t nowNs, std::string_view reg, std::string_view value);
    void reportFailure();

    StreamFile file_;
    bool reported_ = false;
};

}  // namespace platform
