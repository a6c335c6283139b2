/*
 * Makes Morse audio from text, with optional fading, interference and noise, and writes samples to
 * a sound file. generate() is the main path: the text is reduced to what can be sent, turned into
 * timed key-down and key-up intervals, shaped by an Envelope and mixed sample by sample with a
 * second station and a steady carrier, after which noise and crashes are added and the sum is
 * clipped. Times are in seconds and levels in decibels relative to the main signal's amplitude.
 * The random streams are seeded from the options, so a run can be repeated. writeAudio() is
 * independent of the synthesis and takes any sample vector.
 */
#include "support/cw_audio.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <random>

namespace cwaudio {

namespace {

// `code` is written with '.' and '-', and `c` is upper case, so a lookup must be made with an
// upper-case letter.
struct Code {
    char c;
    const char* code;
};

// ITU-R M.1677 letters, figures and the punctuation an amateur sends.
constexpr Code kCodes[] = {
    {'A', ".-"},     {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},
    {'F', "..-."},   {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},
    {'K', "-.-"},    {'L', ".-.."},   {'M', "--"},     {'N', "-."},     {'O', "---"},
    {'P', ".--."},   {'Q', "--.-"},   {'R', ".-."},    {'S', "..."},    {'T', "-"},
    {'U', "..-"},    {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},   {'Y', "-.--"},
    {'Z', "--.."},   {'0', "-----"},  {'1', ".----"},  {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},  {'5', "....."},  {'6', "-...."},  {'7', "--..."},  {'8', "---.."},
    {'9', "----."},  {'.', ".-.-.-"}, {',', "--..--"}, {'?', "..--.."}, {'/', "-..-."},
    {'=', "-...-"},  {'+', ".-.-."},  {'-', "-....-"}, {':', "---..."}, {';', "-.-.-."},
    {'(', "-.--."},  {')', "-.--.-"}, {'\'', ".----."}, {'"', ".-..-."}, {'@', ".--.-."},
};

// A raised-cosine edge: 0 at x <= 0, 1 at x >= 1.
double edge(double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // Half a cosine wave with no corner at either end, which keeps key clicks down. Halfway
    // through, at x = 0.5, it gives 0.5.
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

// The keyed envelope at time t: each mark rises over `rise` seconds from its start and falls over
// `rise` seconds from its end, so its half-amplitude length is the mark's own.
class Envelope {
public:
    // The lower limit on `rise` prevents a division by zero in at() when hard keying with a rise
    // of 0 is asked for.
    Envelope(const std::vector<KeyInterval>& keying, double rise) : rise_(std::max(rise, 1e-6)) {
        for (const KeyInterval& k : keying)
            if (k.down) marks_.push_back(k);
    }
    // Calls must come with t that never decreases, because next_ only moves forward. The gap
    // between marks should be at least `rise` long, since a mark is held until its fall has ended
    // and the next one would otherwise begin late.
    double at(double t) {
        while (next_ < marks_.size() && marks_[next_].end + rise_ < t) ++next_;
        if (next_ == marks_.size()) return 0;
        const KeyInterval& m = marks_[next_];
        if (t < m.start) return 0;
        // Rising edge times the inverse of the falling one. For a mark from 0 to 0.060 s with a
        // rise of 0.005 s, the half-amplitude points are at 0.0025 and 0.0625 s, still 0.060 s
        // apart.
        return edge((t - m.start) / rise_) * (1 - edge((t - m.end) / rise_));
    }

private:
    std::vector<KeyInterval> marks_;
    size_t next_ = 0;
    double rise_;
};

// Upper-cases the text, drops characters without a code and makes one space of each run of blanks,
// with none at the ends. "cq  de\n#k1ab " becomes "CQ DE K1AB".
std::string sendable(const std::string& text) {
    std::string out;
    for (char c : text) {
        // toupper is undefined for negative values, hence the cast to unsigned char first.
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u == ' ' || u == '\n' || u == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else if (!morseOf(u).empty()) {
            out += u;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

std::string morseOf(char c) {
    for (const Code& k : kCodes)
        if (k.c == c) return k.code;
    // The empty string means no code; sendable() uses it to drop the character.
    return "";
}

// Returns intervals that follow one another without holes from `start`, ending with a mark and not
// a gap. Empty if nothing in the text can be sent.
std::vector<KeyInterval> keyText(const std::string& text, double wpm, double charWpm, double start,
                                 double laterWpm, double laterAt) {
    double unit = 0, charUnit = 0, gapUnit = 0;
    auto setSpeed = [&](double w, double cw) {
        // The standard word PARIS is 50 units long, so a unit is 60 / 50 = 1.2 s divided by the
        // speed: 0.06 s at 20 wpm.
        unit = 1.2 / w;
        // Of the 50 units, 31 lie inside characters and 19 in the gaps between them. At 10 wpm
        // with characters at 20 wpm, a word lasts 6 s, the characters take 31 * 0.06 = 1.86 s, and
        // a gap unit becomes 4.14 / 19, about 0.218 s.
        charUnit = cw > 0 ? 1.2 / cw : unit;
        // Farnsworth: characters at charWpm, the gaps between them stretched so words come at wpm.
        gapUnit = cw > w ? (60.0 / w - 31 * charUnit) / 19 : charUnit;
    };
    setSpeed(wpm, charWpm);
    bool changed = laterWpm <= 0;
    std::vector<KeyInterval> out;
    double t = start;
    auto add = [&](double len, bool down) {
        if (!out.empty() && out.back().down == down) {
            out.back().end += len;
        } else {
            out.push_back({t, t + len, down});
        }
        t += len;
    };
    const std::string s = sendable(text);
    for (size_t i = 0; i < s.size(); ++i) {
        // The word gap was already added in full after the character before the space.
        if (s[i] == ' ') continue;
        // The speed changes between characters, never inside one, and the gap before the first
        // faster or slower character still has the old length. The stretched gaps end here too, as
        // setSpeed gets 0 for the character speed.
        if (!changed && t >= laterAt) {
            changed = true;
            setSpeed(laterWpm, 0);
        }
        const std::string code = morseOf(s[i]);
        for (size_t e = 0; e < code.size(); ++e) {
            add((code[e] == '-' ? 3 : 1) * charUnit, true);
            if (e + 1 < code.size()) add(charUnit, false);
        }
        if (i + 1 < s.size()) add((s[i + 1] == ' ' ? 7 : 3) * gapUnit, false);
    }
    return out;
}

// Returns one complex gain per audio sample, with a mean power of 1. Without a Doppler spread the
// gain is a constant 1.
std::vector<std::complex<double>> pathFading(size_t count, double rate, double dopplerHz, uint64_t seed) {
    std::vector<std::complex<double>> out(count, {1, 0});
    if (dopplerHz <= 0 || count == 0) return out;
    // White complex noise through a Gaussian low-pass, at a rate well above the spread, then
    // drawn out to the audio's rate. A Gaussian power spectrum of standard deviation s is a
    // Gaussian amplitude response of sqrt(2) s, whose impulse response has 1 / (2 pi sqrt(2) s).
    const double fr = std::max(50.0, 40 * dopplerHz);
    const double sigmaF = dopplerHz / 2;
    const double sigmaT = 1 / (2 * std::numbers::pi * std::sqrt(2.0) * sigmaF);
    // The filter reaches four standard deviations to each side. For a spread of 1 Hz, fr is 50,
    // sigmaT about 0.225 s and `half` 46, which makes 93 taps.
    const auto half = size_t(std::ceil(4 * sigmaT * fr));
    std::vector<double> h(2 * half + 1);
    double energy = 0;
    for (size_t k = 0; k < h.size(); ++k) {
        const double t = (double(k) - double(half)) / fr;
        h[k] = std::exp(-t * t / (2 * sigmaT * sigmaT));
        energy += h[k] * h[k];
    }
    for (double& v : h) v /= std::sqrt(energy);  // unit power in, unit power out
    const double step = rate / fr;
    // The extra two entries keep slow[k + 1] in range when the last audio sample is interpolated.
    const auto m = size_t(std::ceil(double(count) / step)) + 2;
    std::mt19937_64 rng(seed);
    // Real and imaginary parts have variance 0.5 each, which adds up to unit power.
    std::normal_distribution<double> g(0.0, std::sqrt(0.5));
    std::vector<std::complex<double>> w(m + h.size());
    for (auto& v : w) v = {g(rng), g(rng)};
    std::vector<std::complex<double>> slow(m);
    for (size_t i = 0; i < m; ++i) {
        std::complex<double> sum = 0;
        for (size_t k = 0; k < h.size(); ++k) sum += h[k] * w[i + k];
        slow[i] = sum;
    }
    for (size_t i = 0; i < count; ++i) {
        const double x = double(i) / step;
        const auto k = size_t(x);
        const double f = x - double(k);
        // Linear interpolation between slow samples. At a rate of 8000 and fr of 50, step is 160,
        // so i = 200 gives x = 1.25 and the mix 0.75 * slow[1] + 0.25 * slow[2].
        out[i] = slow[k] * (1 - f) + slow[k + 1] * f;
    }
    return out;
}

// An unknown name returns false and leaves both outputs as they were. Names must match exactly,
// and both pointers must be valid for a known name.
bool channelPreset(const std::string& name, double* dopplerHz, double* pathDelayMs) {
    struct Preset {
        const char* name;
        double doppler, delay;
    };
    // ITU-R F.1487's mid-latitude conditions; flutter as an auroral path gives it.
    static constexpr Preset presets[] = {
        {"good", 0.1, 0.5}, {"moderate", 0.5, 1.0}, {"poor", 1.0, 2.0}, {"flutter", 10.0, 2.0}};
    for (const Preset& p : presets) {
        if (name == p.name) {
            *dopplerHz = p.doppler;
            *pathDelayMs = p.delay;
            return true;
        }
    }
    return false;
}

Audio generate(const Options& o) {
    Audio a;
    a.sampleRate = o.sampleRate;
    a.sentText = sendable(o.text);
    a.keying = keyText(o.text, o.wpm, o.charWpm, o.leadSeconds, o.laterWpm, o.laterAtSeconds);
    const double end1 = a.keying.empty() ? o.leadSeconds : a.keying.back().end;
    std::vector<KeyInterval> second;
    if (!o.secondText.empty())
        second = keyText(o.secondText, o.secondWpm > 0 ? o.secondWpm : o.wpm, 0, o.leadSeconds * 0.5);
    const double end2 = second.empty() ? 0 : second.back().end;
    // The length follows whichever station ends later. The second one starts after half the lead
    // time, so it is heard before the first.
    const double total = std::max(end1, end2) + o.tailSeconds;
    const auto n = static_cast<size_t>(std::ceil(total * o.sampleRate));
    a.samples.assign(n, 0.0f);

    const double rise = o.riseMs / 1000.0;
    // The Doppler spread switches the two-path channel on; without it the path delay is ignored.
    const bool channel = o.dopplerHz > 0;
    const double delay = channel ? o.pathDelayMs / 1000.0 : 0;
    // The delayed path needs an envelope of its own: it asks for earlier times than env1, and at()
    // cannot go back.
    Envelope env1(a.keying, rise), env1Late(a.keying, rise), env2(second, rise);
    const double fs = o.sampleRate;
    const double secondGain = std::pow(10.0, o.secondDb / 20);
    // An offset of 0 means no carrier at all, whatever its level.
    const double carrierGain = o.carrierOffsetHz != 0 ? std::pow(10.0, o.carrierDb / 20) : 0;
    // The two paths' fadings, each of half the mean power; streams of their own, apart from the noise's.
    std::vector<std::complex<double>> path1, path2;
    if (channel) {
        path1 = pathFading(n, fs, o.dopplerHz, o.seed ^ 0x9E3779B97F4A7C15ull);
        path2 = pathFading(n, fs, o.dopplerHz, o.seed ^ 0xC2B2AE3D27D4EB4Full);
        for (auto& g : path1) g *= std::sqrt(0.5);
        for (auto& g : path2) g *= std::sqrt(0.5);
    }
    double phase1 = 0, phase2 = 0, phaseCarrier = 0;
    double keyDownPower = 0;
    size_t keyDownSamples = 0;
    std::vector<double> tone(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = i / fs;
        const double f1 = o.toneHz + o.driftHz * (t / total);
        // The phase is summed step by step instead of computed from t, so drift changes the pitch
        // without jumps. The second station and the carrier build on f1 and drift along.
        phase1 += 2 * std::numbers::pi * f1 / fs;
        phase2 += 2 * std::numbers::pi * (f1 + o.secondOffsetHz) / fs;
        phaseCarrier += 2 * std::numbers::pi * (f1 + o.carrierOffsetHz) / fs;
        double fade = 1;
        if (o.fadingHz > 0 && o.fadingDb > 0) {
            // Swings from 0 to 1 and back once per fading period. With fadingDb at 20, the
            // amplitude falls to 0.1 at the deepest point.
            const double swing = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * o.fadingHz * t);
            fade = std::pow(10.0, -o.fadingDb * swing / 20);
        }
        const double e1 = env1.at(t);
        double keyed;
        if (channel) {
            // Im{g e^(j phase)} for each path; the second one's keying and phase a delay late.
            const double late = phase1 - 2 * std::numbers::pi * f1 * delay;
            keyed = e1 * (path1[i].real() * std::sin(phase1) + path1[i].imag() * std::cos(phase1)) +
                    env1Late.at(t - delay) * (path2[i].real() * std::sin(late) + path2[i].imag() * std::cos(late));
        } else {
            keyed = e1 * std::sin(phase1);
        }
        const double s1 = o.amplitude * fade * keyed;
        // Power is averaged over samples with the envelope above half, so gaps do not dilute it.
        if (e1 > 0.5) {
            keyDownPower += s1 * s1;
            ++keyDownSamples;
        }
        // The second station gets neither the slow fading nor the two-path channel.
        const double s2 = second.empty() ? 0 : o.amplitude * secondGain * env2.at(t) * std::sin(phase2);
        const double carrier = o.amplitude * carrierGain * std::sin(phaseCarrier);
        tone[i] = s1 + s2 + carrier;
    }
    const double signalPower = keyDownSamples ? keyDownPower / keyDownSamples : 0;

    std::vector<double> noise(n, 0.0);
    // An infinite snrDb means no noise, and so does a signal without key-down time.
    if (std::isfinite(o.snrDb) && signalPower > 0) {
        // White noise of variance v spreads over fs/2; 3 kHz of it holds v * 3000 / (fs / 2).
        const double unfadedPower = o.amplitude * o.amplitude / 2;
        // Noise is set from the unfaded amplitude, so fading really lowers the ratio. With
        // amplitude 0.5, 10 dB and fs 8000, the power is 0.125, the noise in 3 kHz 0.0125, and
        // sigma the root of 0.0125 * 4000 / 3000, about 0.129.
        const double noiseIn3k = unfadedPower / std::pow(10.0, o.snrDb / 10);
        const double sigma = std::sqrt(noiseIn3k * (fs / 2) / 3000);
        std::mt19937_64 rng(o.seed);
        std::normal_distribution<double> g(0.0, sigma);
        double measured = 0;
        for (double& v : noise) {
            v = g(rng);
            measured += v * v;
        }
        measured /= double(n);
        // Uses the faded signal and the noise as drawn, so it can differ from snrDb. Crashes are
        // added later and are not counted.
        a.measuredSnrDb = 10 * std::log10(signalPower / (measured * 3000 / (fs / 2)));
    }
    if (o.qrnPerSecond > 0) {
        // Crashes arrive as a Poisson process; each is white noise dying away exponentially.
        std::mt19937_64 rng(o.seed ^ 0x165667B19E3779F9ull);
        std::exponential_distribution<double> gap(o.qrnPerSecond);
        std::normal_distribution<double> g(0.0, 1.0);
        const double start = o.amplitude * std::pow(10.0, o.qrnDb / 20);
        const double tau = std::max(o.qrnMs, 0.01) / 1000;
        for (double t = gap(rng); t < total; t += gap(rng)) {
            ++a.crashes;
            const auto from = size_t(t * fs);
            // Six time constants, after which the crash has decayed to about 0.25 percent. The
            // loop also stops at the end of the audio.
            const auto length = size_t(6 * tau * fs) + 1;
            for (size_t k = 0; k < length && from + k < n; ++k)
                noise[from + k] += start * std::exp(-double(k) / (tau * fs)) * g(rng);
        }
    }
    // Gain is applied to the sum before clipping, so a large gain overdrives signal and noise
    // together.
    for (size_t i = 0; i < n; ++i)
        a.samples[i] = static_cast<float>(std::clamp((tone[i] + noise[i]) * o.gain, -1.0, 1.0));
    return a;
}

bool writeAudio(const std::string& path, const std::vector<float>& samples, int sampleRate,
                std::string* error, int channels) {
    // The comparison is case-sensitive, and a name with another ending is written as WAV.
    auto ends = [&](const char* e) {
        const std::string s(e);
        return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
    };
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = std::max(channels, 1);
    if (ends(".flac")) {
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    } else if (ends(".ogg")) {
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    } else {
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    }
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        // There is no handle after a failed open, so the library's general error is read with a
        // null pointer.
        if (error) *error = sf_strerror(nullptr);
        return false;
    }
    std::vector<float> frames;
    frames.reserve(samples.size() * info.channels);
    for (float s : samples) {
        frames.push_back(s);
        // Further channels carry the inverted signal, so averaging a stereo file down to mono
        // gives silence, while the first channel alone gives the audio.
        for (int c = 1; c < info.channels; ++c) frames.push_back(-s);
    }
    const sf_count_t want = static_cast<sf_count_t>(samples.size());
    // The count is in frames, one per input sample, not in single channel values.
    const bool ok = sf_writef_float(f, frames.data(), want) == want;
    if (!ok && error) *error = sf_strerror(f);
    // sf_close comes first in the expression so the file is closed even when the write failed. An
    // error on closing also makes the result false, but sets no message.
    return sf_close(f) == 0 && ok;
}

}  // namespace cwaudio
