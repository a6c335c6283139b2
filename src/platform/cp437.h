// Code page 437, the PC's character set, and Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

char32_t cp437ToUnicode(uint8_t code);
std::optional<uint8_t> unicodeToCp437(char32_t c);
// UTF-8 text to code-page-437 bytes; nullopt when a character has no code.
std::optional<std::string> utf8ToCp437(std::string_view utf8);
std::string cp437ToUtf8(std::string_view cp437);
void appendUtf8(std::string& out, char32_t c);

}  // namespace platform
