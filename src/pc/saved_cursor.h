// The cursor where the received text goes on, kept while something is written elsewhere (row 1,
// an echo, a prompt) and put back afterwards.
#pragma once

#include "platform/machine.h"

namespace didah {

struct SavedCursor {
    int row = platform::cursorRow();
    int col = platform::cursorCol();
    void restore() const { platform::locate(row, col); }
};

}  // namespace didah
