// Code page 437, the character set of the PC's screen, and its Unicode counterparts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::cp437 {

// The character the screen shows for a code: the graphic forms for 1-31 and 127 (smileys,
// arrows, the house), a blank for 0.
char32_t toUnicode(uint8_t code);

// The code that shows a Unicode character: ASCII as itself (control codes included), the other
// characters of the table by their code; nullopt for a character the PC cannot show.
std::optional<uint8_t> fromUnicode(char32_t ch);

void appendUtf8(std::string& out, char32_t ch);
// Code-page-437 bytes as UTF-8, each byte shown as the screen shows it.
std::string toUtf8(std::string_view bytes);

}  // namespace platform::cp437
