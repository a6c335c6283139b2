// The audio side of the sound-card decoding bench: it measures the signal-to-noise ratio of a
// test file, sets it where the bench wants it, and scores a decoded text.
//
//   didah_audio_signals measure --clean CLEAN --noisy NOISY [--tone HZ] [--keying FILE]
//   didah_audio_signals remix --clean CLEAN --noisy NOISY --snr DB --out OUT.wav
//                             [--tone HZ] [--pad SECONDS] [--fading-hz HZ --fading-db DB]
//                             [--second FILE --second-db DB] [--seed N]
//   didah_audio_signals cer --sent FILE --received FILE
//
// A generator writes each text twice, once clean and once with its noise; the noise is what
// the noisy file holds beyond the best-fitting copy of the clean one, so a generator that scales
// its tone down to make room for the noise (ebook2cw does) is measured as it is. The SNR is the
// tone's mean power while the key is down over the noise power in 3 kHz, the 300 .. 3300 Hz of
// an SSB receiver's passband, from one FFT of the whole noise.
//
// remix keeps the generator's tone and noise and changes only the tone's level, so that the
// file reaches the wanted SNR. It can fade the tone (between 0 dB and the depth given, a sine on
// the dB scale at the rate given), add a second signal (another clean file) at a level relative
// to the tone, and put --pad seconds of the file's own noise before and after the text. The SNR
// is always the wanted tone's alone (a faded tone's mean power while the key is down); remix
// prints it as measured on what it wrote.
//
// cer prints "errors sent_length cer_percent": the edit distance (insertions, deletions and
// substitutions, 1 each) of the sent text to the stretch of the received one that matches it
// best, after both are upper-cased, every run of blanks and line ends has become one blank, and
// the ends are trimmed.
#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Audio {
    int rate = 0;
    std::vector<double> samples;  // the first channel
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "didah_audio_signals: %s\n", message.c_str());
    std::exit(2);
}

Audio readAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) fail("cannot read " + path + ": " + sf_strerror(nullptr));
    std::vector<double> frames(static_cast<size_t>(info.channels) * 65536);
    Audio audio;
    audio.rate = info.samplerate;
    for (;;) {
        const sf_count_t got = sf_readf_double(file, frames.data(), 65536);
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) audio.samples.push_back(frames[i * info.channels]);
    }
    sf_close(file);
    if (audio.samples.empty()) fail(path + " holds no samples");
    return audio;
}

void writeWav(const std::string& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) fail("cannot write " + path + ": " + sf_strerror(nullptr));
    const sf_count_t n = static_cast<sf_count_t>(audio.samples.size());
    if (sf_writef_double(file, audio.samples.data(), n) != n) fail("short write to " + path);
    sf_close(file);
}

