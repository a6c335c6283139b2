#pragma once

#include <array>
#include <string>

namespace didah {

// Transmit table: element strings ("P", "L", "S") by character code.
extern std::array<std::string, 256> txCodes;

void fillTxCodes();
void fillMorseTable();
// charElements and elementCount -> decodedText.
void decodeCharacter();

}  // namespace didah
