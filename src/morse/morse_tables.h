#pragma once

#include <array>
#include <string>
#include <string_view>

namespace didah {

// Transmit table: element strings ("P", "L", "S") by character code.
extern std::array<std::string, 256> txCodes;

void fillTxCodes();
void fillMorseTable();
// The text of a received character: its element string ("P" dot, "L" dash) and the count of
// its elements (10 for one of more than nine) into `text`.
void decodeElements(std::string_view elements, int count, std::string& text);

}  // namespace didah
