// Mode 8: reading an element file, the disturbance filter, the cleaned copy and the replay.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace didah {

struct FilterCounts {
    int16_t shortenedSpaces = 0;
    int16_t shortenedMarks = 0;
    int16_t removedDisturbances = 0;
};

// Steps 4 to 9 of the file dialogue: reads NAME.CWE into fileElements (at most 10001 values,
// nothing after them is read) and shows the count. Returns the message to show at the next
// start when the file could not be read; nothing when it was.
std::optional<std::string> loadElementFile(const std::string& name);

// Clips spaces and marks longer than 250 ticks and removes each mark standing alone between two
// long silences, together with the space before it. Position 0 is never examined; the position
// after the last value counts as 0.
FilterCounts cleanElements(std::span<int16_t> values);

// The same on fileElements[0 .. elementsRead-1], with the report on the screen.
void filterDisturbances();
// Asks for a name and writes the non-zero values of fileElements to it, replacing the file.
// False, with a message on the screen, when the file could not be written.
bool saveFilteredElements();
// Replay set-up and loop; returns when the operator presses U to read another file.
void replayElements();
// One replayed tick of the vertical-segment display at `level`.
void segmentStep(int16_t level);

}  // namespace didah
