// Pieces of the start-up sequence that tests drive on their own.
#pragma once

namespace didah {

// Binds Esc, F1..F10 and the one-second timer to their handlers, all disabled.
void bindStartupEvents();
// Tries the EGA screen: without it egaMode and colourOption are cleared and the screen is left
// as it was.
void probeVideo();

}  // namespace didah
