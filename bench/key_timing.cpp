// How true the sound-card detector's key line is: a file of Morse through the tone detector alone,
// its key line set against the key-down intervals the file was made from.
//
//   didah_key_timing FILE.wav KEYING TONE_HZ [--list]
//
// KEYING holds the true intervals, "start end" in seconds a line each (cw_audio_gen --keying).
// Each true mark is matched with the one line mark that overlaps it and no other; printed are
// the mean and spread of the matched marks' and spaces' lengths against the true ones (ms), the
// edges' mean offsets, and how many true marks were merged with a neighbour, missed or split,
// and how many line marks overlap no true one, and the share of the time the detection was
// coherent; --list names each of those marks on standard error (a split one with the line marks
// it came out as).
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dsp/tone_detector.h"

namespace {

struct Interval {
    double start, end;
};

struct Mean {
    double sum = 0, squares = 0;
    int n = 0;
    void add(double v) { sum += v, squares += v * v, ++n; }
    double mean() const { return n ? sum / n : 0; }
    double spread() const { return n > 1 ? std::sqrt(std::max(0.0, squares / n - mean() * mean())) : 0; }
};

}  // namespace

int main(int argc, char** argv) {
    const bool list = argc == 5 && std::string(argv[4]) == "--list";
    if (argc != 4 && !list) {
        std::fprintf(stderr, "usage: didah_key_timing FILE.wav KEYING TONE_HZ [--list]\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "didah_key_timing: cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<float> frames(size_t(info.frames) * size_t(info.channels)), samples(size_t(info.frames));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = frames[i * size_t(info.channels)];
    std::vector<Interval> truth;
    std::ifstream keying(argv[2]);
    for (double s, e; keying >> s >> e;) truth.push_back({s, e});

    dsp::ToneDetector detector({info.samplerate, std::atof(argv[3]), 0});
    const size_t tick = size_t(info.samplerate / 1000);  // 1 ms
    std::vector<Interval> line;
    bool down = false;
    double downAt = 0;
    auto look = [&](size_t at) {
        if (detector.keyDown() == down) return;
        const double t = double(at) / info.samplerate - detector.lineDelaySeconds();
        down = detector.keyDown();
        if (down) {
            downAt = t;
        } else {
            line.push_back({downAt, t});
        }
    };
    size_t at = 0, coherent = 0;
    for (; at < samples.size(); at += tick) {
        detector.process(samples.data() + at, std::min(tick, samples.size() - at));
        look(std::min(at + tick, samples.size()));
        if (detector.detectsCoherently()) ++coherent;
    }
    for (int i = 0; i < 2000 && (detector.linePending() || detector.keyDown()); ++i, at += tick) {
        detector.idle(tick);
        look(at + tick);
    }

    // For each true mark, the line marks overlapping it; for each line mark, the true ones.
    auto overlaps = [](const Interval& a, const Interval& b) { return a.start < b.end && b.start < a.end; };
    std::vector<int> lineOf(truth.size(), -1), count(truth.size(), 0), trueCount(line.size(), 0);
    for (size_t l = 0, t0 = 0; l < line.size(); ++l) {
        while (t0 < truth.size() && truth[t0].end <= line[l].start) ++t0;
        for (size_t t = t0; t < truth.size() && truth[t].start < line[l].end; ++t) {
            if (!overlaps(truth[t], line[l])) continue;
            ++count[t];
            ++trueCount[l];
            lineOf[t] = int(l);
        }
    }
    Mean mark, space, rise, fall;
    int merged = 0, missed = 0, split = 0, extra = 0;
    auto matched = [&](size_t t) { return count[t] == 1 && trueCount[size_t(lineOf[t])] == 1; };
    for (size_t t = 0; t < truth.size(); ++t) {
        if (count[t] == 0) ++missed;
        if (count[t] > 1) ++split;
        if (count[t] == 1 && trueCount[size_t(lineOf[t])] > 1) ++merged;
        if (list && !matched(t))
            std::fprintf(stderr, "true mark %.3f-%.3f: %s\n", truth[t].start, truth[t].end,
                         count[t] == 0 ? "missed" : count[t] > 1 ? "split" : "merged");
        if (list && count[t] > 1)
            for (const Interval& l : line)
                if (overlaps(truth[t], l)) std::fprintf(stderr, "  line mark %.3f-%.3f\n", l.start, l.end);
        if (!matched(t)) continue;
        const Interval& l = line[size_t(lineOf[t])];
        mark.add(1000 * ((l.end - l.start) - (truth[t].end - truth[t].start)));
        rise.add(1000 * (l.start - truth[t].start));
        fall.add(1000 * (l.end - truth[t].end));
        if (t + 1 < truth.size() && matched(t + 1) && lineOf[t + 1] == lineOf[t] + 1) {
            const Interval& next = line[size_t(lineOf[t + 1])];
            space.add(1000 * ((next.start - l.end) - (truth[t + 1].start - truth[t].end)));
        }
    }
    for (size_t l = 0; l < line.size(); ++l)
        if (trueCount[l] == 0) {
            ++extra;
            if (list) std::fprintf(stderr, "line mark %.3f-%.3f: extra\n", line[l].start, line[l].end);
        }
    std::printf("marks %zu matched %d: mark %+.1f ms (sd %.1f) space %+.1f ms (sd %.1f) rise %+.1f fall %+.1f;"
                " merged %d missed %d split %d extra %d; coherent %.0f %%\n",
                truth.size(), mark.n, mark.mean(), mark.spread(), space.mean(), space.spread(), rise.mean(), fall.mean(),
                merged, missed, split, extra, 100.0 * double(coherent) * double(tick) / double(samples.size()));
    return 0;
}