// The spectrum of real samples: bins 0 to n/2 of one FFT of the whole of them.
std::vector<std::complex<double>> spectrum(const std::vector<double>& samples) {
    std::vector<double> in(samples);  // FFTW may write over its input while it plans
    std::vector<std::complex<double>> out(in.size() / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(in.size()), in.data(),
                                          reinterpret_cast<fftw_complex*>(out.data()),
                                          FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return out;
}

// The frequency of the strongest bin between 200 and 3000 Hz.
double peakFrequency(const Audio& audio) {
    const size_t n = audio.samples.size();
    const std::vector<std::complex<double>> out = spectrum(audio.samples);
    double best = 0;
    size_t at = 0;
    for (size_t k = 1; k < out.size(); ++k) {
        const double f = static_cast<double>(k) * audio.rate / static_cast<double>(n);
        if (f < 200 || f > 3000) continue;
        if (std::norm(out[k]) > best) best = std::norm(out[k]), at = k;
    }
    return static_cast<double>(at) * audio.rate / static_cast<double>(n);
}

// Mean power per sample of `noise` in [low, high] Hz (Parseval over one real FFT).
double bandPower(const std::vector<double>& noise, int rate, double low, double high) {
    const size_t n = noise.size();
    const std::vector<std::complex<double>> out = spectrum(noise);
    double sum = 0;
    for (size_t k = 1; k < out.size(); ++k) {
        const double f = static_cast<double>(k) * rate / static_cast<double>(n);
        if (f < low || f > high) continue;
        // Bins other than the Nyquist one stand for their negative-frequency twin as well.
        const bool nyquist = n % 2 == 0 && k == n / 2;
        sum += std::norm(out[k]) * (nyquist ? 1 : 2);
    }
    return sum / (static_cast<double>(n) * static_cast<double>(n));
}

// Key-down samples of a clean tone: its power over 2 ms is above a quarter of the strongest
// (the half-amplitude point of the keying edges).
std::vector<bool> keyDown(const std::vector<double>& clean, int rate) {
    const size_t window = std::max<size_t>(1, static_cast<size_t>(rate / 500));
    std::vector<double> power(clean.size(), 0);
    double sum = 0;
    for (size_t i = 0; i < clean.size(); ++i) {
        sum += clean[i] * clean[i];
        if (i >= window) sum -= clean[i - window] * clean[i - window];
        power[i] = sum / static_cast<double>(window);
    }
    const double peak = *std::max_element(power.begin(), power.end());
    std::vector<bool> down(clean.size(), false);
    if (peak <= 0) return down;
    // The window trails the sample: centre it.
    for (size_t i = 0; i + window / 2 < clean.size(); ++i) {
        down[i] = power[i + window / 2] > 0.25 * peak;
    }
    return down;
}

struct Parts {
    int rate = 0;
    double tone = 0;
    std::vector<double> clean;  // the clean tone at the level the noisy file holds it
    std::vector<double> noise;
    std::vector<bool> down;
};

Parts split(const std::string& cleanPath, const std::string& noisyPath, double tone) {
    const Audio clean = readAudio(cleanPath);
    const Audio noisy = readAudio(noisyPath);
    if (clean.rate != noisy.rate) fail(cleanPath + " and " + noisyPath + " differ in rate");
    const size_t n = std::min(clean.samples.size(), noisy.samples.size());
    double cross = 0, energy = 0;
    for (size_t i = 0; i < n; ++i) {
        cross += clean.samples[i] * noisy.samples[i];
        energy += clean.samples[i] * clean.samples[i];
    }
    if (energy <= 0) fail(cleanPath + " is silent");
    const double gain = cross / energy;
    Parts parts;
    parts.rate = clean.rate;
    parts.clean.resize(n);
    parts.noise.resize(n);
    for (size_t i = 0; i < n; ++i) {
        parts.clean[i] = gain * clean.samples[i];
        parts.noise[i] = noisy.samples[i] - parts.clean[i];
    }
    parts.tone = tone > 0 ? tone : peakFrequency(clean);
    parts.down = keyDown(parts.clean, parts.rate);
    return parts;
}

double tonePower(const std::vector<double>& tone, const std::vector<bool>& down) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < tone.size(); ++i) {
        if (!down[i]) continue;
        sum += tone[i] * tone[i];
        ++count;
    }
    return count ? sum / static_cast<double>(count) : 0;
}

// The noise in the 3 kHz of a receiver's SSB passband, 300 to 3300 Hz.
double noisePower(const Parts& parts) {
    if (parts.rate < 6600) fail("a sample rate under 6600 Hz has no 300 .. 3300 Hz band");
    return bandPower(parts.noise, parts.rate, 300, 3300);
}

double snrDb(double tone, double noise) {
    if (noise <= 0) return INFINITY;
    return 10 * std::log10(tone / noise);
}

// ---------------------------------------------------------------------------------------------

std::string normalised(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The edit distance of `sent` to the stretch of `received` it matches best: what the receiver
// printed before and after the message (its preamble, characters made from the noise around
// it) costs nothing.
size_t editDistance(const std::string& sent, const std::string& received) {
    std::vector<size_t> row(received.size() + 1, 0);
    for (size_t i = 1; i <= sent.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= received.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                               diagonal + (sent[i - 1] != received[j - 1])});
            diagonal = above;
        }
    }
    return *std::min_element(row.begin(), row.end());
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::map<std::string, std::string> options(int argc, char** argv) {
    std::map<std::string, std::string> values;
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        if (name.rfind("--", 0) != 0 || i + 1 >= argc) fail("bad argument " + name);
        values[name.substr(2)] = argv[++i];
    }
    return values;
}

std::string need(const std::map<std::string, std::string>& values, const std::string& name) {
    const auto it = values.find(name);
    if (it == values.end()) fail("--" + name + " is missing");
    return it->second;
}

