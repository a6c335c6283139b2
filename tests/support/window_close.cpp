/*
 * Posts a close request to a window over a display connection opened just for that call.
 */
#include "support/window_close.h"

#ifdef DIDAH_TEST_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace testsupport {

bool requestWindowClose(const std::string& display, unsigned long window) {
#ifdef DIDAH_TEST_HAVE_X11
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    // Format 32 means the payload is read from data.l, as longs.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // Nonzero says the event was encoded for sending, not that the window has closed.
    const bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
    XCloseDisplay(d);  // flushes the request
    return sent;
#else
    (void)display;
    (void)window;
    return false;
#endif
}

}  // namespace testsupport
