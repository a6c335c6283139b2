/*
 * Runs the station program on a second thread while the calling thread runs the window. The
 * program's front end is the link, or a pair of link and script, and the window is built on the
 * same link. Both threads are finished with before endRun gives the exit status.
 */
#include <iostream>
#include <memory>
#include <thread>

#include "launcher/front_end_pair.h"
#include "launcher/front_end_runs.h"
#include "launcher/run_ending.h"
#include "platform/runtime.h"
#ifdef DIDAH_HAVE_WINDOW
#include "frontends/window/sdl_window.h"
#include "frontends/window/window_link.h"
#endif

namespace launcher {

int runInWindow(const RunSettings& settings, headless::ScriptFrontEnd* script) {
#ifdef DIDAH_HAVE_WINDOW
    // Declared first so that it is destroyed last: the window, the pair and the program's thread
    // all refer to it.
    window::WindowLink link;
    std::unique_ptr<window::SdlWindow> win;
    try {
        win = std::make_unique<window::SdlWindow>(link, settings.machine.video == platform::VideoAdapter::Cga,
                                                  settings.skimmer.on);
    } catch (const std::exception& e) {
        platform::safeOutputs();
        platform::notice(e.what());
        return 1;
    }
    std::unique_ptr<FrontEndPair> pair;
    if (script) pair = std::make_unique<FrontEndPair>(link, *script);
    platform::attachFrontEnd(pair ? static_cast<platform::FrontEnd*>(pair.get()) : &link);
    // The program gets a thread of its own; this one, which opened the window, keeps it.
    Outcome outcome;
    std::thread program([&] {
        outcome = runTheProgram();
        link.programEnd();
    });
    win->run();
    // `outcome` is written by the other thread without a lock; the join makes it complete and
    // visible here, and must come before it is read.
    program.join();
    win.reset();
    return endRun(settings, outcome);
#else
    (void)settings;
    (void)script;
    std::cerr << "didah: this build has no window; use --display=terminal\n";
    return 1;
#endif
}

}  // namespace launcher
