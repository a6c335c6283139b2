#pragma once

namespace didah {

// Redraws row 1; also drops the characters waiting to be sent and ends a file transmission.
void drawStatusLine();
// 42 blanks on row 1 from column 20.
void clearPromptArea();

}  // namespace didah
