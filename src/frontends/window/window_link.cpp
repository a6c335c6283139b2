#include "frontends/window/window_link.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace window {

int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

WindowLink::WindowLink(std::function<int64_t()> wallNowNs) : wallNowNs_(std::move(wallNowNs)) {}

void WindowLink::post(const Input& input) {
    {
        std::lock_guard lock(mutex_);
        inputs_.push_back(input);
    }
    inputArrived_.notify_one();
}

void WindowLink::postKey(const platform::KeyPress& key) { post({Input::Kind::Key, key, 0}); }
void WindowLink::postHeldModifiers(uint8_t bits) { post({Input::Kind::Held, {}, bits}); }
void WindowLink::postLocks(uint8_t bits) { post({Input::Kind::Locks, {}, bits}); }

void WindowLink::closeWindow() {
    {
        std::lock_guard lock(mutex_);
        ++closeRequests_;
    }
    inputArrived_.notify_one();
}

bool WindowLink::takeFrame(platform::ScreenImage& out) {
    std::lock_guard lock(mutex_);
    if (frameSerial_ == takenSerial_) return false;
    out = frame_;
    takenSerial_ = frameSerial_;
    return true;
}

void WindowLink::programEnd() {
    ended_ = true;
    if (waker_) waker_();
}

int64_t WindowLink::nextDueNs() {
    // Keys come whenever the operator types; the machine's own polls (at least every 20 ms of
    // machine time in real time) are often enough to pick them up. The frames are due by the
    // wall clock.
    return platform::machineTimeAtWallNs(nextFrameNs_);
}

void WindowLink::deliverDue(int64_t) {
    std::deque<Input> inputs;
    {
        std::lock_guard lock(mutex_);
        inputs.swap(inputs_);
    }
    for (int n = closeRequests_.exchange(0); n > 0; --n) platform::requestClose();
    for (const Input& in : inputs) {
        switch (in.kind) {
            case Input::Kind::Key: platform::pressKey(in.key); break;
            case Input::Kind::Held: platform::setHeldModifiers(in.bits); break;
            case Input::Kind::Locks: platform::setLocks(in.bits); break;
        }
    }
    if (wallNowNs_() >= nextFrameNs_) publishFrame();
}

void WindowLink::publishFrame() {
    nextFrameNs_ = wallNowNs_() + framePeriodNs;
    platform::ScreenImage image = platform::screenImage();
    // Most frames of a waiting program are alike: the window redraws only when one is not.
    if (image.width == published_.width && image.height == published_.height && image.rgb == published_.rgb)
        return;
    {
        std::lock_guard lock(mutex_);
        frame_ = image;
        ++frameSerial_;
    }
    published_ = std::move(image);
    if (waker_) waker_();
}

void WindowLink::waitForInput(int64_t maxWaitNs) {
    // Wake in time for the next frame, so that what the program drew while waiting is seen.
    int64_t untilFrame = std::max<int64_t>(0, nextFrameNs_ - wallNowNs_());
    int64_t waitNs = std::max<int64_t>(0, std::min(maxWaitNs, untilFrame));
    std::unique_lock lock(mutex_);
    inputArrived_.wait_for(lock, std::chrono::nanoseconds(waitNs),
                           [&] { return !inputs_.empty() || closeRequests_.load() > 0; });
}

}  // namespace window
