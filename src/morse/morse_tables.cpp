/*
 * Holds the Morse code in both directions: txCodes gives the elements to send for a character
 * code, and decodeElements gives the text for received elements. The two fill functions load the
 * shared tables and must run before these are used; internationalElements reads constants and
 * needs no filling. Before fillMorseTable a four-element character decodes to empty text and the
 * table lookups find nothing. Received characters are sorted by element count and, for five and
 * six, by their first element, so each lookup searches one small group.
 */
#include "morse/morse_tables.h"

#include <string_view>

#include "morse/morse_groups.h"

namespace didah {

std::array<std::string, 256> txCodes;
MorseTable morseTable;

namespace {

// Code page 437 bytes of the accented letters and the pound sign.
constexpr std::string_view uGrave = "\x97", aGrave = "\x85", oGrave = "\x95", eGrave = "\x8A";
constexpr std::string_view aRing = "\x8F", eAcute = "\x90", pound = "\x9C";

// Each group must hold strings of the length and first element that decodeElements picks it by; a
// pair in the wrong group is never found. fourElementLetters has no element strings, so there the
// position itself is the code.
constexpr MorseTable kMorseTable{
    .shortCodes = {{{"PL", "A"}, {"LPP", "D"}, {"P", "E"}, {"LLP", "G"}, {"PP", "I"},
                    {"LPL", "K"}, {"LL", "M"}, {"LP", "N"}, {"LLL", "O"}, {"PLP", "R"},
                    {"PPP", "S"}, {"L", "T"}, {"PPL", "U"}, {"PLL", "W"}}},
    .fourElementLetters = {"H", "V", "F", uGrave, "L", aGrave, "P", "J",
                           "B", "X", "C", "Y", "Z", "Q", oGrave, "CH"},
    .fiveDotFirst = {{{"PLLLL", "1"}, {"PPLLL", "2"}, {"PPPLL", "3"}, {"PPPPL", "4"},
                      {"PPPPP", "5"}, {"PLPLP", "+"}, {"PPPLP", pound}, {"PLPPP", "&"}}},
    .fiveDashFirst = {{{"LPPPP", "6"}, {"LLPPP", "7"}, {"LLLPP", "8"}, {"LLLLP", "9"},
                       {"LLLLL", "0"}, {"LPPLP", "/"}, {"LPPPL", "="}, {"LPLLP", "("}}},
    .sixDotFirst = {{{"PLPLPL", "."}, {"PPLLPP", "?"}, {"PLLLLP", "'"}, {"PPPLPL", "*"},
                     {"PLPPLP", "\""}}},
    .sixDashFirst = {{{"LLPPLL", ","}, {"LLLPPP", ":"}, {"LPPPPL", "-"}, {"LPLLPL", ")"},
                      {"LPLPLP", ";"}}},
};

// In order from A to Z, and kDigits from 0 to 9: the position is the character's distance from 'A'
// or '0'.
constexpr std::array<std::string_view, 26> kLetters = {
    "PL",   "LPPP", "LPLP", "LPP", "P",    "PPLP", "LLP",  "PPPP", "PP",
    "PLLL", "LPL",  "PLPP", "LL",  "LP",   "LLL",  "PLLP", "LLPL", "PLP",
    "PPP",  "L",    "PPL",  "PPPL", "PLL", "LPPL", "LPLL", "LLPP"};
constexpr std::array<std::string_view, 10> kDigits = {
    "LLLLL", "PLLLL", "PPLLL", "PPPLL", "PPPPL", "PPPPP", "LPPPP", "LLPPP", "LLLPP", "LLLLP"};

// On a miss `text` is left as it was, so the caller has to fill it.
template <size_t N>
bool lookUp(const std::array<MorsePair, N>& group, std::string_view elements, std::string& text) {
    for (const MorsePair& pair : group) {
        if (pair.elements == elements) {
            text.assign(pair.text);
            return true;
        }
    }
    return false;
}

// An unrecognised character shows as its elements, set off by a blank.
void rawForm(std::string_view elements, std::string& text) {
    text.assign(1, ' ');
    text += elements;
}

}  // namespace

std::string_view internationalElements(char c) {
    if (c >= 'A' && c <= 'Z') return kLetters[static_cast<size_t>(c - 'A')];
    if (c >= '0' && c <= '9') return kDigits[static_cast<size_t>(c - '0')];
    return {};
}

// Codes not set here stay empty, among them the lower-case letters other than c, r, s and u.
void fillTxCodes() {
    for (std::string& code : txCodes) code.clear();
    txCodes[8] = "PPPPPPPP";
    txCodes[13] = "S";
    txCodes[32] = "SS";
    txCodes[34] = "PLPPLP";
    constexpr std::array<std::string_view, 11> punctuation = {
        "LPLPL", "PLPPP", "PLLLLP", "LPLLP", "LPLLPL", "PPPLPL",
        "PLPLP", "LLPPLL", "LPPPPL", "PLPLPL", "LPPLP"};  // % & ' ( ) * + , - . /
    // Eleven consecutive codes, 37 to 47, so the list must keep its order and have no gaps.
    for (size_t i = 0; i < punctuation.size(); ++i) txCodes[37 + i] = punctuation[i];
    for (size_t i = 0; i < kDigits.size(); ++i) txCodes[48 + i] = kDigits[i];
    txCodes[58] = "LLLPPP";
    txCodes[59] = "LPLPLP";
    txCodes[61] = "LPPPL";
    txCodes[63] = "PPLLPP";
    txCodes[64] = "S";
    for (size_t i = 0; i < kLetters.size(); ++i) txCodes[65 + i] = kLetters[i];
    // Lower-case codes stand for whole groups sent without a break: decodeElements shows the
    // strings of 99 and 117 as "cq" and "ur".
    txCodes[99] = "LPLPLLPL";
    txCodes[114] = "LLPLPLP";
    txCodes[115] = "LLPLPPP";
    txCodes[117] = "PPLPLP";
    // Code 156 is the pound sign (0x9C), with the same elements as in fiveDotFirst.
    txCodes[156] = "PPPLP";
}

// The skimmer's decoders read the table from a thread of their own while the program starts:
// filling a table that holds these values already writes nothing.
void fillMorseTable() {
    if (!(morseTable == kMorseTable)) morseTable = kMorseTable;
}

// `count` chooses the branch and `elements` the text within it, so the two must agree; a count of
// 10 gives " > " whatever the elements are.
void decodeElements(std::string_view elements, int count, std::string& text) {
    const char first = elements.empty() ? '\0' : elements.front();

    if (count == 10) {
        text.assign(" > ");
    } else if (count == 0) {
        text.assign("~");
    } else if (count >= 1 && count <= 3) {
        if (!lookUp(morseTable.shortCodes, elements, text)) rawForm(elements, text);
    } else if (count == 4) {
        int index = 0;
        // The elements read as a binary number with dash as 1: "LPLP" gives 8 + 2 = 10, the place
        // of "C". The bound on elements.size() keeps a short string from being read past its end.
        for (size_t i = 0; i < 4 && i < elements.size(); ++i) {
            if (elements[i] == 'L') index += 8 >> i;
        }
        text.assign(morseTable.fourElementLetters[static_cast<size_t>(index)]);
    } else if (count == 5 && first == 'P') {
        // These texts are fixed here and tested before the table, so a table entry with the same
        // elements would have no effect. With six elements the order is reversed and the table
        // wins.
        if (elements == "PLLLP") text.assign("ag");
        else if (elements == "PPLPP") text.assign(eGrave);
        else if (elements == "PLLPL") text.assign(aRing);
        else if (elements == "PLPPL") text.assign(eAcute);
        else if (!lookUp(morseTable.fiveDotFirst, elements, text)) rawForm(elements, text);
    } else if (count == 5) {
        if (elements == "LPLPL") text.assign("%");
        else if (!lookUp(morseTable.fiveDashFirst, elements, text)) rawForm(elements, text);
    } else if (count == 6 && first == 'P') {
        if (lookUp(morseTable.sixDotFirst, elements, text)) return;
        if (elements == "PPLPLP") text.assign("ur");
        else rawForm(elements, text);
    } else if (count == 6) {
        if (lookUp(morseTable.sixDashFirst, elements, text)) return;
        if (elements == "LPPPLP") text.assign("dr");
        else rawForm(elements, text);
    } else if (elements == "LPLPLLPL") {
        text.assign("cq");
    } else {
        // Seven elements or more without a text of their own: eight dots show as " PPPPPPPP".
        rawForm(elements, text);
    }
}

}  // namespace didah