double number(const std::map<std::string, std::string>& values, const std::string& name,
              double otherwise) {
    const auto it = values.find(name);
    return it == values.end() ? otherwise : std::strtod(it->second.c_str(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) fail("usage: didah_audio_signals measure|remix|cer --OPTION VALUE ...");
    const std::string command = argv[1];
    const auto values = options(argc, argv);

    if (command == "cer") {
        const std::string sent = normalised(readText(need(values, "sent")));
        const std::string received = normalised(readText(need(values, "received")));
        if (sent.empty()) fail("the sent text is empty");
        const size_t errors = editDistance(sent, received);
        std::printf("%zu %zu %.1f\n", errors, sent.size(),
                    100.0 * static_cast<double>(errors) / static_cast<double>(sent.size()));
        return 0;
    }

    Parts parts = split(need(values, "clean"), need(values, "noisy"), number(values, "tone", 0));
    const auto keying = values.find("keying");
    if (keying != values.end()) {
        // The generator's own key-down intervals ("start end" in seconds, a line each): a
        // faded tone has no one level to find them by.
        std::istringstream lines(readText(keying->second));
        std::fill(parts.down.begin(), parts.down.end(), false);
        double start = 0, end = 0;
        while (lines >> start >> end) {
            const size_t from = static_cast<size_t>(std::max(0.0, start * parts.rate));
            const size_t to = std::min(parts.down.size(), static_cast<size_t>(end * parts.rate));
            for (size_t i = from; i < to; ++i) parts.down[i] = true;
        }
    }
    const double noise = noisePower(parts);
    if (command == "measure") {
        std::printf("snr_db=%.2f tone_hz=%.0f\n", snrDb(tonePower(parts.clean, parts.down), noise),
                    parts.tone);
        return 0;
    }
    if (command != "remix") fail("unknown command " + command);

    const double wanted = number(values, "snr", NAN);
    if (std::isnan(wanted)) fail("--snr is missing");
    const double fadingHz = number(values, "fading-hz", 0);
    const double depth = number(values, "fading-db", 20);
    std::vector<double> tone(parts.clean);
    if (fadingHz > 0) {
        // From full level down to `depth` dB below and back, starting at a random phase.
        std::mt19937_64 random(static_cast<uint64_t>(number(values, "seed", 1)));
        const double phase = std::uniform_real_distribution<double>(0, 2 * M_PI)(random);
        for (size_t i = 0; i < tone.size(); ++i) {
            const double t = static_cast<double>(i) / parts.rate;
            const double db = -depth * 0.5 * (1 - std::cos(2 * M_PI * fadingHz * t + phase));
            tone[i] *= std::pow(10.0, db / 20);
        }
    }
    const double scale =
        std::sqrt(std::pow(10.0, wanted / 10) * noise / tonePower(tone, parts.down));
    for (double& s : tone) s *= scale;
    // Noise before and after the text, so that a decoder has settled when the first mark
    // comes: the generator's own noise, carried on round the file.
    const size_t pad = static_cast<size_t>(number(values, "pad", 0) * parts.rate);
    if (pad) {
        const size_t n = parts.noise.size();
        std::vector<double> noiseAll(n + 2 * pad);
        for (size_t i = 0; i < noiseAll.size(); ++i) {
            noiseAll[i] = parts.noise[(i + n - pad % n) % n];
        }
        parts.noise = std::move(noiseAll);
        tone.insert(tone.begin(), pad, 0.0);
        tone.insert(tone.end(), pad, 0.0);
        parts.down.insert(parts.down.begin(), pad, false);
        parts.down.insert(parts.down.end(), pad, false);
    }
    Audio out;
    out.rate = parts.rate;
    out.samples.resize(tone.size());
    for (size_t i = 0; i < tone.size(); ++i) out.samples[i] = tone[i] + parts.noise[i];
    const auto second = values.find("second");
    if (second != values.end()) {
        // The second signal's level is set against the wanted tone's own key-down power.
        const Audio other = readAudio(second->second);
        if (other.rate != out.rate) fail(second->second + " differs in rate");
        const std::vector<bool> otherDown = keyDown(other.samples, other.rate);
        const double level = std::sqrt(tonePower(tone, parts.down) *
                                       std::pow(10.0, number(values, "second-db", -6) / 10) /
                                       tonePower(other.samples, otherDown));
        for (size_t i = 0; i < out.samples.size() && i < other.samples.size(); ++i) {
            out.samples[i] += level * other.samples[i];
        }
    }
    // Leave headroom: the whole file is scaled, which changes no ratio in it.
    double peak = 0;
    for (double s : out.samples) peak = std::max(peak, std::fabs(s));
    if (peak > 0) {
        for (double& s : out.samples) s *= 0.7 / peak;
    }
    writeWav(need(values, "out"), out);
    std::printf("snr_db=%.2f tone_hz=%.0f\n", snrDb(tonePower(tone, parts.down), noise),
                parts.tone);
    return 0;
}
