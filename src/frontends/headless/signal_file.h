#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace headless {

// Element-file values (marks positive, spaces negative) separated by blanks, commas or line ends.
// Throws std::runtime_error naming the position of anything that is not a 16-bit integer.
std::vector<int16_t> parseSignal(const std::string& text);
std::vector<int16_t> loadSignal(const std::string& path);

}  // namespace headless
