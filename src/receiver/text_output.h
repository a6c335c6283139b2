#pragma once

#include <cstdint>
#include <string_view>

namespace didah {

void emitCharacter(std::string_view text);
void emitBlank();
void screenFullTest();
void storeTextChar(int16_t code);
// A character to store has met a full text log: the automatic save. The character is lost when
// the save works at once, as on the PC; while the save fails it is kept with the rest, and the
// save that works again leaves it as the first of the emptied log: a failing disk costs nothing.
void storeInFullLog(uint8_t code);
void stampTextLog();

}  // namespace didah
