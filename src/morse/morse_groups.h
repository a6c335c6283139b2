// The receive tables: the six groups of element strings the decoder looks characters up in.
#pragma once

#include <array>
#include <string_view>

namespace didah {

struct MorsePair {
    std::string_view elements;  // "P" dot, "L" dash
    std::string_view text;      // code-page-437 text shown for it
    bool operator==(const MorsePair&) const = default;
};

struct MorseTable {
    std::array<MorsePair, 14> shortCodes{};                // one to three elements
    std::array<std::string_view, 16> fourElementLetters{};  // indexed by L = 8, 4, 2, 1
    std::array<MorsePair, 8> fiveDotFirst{};
    std::array<MorsePair, 8> fiveDashFirst{};
    std::array<MorsePair, 5> sixDotFirst{};
    std::array<MorsePair, 5> sixDashFirst{};
    bool operator==(const MorseTable&) const = default;
};

extern MorseTable morseTable;

// The International Morse elements of an upper-case letter or a digit ("" for anything else).
// Usable before the tables are filled: the simulated message is built from it at start-up.
std::string_view internationalElements(char c);

}  // namespace didah
