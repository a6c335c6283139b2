// The skimmer's view in the window, under the PC's screen: the signals heard (pitch, speed, SNR,
// the last text) and, under them, the latest spots, in the screen's own 8x14 characters.
#pragma once

#include "platform/display/console_fonts.h"
#include "platform/runtime.h"
#include "platform/skimmer_view.h"

namespace window {

inline constexpr int panelColumns = 80, panelRows = 16;
// In the screen's 8x14 characters.
inline constexpr int panelHeight = panelRows * 14;

// 640 x 224 pixels (80 columns of 16 rows): a title row and the signals in the first ten rows,
// a title row and the latest spots in the other six.
platform::ScreenImage skimmerPanelImage(const platform::SkimmerView& view, const platform::Cp437Glyphs& font);

}  // namespace window
