// What a call sign looks like: the form amateur calls take (a prefix of one to three letters and
// figures, a figure, a suffix ending in a letter, perhaps a portable prefix or suffix after a
// slash), in a series the ITU has allocated to a country.
#pragma once

#include <string_view>

namespace didah {

// True for "K1ABC", "9A1AA", "2E0XYZ", "DL/K1ABC", "K1ABC/P", "3DA0RU"; false for "CQ", "5NN",
// "TEST", "K1", "QA1ABC" (Q is no country's), a word with anything but capitals, figures and "/".
bool isCallSign(std::string_view word);
// The call's own part: "K1ABC" of "DL/K1ABC" and of "K1ABC/P" ("" when there is none).
std::string_view homeCall(std::string_view word);
// True when the first two characters open a series of the ITU's table of allocations.
bool ituSeriesAllocated(std::string_view call);

}  // namespace didah
