// The tone detector's cost: a minute of 20 WPM Morse in noise (0 dB in 3 kHz) at the usual
// sample rates. audio_s_per_cpu_s is seconds of audio heard per second of CPU.
#include <benchmark/benchmark.h>

#include "dsp/tone_detector.h"
#include "support/cw_audio.h"

namespace {

void BM_ToneDetector(benchmark::State& state) {
    cwaudio::Options o;
    o.text = "CQ CQ DE DL1ABC DL1ABC PSE K  UR RST 599 5NN NAME MARIO QTH TORINO HW? BK";
    o.sampleRate = int(state.range(0));
    o.snrDb = 0;
    o.tailSeconds = 35;  // the text takes some 25 s: about a minute in all
    const cwaudio::Audio audio = cwaudio::generate(o);
    const size_t tick = size_t(o.sampleRate / 200);  // what one 5 ms tick hands over
    for (auto _ : state) {
        dsp::ToneDetector d({o.sampleRate, 0, 0});
        for (size_t at = 0; at < audio.samples.size(); at += tick)
            d.process(audio.samples.data() + at, std::min(tick, audio.samples.size() - at));
        benchmark::DoNotOptimize(d.keyDown());
    }
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(audio.seconds() * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ToneDetector)->Arg(8000)->Arg(11025)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace
