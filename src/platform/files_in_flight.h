// The files a save is in the middle of, kept where a signal handler can see them. An ending that
// cannot wait for the save (a second signal, the deadline) takes back what the save had not
// finished, so that no temporary, empty or half-appended file is left behind, and says which
// files were saved and which were not. The disk calls of a save are timed too: an ending waits
// for a disk that is slow but answering.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::inflight {

// Starts the record of a file being saved. `name` is the file as the operator knows it.
// `temporary`: a file removed unless the save finishes; `created`: a file this save created,
// removed likewise; `cutFd` >= 0: a file being appended to, cut back to `keepBytes`. Returns the
// record, or -1 when all are in use (the save then goes on without one).
int begin(std::string_view name, std::string_view temporary, std::string_view created, int cutFd = -1,
          int64_t keepBytes = 0);
// The file is saved. After a termination signal the record stays, so that an ending cut short
// still names it as saved.
void finished(int record);
// The program has taken the file back itself (a failed save), or has no more need of the record.
void dropped(int record);

// Around each call that waits for the disk (write, fsync, rename, close) in a save.
class DiskCall {
public:
    DiskCall();
    ~DiskCall();
    DiskCall(const DiskCall&) = delete;
    DiskCall& operator=(const DiskCall&) = delete;

private:
    int64_t outer_;
};

// How long a single disk call may take before the ending stops waiting for it, and how long
// the ending waits after the last call that came back.
inline constexpr int64_t diskCallLimitNs = 30'000'000'000;
inline constexpr int64_t progressWaitNs = 5'000'000'000;

// For the handlers, all async-signal-safe. Whole seconds the ending should still wait at
// `nowNs` (monotonic): a disk call is under way, or one came back a moment ago; 0 when none.
unsigned secondsToWait(int64_t nowNs);
// Removes the temporary and created files of the unfinished records and cuts appended ones back.
void takeBack();
// Appends to `out` (of `size` bytes, always ended by a NUL) the records as "NAME saved" and
// "NAME NOT saved", joined by ", "; false when there are none.
bool describe(char* out, unsigned size);
// CLOCK_MONOTONIC in nanoseconds.
int64_t monotonicNs();

// Forgets every record (a fresh machine in the tests).
void reset();

}  // namespace platform::inflight
