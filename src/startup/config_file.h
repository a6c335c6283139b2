// DIDAH.CFG: the eleven station values and what start-up derives from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace didah {

// True for a line that carries a value: not empty and not a comment (first character ').
bool isConfigValueLine(std::string_view line);
// The value a value line gives: up to the first blank or apostrophe, never including the line's
// last character; every "@" becomes a blank.
std::string configValueFromLine(std::string_view line);
// Value 1 as a pacing count: decimal digits in 16-bit arithmetic that wraps; any other character
// counts its code minus 48.
int16_t parseDelayCount(std::string_view value);
// Value 11 into responderChars / responderLength (at most 20 characters are kept).
void splitResponderTrigger();
// Port addresses, sidetoneOff and toneKeying from values 2, 3, 4, 6; callSign, opName, qth.
void deriveSettings();
// The four lines sent with F8 and a digit.
void buildPredefinedLines();

inline constexpr std::string_view kConfigFileName = "didah.cfg";
inline constexpr int kMaxResponderChars = 20;
// DIDAH.CFG and DIDAH.BCN lines are kept up to this length, far beyond any real line; the rest
// of a longer line is skipped, so a broken file cannot fill the memory.
inline constexpr size_t kSettingsLineKeep = 64 * 1024;

}  // namespace didah
