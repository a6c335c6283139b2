#include "recording/recording_state.h"

namespace didah {
RecordingState rec;
}  // namespace didah
