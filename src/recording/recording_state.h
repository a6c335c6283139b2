// State of the recording and analysis subsystem: saves, element-file replay, screen dumps.
#pragma once

#include <cstdint>
#include <string>

namespace didah {

struct RecordingState {
    std::string textFileName;
    int16_t autoSaveCount = 0;
    int16_t dumpCount = 0;

    // While the automatic save of a full text log fails, what the log cannot take waits here in
    // order, to be saved after the log's own entries; nothing received or sent is dropped.
    bool autoSaveFailing = false;
    std::string keptText;
    uint64_t keptTextDropped = 0;   // entries beyond keptTextLimit: lost, and said so
    std::string autoSaveFailure;    // what standard error last said of the failure

    // Element-file reader (mode 8).
    int16_t elementsRead = 0;
    int16_t shortenedSpaces = 0, shortenedMarks = 0, removedDisturbances = 0;
    int16_t segmentsMode = 0;
    int16_t replayPosition = 0;
    int16_t segmentColumn = 0, segmentLength = 0, segmentPhase = 0, segmentLevel = 0;
};

extern RecordingState rec;

}  // namespace didah
