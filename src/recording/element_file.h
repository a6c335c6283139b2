// The element-file format (.CWE): signed durations written as text, marks positive, spaces
// negative, each as a minus sign or a blank, the digits and one blank, with nothing in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace didah {

// One value as the file holds it: 12 -> " 12 ", -5 -> "-5 ".
std::string elementText(int16_t value);
// The non-zero values in order.
std::string elementsText(std::span<const int16_t> values);
// The non-zero slots of the element ring, oldest first (from elementLogIndex round to the slot
// before it).
std::string elementLogText();

// Why reading stopped before the end of the data.
struct ElementReadStop {
    enum class Kind { NotANumber, OutOfRange };
    Kind kind = Kind::NotANumber;
    size_t position = 0;  // the position the value would have taken (counted from 0)
    size_t offset = 0;    // its first character in the file (counted from 0)
};

struct ElementReadResult {
    size_t count = 0;  // values stored at the front of the output
    std::optional<ElementReadStop> stop;
};

// Reads values into `out` until the data ends, `out` is full, or something that is not a
// signed 16-bit integer stands where a value should be. Blanks, tabs and line ends before a
// value are skipped; a value ends at a blank, a tab, a comma or a line end, and the blanks after
// it with one comma or one line end go with it. A byte 26 ends the data, as on DOS.
ElementReadResult parseElements(std::string_view text, std::span<int16_t> out);
// The same from a file, read only as far as the result needs: a file of any size or a line of
// any length costs no memory beyond `out`. Throws platform::FileError when the reading fails.
ElementReadResult readElements(platform::InputFile& file, std::span<int16_t> out);

// The one-line message for a reading that stopped early.
std::string readStopMessage(const ElementReadStop& stop);

}  // namespace didah
