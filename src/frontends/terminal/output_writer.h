// Terminal output written by a thread of its own, so that a slow link never holds the program
// up: a frame that comes while the last one is still being written is simply not sent, and the
// next is drawn against what was.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace terminal {

class OutputWriter {
public:
    explicit OutputWriter(int fd);
    ~OutputWriter();  // writes what was handed over, then stops
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Hands `bytes` over; false (nothing taken) while an earlier hand-over is still being written.
    bool trySubmit(std::string bytes);
    // Waits until everything handed over is written.
    void drain();
    // The terminal could not be written to (it went away).
    bool failed() const { return failed_.load(); }

private:
    void loop();
    int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string pending_;
    bool busy_ = false, stopping_ = false;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

}  // namespace terminal
