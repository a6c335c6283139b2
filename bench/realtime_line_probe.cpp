// A second process on the serial port for bench/realtime_keying.sh and bench/realtime_peer.sh:
// polls the modem lines with TIOCMGET as fast as it can and writes every change of DTR and RTS
// with its CLOCK_MONOTONIC time, the longest gap between two of its polls and every gap over
// 1 ms ("# stall NS US"), until SIGINT or SIGTERM.
//
//   realtime_line_probe DEVICE OUTPUT     watch DEVICE, changes to OUTPUT ("ns dtr rts" lines)
//   realtime_line_probe --check DEVICE    exit 0 when DEVICE shows modem lines
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

volatile sig_atomic_t stop = 0;
extern "C" void onStop(int) { stop = 1; }

long long nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

struct Change {
    long long ns;
    int lines;
};

// A gap over 1 ms between two polls: when it began and how long it was.
struct Stall {
    long long ns, us;
};

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DEVICE OUTPUT | --check DEVICE\n", argv[0]);
        return 2;
    }
    const char* device = check ? argv[2] : argv[1];
    int fd = open(device, O_RDWR | O_NONBLOCK | O_NOCTTY);
    int lines = 0;
    if (fd < 0 || ioctl(fd, TIOCMGET, &lines) != 0) {
        std::fprintf(stderr, "%s: %s\n", device, std::strerror(errno));
        return 1;
    }
    if (check) return 0;
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::vector<Change> changes;
    std::vector<Stall> stalls;
    changes.reserve(1 << 16);
    const int mask = TIOCM_DTR | TIOCM_RTS;
    int last = -1;
    long long polls = 0, start = nowNs(), previous = start, maxGap = 0, busySince = start;
    while (!stop) {
        // At a real-time priority a probe that never sleeps is throttled by the kernel (50 ms in
        // every second by default): a short sleep every half millisecond keeps it below that.
        if (previous - busySince > 500'000) {
            const timespec pause{0, 50'000};
            nanosleep(&pause, nullptr);
            busySince = nowNs();
        }
        if (ioctl(fd, TIOCMGET, &lines) != 0) break;
        const long long t = nowNs();
        ++polls;
        // The longest time the probe did not look: a change within it is timed that late.
        if (t - previous > maxGap) maxGap = t - previous;
        if (t - previous > 1'000'000) stalls.push_back({previous, (t - previous) / 1000});
        previous = t;
        if ((lines & mask) != last) {
            last = lines & mask;
            changes.push_back({t, last});
        }
    }
    const long long end = nowNs();
    FILE* out = std::fopen(argv[2], "w");
    if (!out) return 1;
    std::fprintf(out, "# polls %lld, one every %.2f us\n", polls, polls ? (end - start) / 1000.0 / polls : 0.0);
    std::fprintf(out, "# max gap %.1f us\n", maxGap / 1000.0);
    for (const Stall& g : stalls) std::fprintf(out, "# stall %lld %lld\n", g.ns, g.us);
    for (const Change& c : changes)
        std::fprintf(out, "%lld %d %d\n", c.ns, (c.lines & TIOCM_DTR) ? 1 : 0, (c.lines & TIOCM_RTS) ? 1 : 0);
    std::fclose(out);
    return 0;
}
