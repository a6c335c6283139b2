// An unconnected parallel port: data goes nowhere, every status input floats high.
#pragma once

#include "platform/hosts/parallel_host.h"

namespace platform {

class NullParallelHost final : public ParallelHost {
public:
    void writeData(uint8_t) override {}
    uint8_t statusPins() override { return 0xF8; }
};

}  // namespace platform
