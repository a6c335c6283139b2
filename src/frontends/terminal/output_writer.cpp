/*
 * Writes bytes to a descriptor on a background thread, one hand-over at a time. busy_ marks the
 * single slot as taken from trySubmit until loop is done with it, and one condition variable
 * signals both new work and completion.
 */
#include "frontends/terminal/output_writer.h"

#include <unistd.h>

#include <cerrno>

namespace terminal {

OutputWriter::OutputWriter(int fd) : fd_(fd), thread_([this] { loop(); }) {}

OutputWriter::~OutputWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool OutputWriter::trySubmit(std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        if (busy_) return false;
        pending_ = std::move(bytes);
        busy_ = true;
    }
    changed_.notify_all();
    return true;
}

void OutputWriter::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy_; });
}

void OutputWriter::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return busy_ || stopping_; });
        // A stop with work still in the slot goes on to write it and returns on the next pass.
        if (!busy_ && stopping_) return;
        std::string bytes = std::move(pending_);
        lock.unlock();
        size_t done = 0;
        while (done < bytes.size() && !failed_) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                break;
            }
            done += static_cast<size_t>(n);
        }
        lock.lock();
        // Cleared after a failed write too, so drain does not hang.
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace terminal
