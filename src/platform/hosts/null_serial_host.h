// An unconnected serial port: outputs go nowhere, DSR stays low and never changes.
#pragma once

#include "platform/hosts/serial_host.h"

namespace platform {

class NullSerialHost final : public SerialHost {
public:
    void setModemControl(bool, bool) override {}
    void setBreak(bool) override {}
    bool dsr() override { return false; }
    uint64_t dsrChangeCount() override { return 0; }
};

}  // namespace platform
