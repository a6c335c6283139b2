#include "platform/rig_link.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/hosts/rig_host.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/station_status.h"

namespace platform {

namespace {

constexpr auto kFrequencyPoll = std::chrono::milliseconds(1000);
constexpr auto kLongestSafeWait = std::chrono::milliseconds(2000);

struct Command {
    enum class Kind { Ptt, Morse, Stop, Speed } kind;
    bool on = false;
    std::string text;
    int wpm = 0;
};

// What the rig's keyer is given: its letters, digits and the signs every CAT keyer knows; this
// program's run-together signs as their letters.
std::string morseText(std::string_view cp437) {
    std::string out;
    for (const char ch : cp437) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c);
        else if (c >= '0' && c <= '9') out += static_cast<char>(c);
        else if (c == 'c') out += "CQ";
        else if (c == 'r') out += "QR";
        else if (c == 's') out += "QS";
        else if (c == 'u') out += "UR";
        else if (c == ' ' || c == 13) out += ' ';
        else if (std::string_view("./?=+,-").find(static_cast<char>(c)) != std::string_view::npos) out += static_cast<char>(c);
    }
    return out;
}

// The latest frequency read, for the skimmer's spots (NaN: none).
std::atomic<double> lastFrequencyHz{NAN};

class RigLink {
public:
    RigLink(std::unique_ptr<RigHost> rig, RigUse use) : rig_(std::move(rig)), use_(use) {
        setBinding("rig", rig_->describe());
        worker_ = std::thread([this] { run(); });
    }
    ~RigLink() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    const RigUse& use() const { return use_; }

    void post(Command c) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Characters sent one after the other go to the rig's keyer as one text.
            if (c.kind == Command::Kind::Morse && !queue_.empty() && queue_.back().kind == Command::Kind::Morse)
                queue_.back().text += c.text;
            else
                queue_.push_back(std::move(c));
        }
        wake_.notify_all();
    }

    // Waits until everything posted so far has been carried out, for at most `limit`.
    void drain(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(lock_);
        idle_.wait_for(hold, limit, [this] { return queue_.empty() && !busy_; });
    }

private:
    void run() {
        auto nextPoll = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait_until(hold, nextPoll, [this] { return stopping_ || !queue_.empty(); });
            // What was posted before the link is taken down is still told to the rig: PTT off
            // among it.
            while (!queue_.empty()) {
                Command c = std::move(queue_.front());
                queue_.pop_front();
                busy_ = true;
                hold.unlock();
                carryOut(c);
                hold.lock();
                busy_ = false;
            }
            idle_.notify_all();
            if (stopping_) return;
            if (std::chrono::steady_clock::now() >= nextPoll) {
                hold.unlock();
                showFrequency();
                hold.lock();
                nextPoll = std::chrono::steady_clock::now() + kFrequencyPoll;
            }
        }
    }

    void carryOut(const Command& c) {
        std::string why;
        const char* what = "";
        switch (c.kind) {
            case Command::Kind::Ptt: why = rig_->setPtt(c.on), what = "PTT"; break;
            case Command::Kind::Morse: why = rig_->sendMorse(c.text), what = "sending CW"; break;
            case Command::Kind::Stop: why = rig_->stopMorse(), what = "stopping CW"; break;
            case Command::Kind::Speed: why = rig_->setKeySpeed(c.wpm), what = "the keyer's speed"; break;
        }
        // Said once for each thing the rig refuses, not at every transmission.
        if (!why.empty() && told_.insert(what).second) notice("rig: " + std::string(what) + " refused: " + why);
    }

    void showFrequency() {
        const std::optional<double> hz = rig_->frequencyHz();
        if (!hz) return;
        lastFrequencyHz = *hz;
        char text[48];
        std::snprintf(text, sizeof text, "%.3f kHz", *hz / 1000.0);
        setBinding("rig", rig_->describe() + ", " + text);
    }

    std::unique_ptr<RigHost> rig_;
    RigUse use_;
    std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::deque<Command> queue_;
    bool stopping_ = false, busy_ = false;
    std::set<std::string> told_;  // only the worker touches it
    std::thread worker_;
};

std::unique_ptr<RigLink> link;
int lastWpm = 0;

}  // namespace

namespace detail {

void resetRig(std::unique_ptr<RigHost> rig, RigUse use) {
    link.reset();
    lastWpm = 0;
    lastFrequencyHz = NAN;
    if (!rig) return;
    // Read here once, before the link's thread polls it: the first spots need it at once.
    if (const std::optional<double> hz = rig->frequencyHz()) lastFrequencyHz = *hz;
    link = std::make_unique<RigLink>(std::move(rig), use);
}

void rigTransmitting(bool on) {
    if (link && link->use().ptt) link->post({Command::Kind::Ptt, on, {}, 0});
}

void rigSent(std::string_view cp437) {
    if (!link || !link->use().key) return;
    std::string text = morseText(cp437);
    if (!text.empty()) link->post({Command::Kind::Morse, false, std::move(text), 0});
}

void rigDropped() {
    if (link && link->use().key) link->post({Command::Kind::Stop, false, {}, 0});
}

void rigKeySpeed(int wpm) {
    if (!link || !link->use().key || wpm <= 0 || wpm == lastWpm) return;
    lastWpm = wpm;
    link->post({Command::Kind::Speed, false, {}, wpm});
}

void rigSafe() {
    if (!link) return;
    if (link->use().key) link->post({Command::Kind::Stop, false, {}, 0});
    if (link->use().ptt) link->post({Command::Kind::Ptt, false, {}, 0});
    link->drain(kLongestSafeWait);
}

}  // namespace detail

std::optional<double> rigFrequencyHz() {
    const double hz = lastFrequencyHz;
    if (std::isnan(hz)) return std::nullopt;
    return hz;
}

}  // namespace platform
