// Which front end a run gets when none is named, and the runs that cannot have one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "support/test_support.h"

using testsupport::TempDir;

namespace {
// A shell command in `dir`; its exit status, with stdout and stderr in `output`.
int run(const std::string& dir, const std::string& command, std::string* output) {
    FILE* p = popen(("cd '" + dir + "' && " + command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY '" DIDAH_BINARY "' ";
}  // namespace

// DISPLAY naming a display no X server of this machine answers on (a stale one).
std::string staleDisplay() {
    int number = 4700 + getpid() % 1000;
    while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0 ||
           access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
        ++number;
    return ":" + std::to_string(number);
}

// ASAN_OPTIONS as the tests run with, leak detection off.
std::string asanWithoutLeaks() {
    const char* given = getenv("ASAN_OPTIONS");
    return (given && *given ? std::string(given) + ":" : std::string()) + "detect_leaks=0";
}

TEST(FrontEndChoice, AWindowAskedForWhereNoneCanOpenIsOneLineAndStatusTwo) {
    TempDir dir;
    const std::string display = staleDisplay();
    // SDL would otherwise take its offscreen driver and run the program where nobody sees it.
    // The desktop's libraries that SDL tries keep a few allocations to the end; in a sanitizer
    // build their leak report would hide the exit status tested here.
    const std::string command = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS='" + asanWithoutLeaks() +
                                "' DISPLAY=" + display + " '" DIDAH_BINARY
                                "' --display=window --com1=none --com2=none --lpt1=none --lpt2=none --speaker=none";
    for (const char* input : {"</dev/null", ""}) {
        std::string out;
        EXPECT_EQ(run(dir.path(), command + " " + input, &out), 2) << out;
        EXPECT_EQ(out, "didah: --display=window: no window can be opened: DISPLAY=" + display + " cannot be opened\n");
    }
}

TEST(FrontEndChoice, RunsThatCannotHaveAFrontEndAreRefusedWithOneLine) {
    TempDir dir;
    struct Case {
        std::string command;
        int status;
        const char* named;
    };
    const Case cases[] = {
        // Neither a display nor a terminal: nothing to show the program on.
        {noDisplay + "</dev/null", 2, "not a terminal"},
        // Virtual time needs a script, whatever the front end.
        {noDisplay + "--display=terminal --virtual-time </dev/null", 2, "--virtual-time needs --script"},
        {noDisplay + "--display=none", 2, "--display=none needs --script"},
        // A terminal asked for where there is none.
        {noDisplay + "--display=terminal --com1=none --com2=none --lpt1=none --lpt2=none --speaker=none </dev/null",
         1, "needs a terminal"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(run(dir.path(), c.command, &out), c.status) << c.command;
        EXPECT_NE(out.find(c.named), std::string::npos) << c.command << " -> " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.command << " -> " << out;
    }
}
