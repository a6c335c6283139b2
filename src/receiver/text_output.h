/*
 * Shows received text on screen and, while memorising, logs it.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace didah {

void emitCharacter(std::string_view text);
void emitBlank();
void screenFullTest();
void stampTextLog();

}  // namespace didah
