// Frames as terminal output: cursor moves, colours and UTF-8 text, only for the cells that
// changed, so a station reached over a slow link gets little more than the new characters.
#pragma once

#include <string>

#include "frontends/terminal/cell_frame.h"

namespace terminal {

// The output that turns a terminal showing `before` into one showing `after`, with the frame's
// row 1 on terminal row `top` (1 or more). `before` nullptr: every cell is written.
std::string renderFrame(const TermFrame* before, const TermFrame& after, int top = 1);

// The select-graphic-rendition sequence for a cell's colours (and underline, the trace's ruler).
std::string colourSequence(uint8_t fg, uint8_t bg, bool underline = false);

}  // namespace terminal
