// State of the receiver: filter, element timing, synchronisation, decoding, text output and
// histograms.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace didah {

struct ReceiverState {
    // Filter and element timing.
    int16_t rxUnit = 20;
    int16_t filterCount = 5;
    int16_t rawSample = 0;
    int16_t keyDown = 0;
    int16_t filterRun = 0;
    int16_t paceCount = 0;
    int16_t prevKeyDown = 0;
    int16_t runLength = 0;
    std::string charElements;
    int16_t elementCount = 0;
    int16_t charDone = 1;
    int16_t blank1Done = 1, blank2Done = 1, blank3Done = 2;
    int16_t dashLimit = 0, wordGapLimit = 0, longGapLimit = 0, pauseLimit = 0;
    int16_t reducedCharEnd = 0;
    int16_t charEndLimit = 0, charEndHalf = 0, dashLimitHalf = 0;
    std::array<int16_t, 501> markHistogram{};
    std::array<int16_t, 501> spaceHistogram{};

    // Speed synchronisation.
    int16_t syncState = 0;
    int16_t syncRequested = 0;
    int16_t syncIndex = 0;
    int16_t syncRun = 0;
    std::array<int16_t, 6> syncMarks{};   // entries 1..5
    std::array<int16_t, 6> syncSpaces{};  // entries 1..5
    int16_t txFollowsRx = 1;

    // Decoding and text output.
    std::string decodedText;
    int16_t screenParity = 0;
    int16_t memorising = 1;

    // Peak finder results.
    int16_t peak1Count = 0, peak1Pos = 0, peak1Ratio = 0;
    int16_t peak2Count = 0, peak2Pos = 0, peak2Ratio = 0;
};

extern ReceiverState rx;

}  // namespace didah
