// The desktop's close button, for the window tests: the close request a window manager sends.
#pragma once

#include <string>

namespace testsupport {

// Sends WM_DELETE_WINDOW to `window` on the X display `display` (":N"). False when the display
// cannot be opened or this build has no X11 client library.
bool requestWindowClose(const std::string& display, unsigned long window);

}  // namespace testsupport
