// An output register as the port log and the hosts see it: the first write counts as a change,
// later writes only when they change the value (the keyer rewrites unchanged values every pass).
#pragma once

#include <cstdint>

namespace platform {

class OutputRegister {
public:
    explicit OutputRegister(uint8_t startValue = 0) : value_(startValue) {}
    // Stores `value`; true when it is a change to pass on.
    bool write(uint8_t value) {
        bool changed = !written_ || value != value_;
        value_ = value;
        written_ = true;
        return changed;
    }
    uint8_t value() const { return value_; }
    bool written() const { return written_; }

private:
    uint8_t value_;
    bool written_ = false;
};

}  // namespace platform
