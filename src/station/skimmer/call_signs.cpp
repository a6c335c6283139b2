#include "station/skimmer/call_signs.h"

#include <array>
#include <string>

namespace didah {

namespace {

bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isFigure(char c) { return c >= '0' && c <= '9'; }

// The ITU's allocation of call-sign series by their first character: the second characters that
// open an allocated series. Letters A-Z: all of them but those named. Q is for the Q code; 0 and
// 1 are no country's; after most letters a figure opens no series.
struct Series {
    char first;
    std::string_view second;
};
constexpr std::string_view allLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view allCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::array<Series, 35> kSeries = {{
    {'A', "ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789"},  // AA-AL USA ... A2 Botswana ... A9 Bahrain
    {'B', allCharacters},                          // China
    {'C', "ABCDEFGHIJKLMNOPQRSTUVWXYZ2345689"},   // C2 Nauru ... C9 Mozambique (C7 WMO has none)
    {'D', "ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789"},  // DA-DR Germany ... D2-D9
    {'E', "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"},    // E2 Thailand ... E7 Bosnia and Herzegovina
    {'F', allCharacters},                          // France
    {'G', allCharacters},                          // United Kingdom
    {'H', "ABCDEFGHIJKLMNOPQRSTUVWXYZ2346789"},   // H2 Cyprus ... H9 Panama
    {'I', allCharacters},                          // Italy
    {'J', "ABCDEFGHIJKLMNOPQRSTUVWXYZ2345678"},   // J2 Djibouti ... J8 St Vincent
    {'K', allCharacters},                          // USA
    {'L', "ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789"},  // L2-L9 Argentina
    {'M', allCharacters},                          // United Kingdom
    {'N', allCharacters},                          // USA
    {'O', allLetters},
    {'P', "ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789"},  // P2 Papua New Guinea ... P5-P9
    {'R', allCharacters},                          // Russia
    {'S', "ABCDEFGHIJKLMNOPQRSTUVWXYZ2356789"},   // S2-S3 Bangladesh, S5 Slovenia ... S9
    {'T', "ABCDEFGHIJKLMNOPQRSTUVWXYZ2345678"},   // T2 Tuvalu ... T8 Palau
    {'U', allLetters},
    {'V', "ABCDEFGHIJKLMNOPQRSTUVWXYZ2345678"},   // V2 Antigua ... V8 Brunei
    {'W', allCharacters},                          // USA
    {'X', allLetters},
    {'Y', "ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789"},  // Y2-Y9 Germany
    {'Z', "ABCDEFGHIJKLMNOPQRSTUVWXYZ238"},       // Z2 Zimbabwe, Z3 North Macedonia, Z8 South Sudan
    {'2', allLetters},                             // United Kingdom
    {'3', allLetters},
    {'4', "ABCDEFGHIJKLMOPQRSTUVWXYZ"},           // 4N is no longer allocated
    {'5', allLetters},
    {'6', allLetters},
    {'7', allLetters},
    {'8', allLetters},
    {'9', allLetters},
    {'\0', ""},
    {'\0', ""},
}};

// The form of a home call: prefix (one to three capitals and figures), a figure group, a suffix
// of up to four characters ending in a capital; three to eight characters in all.
bool homeForm(std::string_view c) {
    if (c.size() < 3 || c.size() > 8 || !isLetter(c.back())) return false;
    for (char ch : c)
        if (!isLetter(ch) && !isFigure(ch)) return false;
    // The figure that ends the prefix: the last figure of the call, with a capital after it
    // (the suffix) and a capital before it somewhere in the first three characters.
    size_t digit = std::string_view::npos;
    for (size_t i = c.size(); i-- > 0;)
        if (isFigure(c[i])) {
            digit = i;
            break;
        }
    if (digit == std::string_view::npos || digit == 0) return false;
    // Figures inside the suffix belong to special-event calls too long to tell from noise.
    size_t prefixEnd = digit;
    while (prefixEnd > 0 && isFigure(c[prefixEnd - 1])) --prefixEnd;
    if (prefixEnd == 0 || prefixEnd > 3) return false;
    if (digit + 1 == c.size() || c.size() - digit - 1 > 4) return false;
    bool letterInPrefix = false;
    for (size_t i = 0; i < prefixEnd; ++i) letterInPrefix = letterInPrefix || isLetter(c[i]);
    return letterInPrefix;
}

}  // namespace

bool ituSeriesAllocated(std::string_view call) {
    if (call.size() < 2) return false;
    for (const Series& s : kSeries)
        if (s.first == call[0] && s.first != '\0') return s.second.find(call[1]) != std::string_view::npos;
    return false;
}

std::string_view homeCall(std::string_view word) {
    const size_t slash = word.find('/');
    if (slash == std::string_view::npos) return word;
    if (word.find('/', slash + 1) != std::string_view::npos) return {};
    const std::string_view left = word.substr(0, slash), right = word.substr(slash + 1);
    // DL/K1ABC: a short prefix before; K1ABC/P, K1ABC/QRP, K1ABC/4, K1ABC/MM: a short suffix after.
    if (left.size() <= 3 && right.size() > left.size()) return right;
    if (right.size() <= 3 && left.size() > right.size()) return left;
    return {};
}

bool isCallSign(std::string_view word) {
    if (word.size() < 3 || word.size() > 14) return false;
    for (char ch : word)
        if (!isLetter(ch) && !isFigure(ch) && ch != '/') return false;
    const std::string_view home = homeCall(word);
    if (!homeForm(home)) return false;
    if (!ituSeriesAllocated(home)) return false;
    const size_t slash = word.find('/');
    if (slash != std::string_view::npos) {
        const std::string_view other = home.data() == word.data() ? word.substr(slash + 1) : word.substr(0, slash);
        if (other.empty()) return false;
        for (char ch : other)
            if (!isLetter(ch) && !isFigure(ch)) return false;
        // A portable prefix is itself a series: DL/, 9A/, VP2E/.
        if (home.data() != word.data() && !ituSeriesAllocated(other.size() == 1 ? std::string(other) + "A" : std::string(other)))
            return false;
    }
    return true;
}

}  // namespace didah
