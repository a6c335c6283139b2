// State of the recording and analysis subsystem: saves, element-file replay, screen dumps.
#pragma once

#include <cstdint>
#include <string>

namespace didah {

struct RecordingState {
    std::string textFileName;
    int16_t autoSaveCount = 0;
    int16_t dumpCount = 0;

    // While the automatic save fails: what standard error last said of the failure, and
    // whether it has said that the text kept beyond the log (Logs::textKept) is full too.
    std::string autoSaveFailure;
    bool keptTextLossSaid = false;

    // Element-file reader (mode 8).
    int16_t elementsRead = 0;
    int16_t shortenedSpaces = 0, shortenedMarks = 0, removedDisturbances = 0;
    int16_t segmentsMode = 0;
    int16_t replayPosition = 0;
    int16_t segmentColumn = 0, segmentLength = 0, segmentPhase = 0, segmentLevel = 0;
};

extern RecordingState rec;

}  // namespace didah
