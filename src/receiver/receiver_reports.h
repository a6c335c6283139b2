// What a receiver core reports to its owner. The core only measures and decodes; what a decoded
// character, a pause or a long silence leads to (the screen, the logs, the responder, the beacon,
// the transmit unit) is decided by whoever owns it.
#pragma once

#include <cstdint>
#include <string_view>

namespace didah {

class ReceiverReports {
public:
    virtual ~ReceiverReports() = default;
    // A mark (positive, in ticks) or a space (negative) has ended.
    virtual void element(int16_t signedTicks) { (void)signedTicks; }
    // A character ended by its gap, decoded ("~" for a mark too long, " PLL" for elements that
    // are no character).
    virtual void character(std::string_view text) { (void)text; }
    // A gap grew past the first, the second or the third blank's limit.
    virtual void blank() {}
    // Every tick of a gap beyond the pause limit.
    virtual void pause() {}
    // Every tick of a silence that has reached the longest length counted.
    virtual void longSilence() {}
    // The synchronisation found the sender's unit: rxUnit and reducedCharEnd are set, the limits
    // not yet derived from them.
    virtual void synchronised() {}
    // Speed tracking moved rxUnit or filterCount (and the limits with them).
    virtual void unitTracked() {}
};

}  // namespace didah
