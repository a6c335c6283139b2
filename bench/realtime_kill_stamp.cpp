// For bench/realtime_kill.sh: sends SIGKILL to a process and prints the CLOCK_MONOTONIC time at
// which it did, in nanoseconds, the clock bench/realtime_line_probe.cpp stamps the lines with.
//
//   realtime_kill_stamp PID
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PID\n", argv[0]);
        return 2;
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    if (kill(static_cast<pid_t>(std::atol(argv[1])), SIGKILL) != 0) {
        std::perror("kill");
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec);
    return 0;
}
