#include "platform/files_in_flight.h"

#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "platform/safe_exit.h"

namespace platform::inflight {

namespace {

enum State : int { freeRecord = 0, filling, unfinished, saved };

struct Record {
    std::atomic<int> state{freeRecord};
    char name[256] = {};
    char temporary[1024] = {};
    char created[1024] = {};
    std::atomic<int> cutFd{-1};
    std::atomic<int64_t> keepBytes{0};
};

// A save writes at most a pair of files with their temporaries at a time; the rest is room for
// the files already saved that an ending cut short still names.
std::array<Record, 16> records;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

std::atomic<int64_t> callStartedNs{0};  // 0: no disk call under way
std::atomic<int64_t> lastCallEndedNs{0};

// Copies `text` into `out`, cut to fit; false when it did not fit whole.
bool copy(char* out, size_t size, std::string_view text) {
    const size_t n = text.size() < size ? text.size() : size - 1;
    for (size_t i = 0; i < n; ++i) out[i] = text[i];
    out[n] = '\0';
    return n == text.size();
}

void append(char* out, unsigned size, unsigned& used, const char* text) {
    while (*text && used + 1 < size) out[used++] = *text++;
    out[used] = '\0';
}

bool sameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

Record* at(int record) {
    if (record < 0 || record >= static_cast<int>(records.size())) return nullptr;
    return &records[static_cast<size_t>(record)];
}

}  // namespace

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int begin(std::string_view name, std::string_view temporary, std::string_view created, int cutFd, int64_t keepBytes) {
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        Record& r = records[static_cast<size_t>(i)];
        int expected = freeRecord;
        if (!r.state.compare_exchange_strong(expected, filling)) continue;
        copy(r.name, sizeof r.name, name);
        // A path cut short would name another file: such a one is not taken back.
        if (!copy(r.temporary, sizeof r.temporary, temporary)) r.temporary[0] = '\0';
        if (!copy(r.created, sizeof r.created, created)) r.created[0] = '\0';
        r.cutFd = cutFd;
        r.keepBytes = keepBytes;
        r.state.store(unfinished, std::memory_order_release);
        return i;
    }
    return -1;
}

void finished(int record) {
    if (Record* r = at(record)) r->state = safe_exit::pendingTermination() != 0 ? saved : freeRecord;
}

void dropped(int record) {
    if (Record* r = at(record)) r->state = freeRecord;
}

DiskCall::DiskCall() : outer_(callStartedNs.load()) {
    if (outer_ == 0) callStartedNs = monotonicNs();
}

DiskCall::~DiskCall() {
    const int64_t now = monotonicNs();
    lastCallEndedNs = now;
    callStartedNs = outer_;
}

unsigned secondsToWait(int64_t nowNs) {
    const int64_t started = callStartedNs.load();
    if (started != 0 && nowNs - started < diskCallLimitNs) return 1;
    const int64_t ended = lastCallEndedNs.load();
    if (started == 0 && ended != 0 && nowNs - ended < progressWaitNs)
        return static_cast<unsigned>((progressWaitNs - (nowNs - ended)) / 1'000'000'000 + 1);
    return 0;
}

void takeBack() {
    const int savedErrno = errno;
    for (Record& r : records) {
        if (r.state.load(std::memory_order_acquire) != unfinished) continue;
        if (r.temporary[0]) ::unlink(r.temporary);
        if (r.created[0]) ::unlink(r.created);
        const int fd = r.cutFd.load();
        if (fd >= 0) {
            const int cut = ::ftruncate(fd, static_cast<off_t>(r.keepBytes.load()));
            (void)cut;  // nothing more can be done on the way out
        }
    }
    errno = savedErrno;
}

bool describe(char* out, unsigned size) {
    unsigned used = 0;
    out[0] = '\0';
    bool any = false;
    for (int pass = 0; pass < 2; ++pass) {
        // The files saved first, then those that are not.
        const int wanted = pass == 0 ? saved : unfinished;
        for (size_t i = 0; i < records.size(); ++i) {
            Record& r = records[i];
            if (r.state.load(std::memory_order_acquire) != wanted || !r.name[0]) continue;
            // A file and its temporary, or its claimed name, are one file to the operator.
            bool named = false;
            for (size_t j = 0; j < records.size() && !named; ++j) {
                const int other = records[j].state.load(std::memory_order_acquire);
                if (j == i || (other != saved && other != unfinished)) continue;
                if ((other == saved && wanted == unfinished) || (other == wanted && j < i))
                    named = sameText(records[j].name, r.name);
            }
            if (named) continue;
            if (any) append(out, size, used, ", ");
            append(out, size, used, r.name);
            append(out, size, used, wanted == saved ? " saved" : " NOT saved");
            any = true;
        }
    }
    return any;
}

void reset() {
    for (Record& r : records) r.state = freeRecord;
    callStartedNs = 0;
    lastCallEndedNs = 0;
}

}  // namespace platform::inflight
