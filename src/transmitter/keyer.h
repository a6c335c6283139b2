// The keyer: element strings into unit slots, one slot step per pass, and the key, PTT and
// sidetone outputs of each interface.
#pragma once

#include <cstdint>
#include <string_view>

namespace didah {

// Expands one character's element string ("P", "L", "S") into unitPattern and starts it.
void buildUnitPattern(std::string_view elements);
// A pattern of `downSlots` key-down slots and then `upSlots` key-up ones, counted as no
// character (a tune, a pause asked for by another program).
void buildPlainPattern(int16_t downSlots, int16_t upSlots);
// One pass of the character being keyed: a counting pass (paced like a receive tick) or an
// advancing pass that moves to the next slot.
void keyStep();
// The sidetone and the keying outputs for the current key state.
void writeKeyingOutputs();

}  // namespace didah
