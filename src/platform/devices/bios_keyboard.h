// The keyboard as the BIOS keeps it: a type-ahead buffer of DOS key codes and the shift state.
#pragma once

#include <cstdint>
#include <string>

namespace platform::detail {

void resetKeyboard();
// Input mode 3: the Alt key is the input line, so each read of the shift state samples it.
void setStraightKey(bool on);
bool keyWaiting();
// Held modifiers, lock keys and the modifiers of the key being handled, as the BIOS byte.
uint8_t shiftStateByte();

}  // namespace platform::detail
