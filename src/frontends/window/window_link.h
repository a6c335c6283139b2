// The meeting point of the window's thread and the program's thread. The window thread posts
// keys and takes frames; the program thread, at its polls, carries the keys into the machine and
// copies the screen out. Only the program thread touches the machine, so the program runs as
// the one sequential thread it was written as, and a slow desktop never stretches a tick.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/runtime.h"

namespace window {

int64_t steadyNowNs();

class WindowLink final : public platform::FrontEnd {
public:
    // At most this often the screen is copied out (60 frames a second).
    static constexpr int64_t framePeriodNs = 1'000'000'000 / 60;

    // `wallNowNs` tells the wall time; a test passes its own clock.
    explicit WindowLink(std::function<int64_t()> wallNowNs = steadyNowNs);

    // ---- the window's thread
    void postKey(const platform::KeyPress& key);
    void postHeldModifiers(uint8_t bits);
    void postLocks(uint8_t bits);
    // The window's close button: at the program's next poll it asks the program to end (the
    // exit dialogue, or the rescue save when the dialogue cannot open or is open already).
    void closeWindow();
    // Copies the newest frame into `out` when it is newer than the one taken last.
    bool takeFrame(platform::ScreenImage& out);
    bool programEnded() const { return ended_.load(); }
    // Called on the program's thread when a new frame is ready or the program has ended: it
    // wakes the window's thread. Set before the program starts.
    void setWaker(std::function<void()> waker) { waker_ = std::move(waker); }

    // ---- the program's thread
    void programEnd();
    int64_t nextDueNs() override;
    void deliverDue(int64_t nowNs) override;
    bool finished() override { return false; }  // only the program ends the run
    void waitForInput(int64_t maxWaitNs) override;

private:
    struct Input {
        enum class Kind : uint8_t { Key, Held, Locks } kind;
        platform::KeyPress key;
        uint8_t bits;
    };
    void post(const Input& input);
    void publishFrame();

    std::function<int64_t()> wallNowNs_;
    std::function<void()> waker_;

    std::mutex mutex_;
    std::condition_variable inputArrived_;
    std::deque<Input> inputs_;                // guarded by mutex_
    platform::ScreenImage frame_;             // guarded by mutex_
    uint64_t frameSerial_ = 0;                // guarded by mutex_
    uint64_t takenSerial_ = 0;                // window thread only
    std::atomic<int> closeRequests_{0};
    std::atomic<bool> ended_{false};

    platform::ScreenImage published_;  // program thread only: the last frame handed over
    int64_t nextFrameNs_ = 0;          // program thread only: wall time of the next copy
};

}  // namespace window
