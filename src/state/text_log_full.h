// The text log full with a character waiting to be stored: the receiver and the transmitter say
// so, the station decides what follows (the automatic save). When that empties the log at once
// the character is dropped, as on the PC; while the log overflows (its save failed) the
// character is kept with it, and the save that works again leaves it as the first entry of the
// emptied log: a failing disk costs nothing.
#pragma once

#include <cstdint>

namespace didah {

using TextLogFullAction = void (*)();
void whenTextLogFull(TextLogFullAction action);
void textLogFull(int16_t code);

}  // namespace didah
