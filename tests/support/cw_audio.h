// The tests' own Morse audio: text keyed at a speed into a tone with shaped edges, with the
// troubles of a real band laid over it (noise, fading, a neighbour, a drifting pitch). It knows
// nothing of the program, so a fault in the program's Morse table or timing cannot hide in it.
#pragma once

#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace cwaudio {

// One key-down or key-up stretch of the sent signal, in seconds from the start of the audio.
struct KeyInterval {
    double start = 0;
    double end = 0;
    bool down = false;
};

struct Options {
    std::string text = "PARIS";  // sent as written; letters are upper-cased, unknown characters skipped
    double wpm = 20;             // PARIS timing: one unit is 1.2 / wpm seconds
    double charWpm = 0;          // Farnsworth character speed (0: the same as wpm)
    double toneHz = 700;
    double driftHz = 0;          // the pitch moves linearly by this much from start to end
    double riseMs = 5;           // raised-cosine rise and fall of every mark
    double amplitude = 0.25;     // peak of the tone, full scale 1.0
    int sampleRate = 8000;
    // Tone power while the key is down over the noise power in 3 kHz, in dB; infinity: no noise.
    // With fading it is the unfaded tone's; measuredSnrDb gives the mean over the fades.
    double snrDb = std::numeric_limits<double>::infinity();
    uint64_t seed = 1;
    double fadingHz = 0;      // QSB: the tone's level swings between 0 dB and -fadingDb at this rate
    double fadingDb = 0;
    // The two-path HF channel (Watterson, as ITU-R F.1487 tests HF modems with): two paths of equal
    // mean power, each faded by a complex Gaussian process of its own whose Doppler spectrum is a
    // Gaussian `dopplerHz` wide (twice its standard deviation), the second `pathDelayMs` later.
    // 0: no channel. The mean power over the fades is the unfaded tone's.
    double dopplerHz = 0;
    double pathDelayMs = 0;
    // Static crashes (QRN): bursts of wideband noise arriving at random, `qrnPerSecond` on
    // average, each starting at an RMS `qrnDb` above the tone's peak and dying away with a time
    // constant of `qrnMs`.
    double qrnPerSecond = 0;
    double qrnDb = 20;
    double qrnMs = 2;
    // A steady, unkeyed carrier `carrierOffsetHz` from the station (0: none), `carrierDb` relative
    // to it, from the first sample to the last.
    double carrierOffsetHz = 0;
    double carrierDb = -3;
    // A sender changing speed: from the first character that starts at or after `laterAtSeconds`
    // on, the text is keyed at `laterWpm` (0: no change).
    double laterWpm = 0;
    double laterAtSeconds = 0;
    // A second, weaker station beside the first (its level in dB relative to the first; off when
    // secondText is empty). It keeps its offset from the first when the pitch drifts.
    std::string secondText;
    double secondDb = -6;
    double secondOffsetHz = 150;
    double secondWpm = 0;     // 0: the same as wpm
    double leadSeconds = 0.5; // silence (or noise) before the first mark and after the last
    double tailSeconds = 1.0;
    double gain = 1.0;        // applied last, to everything (a receiver's volume knob)
};

struct Audio {
    int sampleRate = 0;
    std::vector<float> samples;       // mono, full scale +-1.0 (clipped there)
    std::vector<KeyInterval> keying;  // the first station's keying
    std::string sentText;             // what was keyed (upper-cased, unknown characters dropped)
    // Measured on the generated parts before they were added: the first station's mean power while
    // its key is down (fading included) over the noise power in 3 kHz. Infinity without noise.
    double measuredSnrDb = std::numeric_limits<double>::infinity();
    size_t crashes = 0;  // static crashes laid over it
    double seconds() const { return sampleRate ? double(samples.size()) / sampleRate : 0; }
};

// The Morse code of a character as dots and dashes (".-"), or "" when it has none.
std::string morseOf(char c);

// The keying of `text` at the speeds given, starting at `start` seconds, ending key-up; from the
// first character that starts at or after `laterAt` on, at `laterWpm` (when it is above 0).
std::vector<KeyInterval> keyText(const std::string& text, double wpm, double charWpm, double start,
                                 double laterWpm = 0, double laterAt = 0);

// One path's fading of the HF channel: `count` complex gains at `rate` Hz whose mean power is 1
// and whose Doppler spectrum is a Gaussian `dopplerHz` wide (twice its standard deviation).
std::vector<std::complex<double>> pathFading(size_t count, double rate, double dopplerHz, uint64_t seed);

// The channel conditions of ITU-R F.1487 by name ("good", "moderate", "poor") and auroral
// "flutter": the Doppler spread and the second path's delay. False for another name.
bool channelPreset(const std::string& name, double* dopplerHz, double* pathDelayMs);

Audio generate(const Options& options);

// Writes the samples through libsndfile; the format follows the name's ending (.wav: 16-bit PCM,
// .flac, .ogg: Vorbis). With more than one channel the samples go to the left one and the others
// carry them negated, so a reader that mixes the channels instead of taking the left one hears
// nothing. Returns false (and says why in `error`) when it cannot.
bool writeAudio(const std::string& path, const std::vector<float>& samples, int sampleRate,
                std::string* error = nullptr, int channels = 1);

}  // namespace cwaudio
