// The audio input from a capture device keeps the tone's timing on the machine's clock: a sound
// card running fast or slow never builds a backlog nor runs dry, over half an hour, and audio
// that piled up while nobody listened is dropped, not played late.
#include "platform/hosts/audio_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "support/test_support.h"

namespace {

constexpr int kRate = 8000;
constexpr int64_t kTickNs = 5'000'000;

// A sound card whose clock runs `ppm` parts per million fast, delivering 5 ms blocks of a
// 700 Hz tone keyed 300 ms on, 300 ms off (in its own time) as its clock reaches them.
class FakeCard final : public platform::AudioSource {
public:
    explicit FakeCard(double ppm) : ppm_(ppm) {}
    int sampleRate() const override { return kRate; }
    bool isFile() const override { return false; }
    size_t read(float* out, size_t max) override {
        const size_t n = std::min<size_t>(max, size_t(made_ - taken_));
        for (size_t i = 0; i < n; ++i) out[i] = sample(taken_ + i);
        taken_ += n;
        return n;
    }
    size_t available() override { return size_t(made_ - taken_); }
    void discard(size_t count) override {
        taken_ += std::min<uint64_t>(count, made_ - taken_);
        if (count > 0) ++discards_;
    }
    bool failed(std::string*) override { return false; }
    std::string describe() const override { return "a fake sound card"; }

    // The card's clock has reached machine time `nowNs`: the blocks it has filled by then arrive.
    void runTo(int64_t nowNs) {
        const auto due = uint64_t(double(nowNs) * 1e-9 * kRate * (1 + ppm_ * 1e-6));
        while (made_ + 40 <= due) made_ += 40;
    }
    int discards() const { return discards_; }

private:
    float sample(uint64_t i) const {
        const bool on = i % 4800 < 2400;
        return on ? float(0.25 * std::sin(2 * std::numbers::pi * 700 * double(i) / kRate)) : 0.0f;
    }
    double ppm_;
    uint64_t made_ = 0, taken_ = 0;
    int discards_ = 0;
};

struct Heard {
    std::vector<int64_t> markStartsNs;  // machine time of each mark the line showed
    std::vector<int64_t> markLengthsNs;
    size_t largestBacklog = 0;
    int discards = 0;
    double lineDelaySeconds = 0;
};

// `seconds` of ticks; none during [pauseFrom, pauseTo) (a dialogue, a transmission). With
// `ahead`, the ticks come in bursts that run up to 20 ms ahead of the card, as machine time
// runs ahead of the wall clock between two deadlines in real time.
Heard listen(double ppm, double seconds, double pauseFrom = -1, double pauseTo = -1, bool ahead = false) {
    auto card = std::make_unique<FakeCard>(ppm);
    FakeCard* c = card.get();
    platform::AudioInputSettings s;
    s.source = "fake";
    s.toneHz = 700;
    s.bandwidthHz = 40;  // a filter of fixed length: its own delay stays the same throughout
    platform::AudioInput input(std::move(card), s);
    Heard r;
    input.start(0);
    bool down = false;
    int64_t since = 0;
    for (int64_t now = kTickNs; now < int64_t(seconds * 1e9); now += kTickNs) {
        c->runTo(ahead ? now - now % 20'000'000 : now);
        const double t = double(now) * 1e-9;
        if (t >= pauseFrom && t < pauseTo) continue;
        const bool mark = input.markAt(now);
        if (t > 2) r.largestBacklog = std::max(r.largestBacklog, c->available());
        if (mark != down) {
            if (down) r.markLengthsNs.push_back(now - since);
            else r.markStartsNs.push_back(now);
            down = mark;
            since = now;
        }
    }
    r.discards = c->discards();
    r.lineDelaySeconds = input.detector().lineDelaySeconds();
    return r;
}

TEST(AudioInputDevice, AFastOrSlowCardNeitherDriftsNorPilesUp) {
    testsupport::freshMachine();
    struct Case {
        double ppm;
        bool ahead;
    };
    for (const Case c : {Case{-5000.0, false}, Case{0.0, false}, Case{300.0, false}, Case{5000.0, false},
                         Case{0.0, true}, Case{5000.0, true}}) {
        const double ppm = c.ppm;
        SCOPED_TRACE(testing::Message() << ppm << " ppm" << (c.ahead ? ", ticks ahead of the card" : ""));
        const double minutes = 30;
        const Heard r = listen(ppm, minutes * 60, -1, -1, c.ahead);
        // Every mark of the half hour reached the line, none twice (but those of its last moments,
        // still to be played when it ends: the line runs its delay behind the card).
        const double period = 0.6 / (1 + ppm * 1e-6);  // a mark and a gap, in machine time
        ASSERT_GT(r.lineDelaySeconds, 0.0);
        ASSERT_NEAR(double(r.markStartsNs.size()), (minutes * 60 - r.lineDelaySeconds) / period, 2);
        // Each mark sits where the card's clock put it, behind by the same small latency from
        // the first minute to the last: the machine follows the card's pace.
        std::vector<double> lateness;
        for (int64_t start : r.markStartsNs) lateness.push_back(std::fmod(double(start) * 1e-9, period));
        const auto [low, high] = std::minmax_element(lateness.begin() + 10, lateness.end());
        EXPECT_LT(*high - *low, 0.012);
        // Capture backlog, the line's stated delay (the keying decoder's and the blanker's) and a
        // tick or two.
        EXPECT_LT(*high, r.lineDelaySeconds + 0.1);
        EXPECT_LE(r.lineDelaySeconds, 0.6);
        double total = 0;
        for (int64_t l : r.markLengthsNs) total += double(l);
        // Looks that come ahead of the card keep a phase of their own against the tone's edges:
        // the marks are then within a tick of their length rather than on it.
        EXPECT_NEAR(total / double(r.markLengthsNs.size()) * 1e-9, 0.3 / (1 + ppm * 1e-6), c.ahead ? 0.0051 : 0.002);
        // The backlog stayed within a few blocks of the one aimed at and nothing was ever dropped.
        EXPECT_LT(r.largestBacklog, size_t((platform::AudioInput::deviceBacklogSeconds + 0.025) * kRate));
        EXPECT_EQ(r.discards, 0);
    }
}

TEST(AudioInputDevice, AudioThatPiledUpWhileNobodyListenedIsDropped) {
    testsupport::freshMachine();
    // Three seconds without a tick (a dialogue): then the line is live again, not three
    // seconds behind.
    const Heard r = listen(0, 20, 8.0, 11.0);
    EXPECT_EQ(r.discards, 1);
    std::vector<double> lateness;
    for (int64_t start : r.markStartsNs) lateness.push_back(std::fmod(double(start) * 1e-9, 0.6));
    const double before = lateness[5], after = lateness.back();
    EXPECT_NEAR(after, before, 0.02);
}

}  // namespace
